/*
 * Holds the program's settings: ReadIni fills the window flags and setup values from two INI
 * sections, and SetCalcByScore picks the column names used for score or sum ranges.
 * ConvertCheckRepeated turns the older digit-string form of the duplicate-check setting into
 * name=digit pairs. SplitCommaText breaks comma text into trimmed, non-empty items.
 * TMemberScoreParams::Parse reads named integers from comma- or line-separated text, picking the
 * names by point scheme.
 */
#include "ParamsSet.h"
#include "CommaText.h"
#include "IniFile.h"

#include <QRegularExpression>

namespace {
const QString Windows = QStringLiteral("WINDOWS");
const QString Setup = QStringLiteral("SETUP");
}  // namespace

// The third argument of each read is the value passed for a missing key.
void TParamsSet::ReadIni(const TIniFile& ini)
{
    DrawDataMultiLine = ini.ReadBool(Windows, QStringLiteral("DrawDataMultiLine"), false);
    AutoRefresh = ini.ReadBool(Windows, QStringLiteral("AutoRefresh"), false);
    ShowInfoDialog = ini.ReadBool(Windows, QStringLiteral("ShowInfoDialog"), true);
    DayHint = ini.ReadBool(Windows, QStringLiteral("DayHint"), true);
    AutoPopup = ini.ReadBool(Windows, QStringLiteral("AutoPopup"), true);
    DisplayNotNullField = ini.ReadBool(Windows, QStringLiteral("DisplayNotNullField"), true);
    DisplayNews = ini.ReadBool(Windows, QStringLiteral("DisplayNews"), true);
    XPStyle = ini.ReadBool(Windows, QStringLiteral("XPStyle"), true);
    DisplaySum = ini.ReadBool(Windows, QStringLiteral("DisplaySum"), true);
    DisplayParentName = ini.ReadBool(Windows, QStringLiteral("DisplayParentName"), true);
    MagCard = ini.ReadBool(Windows, QStringLiteral("MagCard"), false);

    Zone = ini.ReadString(Setup, QStringLiteral("Zone"));
    City = ini.ReadString(Setup, QStringLiteral("City"));
    RowCount = ini.ReadInteger(Setup, QStringLiteral("RowCount"), 1000);
    FixCol = ini.ReadInteger(Setup, QStringLiteral("FixCol"), 2);
    ActiveTime = ini.ReadInteger(Setup, QStringLiteral("ActiveTime"), 20);
    FontSize = ini.ReadInteger(Setup, QStringLiteral("FontSize"), 9);
    EnvlopFontSize = ini.ReadInteger(Setup, QStringLiteral("EnvlopFontSize"), 12);
}

// An empty value, or one starting with 0 or 1, counts as the old form. For example, "10" pads to
// "100000" and gives "t_familymember=0,cm_name=1,cm_cardno=0,cm_tel=0,cm_address=0,cm_identity=0".
// Any other value is returned unchanged, with *converted set to false.
QString TParamsSet::ConvertCheckRepeated(const QString& value, bool* converted)
{
    const QString v = value.trimmed();
    const bool oldForm = v.isEmpty() || v.startsWith(QLatin1Char('0')) || v.startsWith(QLatin1Char('1'));
    if (converted)
        *converted = oldForm;
    if (!oldForm)
        return value;
    // leftJustified only pads and never cuts, so only the first six characters are used.
    const QString digits = v.leftJustified(6, QLatin1Char('0'));
    static const char* const names[] = {"cm_name", "cm_cardno", "cm_tel", "cm_address", "cm_identity"};
    QString result = QStringLiteral("t_familymember=") + digits.at(5);
    for (int i = 0; i < 5; ++i)
        result += QLatin1Char(',') + QLatin1String(names[i]) + QLatin1Char('=') + digits.at(i);
    return result;
}

QStringList TParamsSet::SplitCommaText(const QString& text)
{
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text.at(i).isSpace())
            ++i;
        QString item;
        if (i < n && text.at(i) == QLatin1Char('"')) {
            // ReadQuoted is given i by pointer, and the scan carries on from where it leaves i.
            item = CommaText::ReadQuoted(text, &i);
            // Anything between the closing quote and the next comma belongs to the item.
            QString rest;
            while (i < n && text.at(i) != QLatin1Char(','))
                rest += text.at(i++);
            item += rest.trimmed();
        } else {
            while (i < n && text.at(i) != QLatin1Char(','))
                item += text.at(i++);
            item = item.trimmed();
        }
        // Empty items are dropped: " a , ,b" gives "a" and "b".
        if (!item.isEmpty())
            items << item;
        // Steps over the comma, or past the end, which ends the loop; "a," therefore gives just
        // "a".
        ++i;  // the comma
    }
    return items;
}

// The score scheme reads cm_historyscore against minscore and maxscore; otherwise cm_sum is read
// against fmin and fmax.
void TParamsSet::SetCalcByScore(bool byScore)
{
    CalcByScore = byScore;
    ScoreField = byScore ? QStringLiteral("cm_historyscore") : QStringLiteral("cm_sum");
    MinField = byScore ? QStringLiteral("minscore") : QStringLiteral("fmin");
    MaxField = byScore ? QStringLiteral("maxscore") : QStringLiteral("fmax");
}

TMemberScoreParams TMemberScoreParams::Parse(const QString& text, TPointScheme scheme)
{
    static const QRegularExpression separators(QStringLiteral("[\\r\\n,]"));
    const QStringList items = text.split(separators, Qt::SkipEmptyParts);
    auto value = [&items](const char* name) {
        const QLatin1String wanted(name);
        for (const QString& item : items) {
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            // Names compare trimmed and case-insensitively, and an item without "=" is skipped.
            if (eq < 0 || QString::compare(item.left(eq).trimmed(), wanted, Qt::CaseInsensitive) != 0)
                continue;
            bool ok = false;
            const int v = item.mid(eq + 1).trimmed().toInt(&ok);
            // A value that is not an integer gives -1, just as a missing name does. For example,
            // "ExpdPerScore=x" yields -1.
            return ok ? v : -1;  // the first item of that name decides
        }
        return -1;
    };

    TMemberScoreParams p;
    p.MemMoneyOnce = value("MemMoneyOnce");
    // Only MemMoneyOnce is read for every scheme; the other fields are read only for Prize or
    // Network.
    if (scheme == TPointScheme::Prize) {
        p.ExpdPerScore = value("ExpdPerScore");
        p.MoneyPerScoreA = value("MoneyPerScoreA");
        p.MoneyPerScoreB = value("MoneyPerScoreB");
        p.MoneyPerScoreC = value("MoneyPerScoreC");
    } else if (scheme == TPointScheme::Network) {
        p.NetScoreCondition = value("NetScoreCondition");
        p.ExpdScoreRate = value("ExpdScoreRate");
        p.IntroScoreRate = value("IntroScoreRate");
        p.NetScoreRate = value("NetScoreRate");
    }
    return p;
}
