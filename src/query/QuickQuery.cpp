/*
 * Turns saved query schemes into runnable SQL for quick queries and reminders, and reads schemes
 * and reminder settings through QSqlQuery on the data module's main connection. Conditions hold
 * the markers "(1)" to "(10)". MarkersIn finds them, SplitCommaText splits the user's answer, and
 * Substitute puts the values in according to a mode that ModeOf picks from the user's rights.
 * CountSql turns a condition into a customer count limited to the user's region, and Count runs
 * it. Read errors are logged with the caller's prefix and the SQL text, and they give an empty
 * result or -1.
 */
#include "QuickQuery.h"

#include "core/CommaText.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TransactionGuard.h"
#include "query/ListQuery.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The marker number at position i of text ("(1)" … "(10)"), or 0.
int markerAt(const QString& text, qsizetype i)
{
    // Precondition: i < text.size(). At most two ASCII digits are read after "(": "(10)" gives 10,
    // "(11)" exceeds MaxParameters and gives 0, "(123)" gives 0 because its fourth character is
    // not ")", and "()" gives 0 because j never moved.
    if (text.at(i) != QLatin1Char('('))
        return 0;
    qsizetype j = i + 1;
    int number = 0;
    // The unicode < 128 test keeps non-ASCII digits, which isDigit accepts, out of the arithmetic.
    while (j < text.size() && j - i <= 2 && text.at(j).isDigit() && text.at(j).unicode() < 128) {
        number = number * 10 + (text.at(j).unicode() - '0');
        ++j;
    }
    if (j == i + 1 || j >= text.size() || text.at(j) != QLatin1Char(')'))
        return 0;
    // Refusing a leading zero means that every match is exactly Marker(number), so callers can
    // skip Marker(m).size() characters.
    if (text.at(i + 1) == QLatin1Char('0'))
        return 0;  // "(01)" is no marker
    return number >= 1 && number <= TQuickQuery::MaxParameters ? number : 0;
}

// The value as the user meant it: one pair of quotes typed around it taken off.
QString untypedQuotes(const QString& value)
{
    // The value is trimmed first, and a quote is stripped only when both ends carry the same kind:
    // " 'abc' " gives abc, while 'abc" and a lone ' stay as they are.
    const QString v = value.trimmed();
    if (v.size() >= 2
        && ((v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))
            || (v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))))
        return v.mid(1, v.size() - 2);
    return v;
}

// A whole number or a decimal short enough to keep every digit as a number.
bool isNumber(const QString& value)
{
    // Allows an optional sign, up to 15 integer digits and up to 6 decimals: "-12.5" matches,
    // while "1e5", ".5" and "12." do not.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]{1,15}(\\.[0-9]{1,6})?$"));
    return number.match(value).hasMatch();
}

// Every marker of `text` that has a value replaced by `put(value)`.
template <typename Put>
QString replaceMarkers(const QString& text, const QHash<int, QString>& values, Put put)
{
    QString out;
    out.reserve(text.size());
    // This is one pass, so a value that has been put in is never scanned again: a value "(2)" for
    // marker 1 stays as plain text even when marker 2 has a value.
    for (qsizetype i = 0; i < text.size();) {
        const int m = markerAt(text, i);
        if (m > 0 && values.contains(m)) {
            out += put(values.value(m));
            i += TQuickQuery::Marker(m).size();
        } else {
            out += text.at(i++);
        }
    }
    return out;
}

QString field(const QSqlQuery& q, const char* name)
{
    return q.value(QLatin1String(name)).toString();
}

// Errors are logged with `logPrefix` (the operation of the caller).
QList<TQueryScheme> readSchemes(TQData* data, const QString& sql, bool* ok, const QString& logPrefix)
{
    QList<TQueryScheme> out;
    QSqlQuery q(data->adocMain());
    // Forward-only, because the rows are read once and in order.
    q.setForwardOnly(true);
    const bool done = q.exec(sql);
    // ok reflects only whether the statement ran; an empty result still counts as success.
    if (ok)
        *ok = done;
    if (!done) {
        WriteLog(logPrefix + q.lastError().text() + QStringLiteral("\r\n") + sql);
        return out;
    }
    while (q.next()) {
        TQueryScheme s;
        // Columns are read by name, so the select * queries work whatever the table's column
        // order.
        s.ID = q.value(QStringLiteral("id")).toInt();
        s.Name = field(q, "name");
        s.Condition = field(q, "condition");
        s.Remark = field(q, "remark");
        s.UserCode = field(q, "usercode");
        out << s;
    }
    return out;
}

}  // namespace

QList<int> TQuickQuery::MarkersIn(const QString& condition)
{
    QList<int> found;
    // The result is in ascending marker number, not in order of appearance: "b=(2) and a=(1)"
    // gives [1, 2].
    for (int j = 1; j <= MaxParameters; ++j)
        if (condition.contains(Marker(j), Qt::CaseInsensitive))
            found << j;
    return found;
}

QStringList TQuickQuery::SplitCommaText(const QString& text)
{
    return CommaText::Split(text);
}

QString TQuickQuery::Substitute(const QString& condition, const QHash<int, QString>& values, TParameterMode mode)
{
    // Raw mode does no literal scanning, so markers are replaced inside the condition's quoted
    // strings too.
    if (mode == TParameterMode::Raw)
        return replaceMarkers(condition, values,
                              [](const QString& v) { return QLatin1Char(' ') + v + QLatin1Char(' '); });

    // Literal: walk the condition, telling its string literals from the rest.
    const auto literal = [](const QString& v) { return SqlText::Quoted(untypedQuotes(v)); };
    QString out;
    out.reserve(condition.size() + 16);
    const qsizetype n = condition.size();
    qsizetype i = 0;
    while (i < n) {
        // A quote opens a literal, and the scan stops at the next single quote, with a doubled
        // quote kept as text: for x='it''s (1)' the content is it''s (1).
        if (condition.at(i) == QLatin1Char('\'')) {
            qsizetype j = i + 1;
            while (j < n) {
                if (condition.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && condition.at(j + 1) == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const QString content = condition.mid(i + 1, j - i - 1);
            // The empty check keeps markerAt from reading index 0 of an empty string.
            const int m = content.trimmed().isEmpty() ? 0 : markerAt(content.trimmed(), 0);
            // The whole-literal case needs the trimmed content to be exactly the marker, so ' (1)
            // ' qualifies, while '(1)x' goes to the inner path.
            if (m > 0 && values.contains(m) && content.trimmed() == Marker(m)) {
                out += literal(values.value(m));  // '(1)': the value is the literal
            } else {
                out += QLatin1Char('\'');
                out += replaceMarkers(content, values, [&](const QString& v) {
                    const QString q = literal(v);
                    // Cutting the outer quotes lets the value's quoted text join the surrounding
                    // literal: '%(1)%' keeps its own quotes and % signs around it.
                    return q.mid(1, q.size() - 2);  // inside the literal: its quotes doubled
                });
                // When no closing quote was found, j equals n, the content runs to the end, and i
                // = j + 1 then ends the loop.
                out += QLatin1Char('\'');  // an open literal is closed too
            }
            i = j + 1;
            continue;
        }
        const int m = markerAt(condition, i);
        if (m > 0 && values.contains(m)) {
            const QString v = values.value(m);
            // In LiteralNumbers, 7 and '7' typed by the user both become the quoted 7 with +0 in
            // brackets, while 7a stays a plain quoted literal.
            if (mode == TParameterMode::LiteralNumbers && isNumber(untypedQuotes(v)))
                out += QStringLiteral(" (") + literal(v) + QStringLiteral("+0) ");
            else
                out += QLatin1Char(' ') + literal(v) + QLatin1Char(' ');
            i += Marker(m).size();
            continue;
        }
        out += condition.at(i++);
    }
    return out;
}

bool TQuickQuery::ApplyQuickParameters(const QString& condition, const QString& answer, TParameterMode mode,
                                       QString* outCondition, QString* caption, QString* error)
{
    const QList<int> markers = MarkersIn(condition);
    const QStringList items = SplitCommaText(answer);
    // Each distinct marker needs one item. "(1) and (3)" needs two items, which fill 1 and then 3.
    if (items.size() != markers.size()) {
        if (error)
            *error = WrongCountText();
        return false;
    }
    QHash<int, QString> values;
    for (int k = 0; k < markers.size(); ++k) {
        values.insert(markers.at(k), items.at(k));
        if (caption) {
            // Each value replaces the earliest name mark still left, so marks and values pair up
            // in marker-number order; extra marks stay in the caption.
            const qsizetype at = caption->indexOf(NameMark());
            if (at >= 0)
                caption->replace(at, NameMark().size(), QLatin1Char(' ') + items.at(k) + QLatin1Char(' '));
        }
    }
    *outCondition = Substitute(condition, values, mode);
    return true;
}

QString TQuickQuery::ApplyReminderParameters(const QString& condition, const QString& parameterText,
                                             TParameterMode mode)
{
    const QStringList items = SplitCommaText(parameterText);
    QHash<int, QString> values;
    for (int i = 1; i <= MaxParameters; ++i) {
        const QString v = items.value(i - 1);
        // Every number from 1 to 10 gets a value, so no marker survives: the parameter text "5"
        // fills (1) with 5 and (2) to (10) with "0".
        values.insert(i, v.isEmpty() ? QStringLiteral("0") : v);
    }
    return Substitute(condition, values, mode);
}

QString TQuickQuery::ButtonCaption(const QString& name)
{
    const QString suffix = QStringLiteral("的顾客");
    // The test is contains, not endsWith, so a name that holds the suffix anywhere is kept
    // unchanged.
    return name.contains(suffix) ? name : name + suffix;
}

QString TQuickQuery::ReminderCaption(const QString& name, const QString& parameterText, const QString& countText)
{
    QString caption = ButtonCaption(name);
    QString p = parameterText;
    // A parameter of just "0" is shown as 今.
    if (p.trimmed() == QLatin1String("0"))
        p = QStringLiteral("今");
    if (countText.isNull()) {
        // A null countText comes from a negative count in the other overload; the mark takes p, or
        // 16 blanks when p is blank, and no count is appended.
        caption.replace(NameMark(), p.trimmed().isEmpty() ? QString(16, QLatin1Char(' ')) : p);
        return caption;
    }
    // With a count, an empty p becomes 今 as well. For example, count 12 and p "3" put 3 in place
    // of the mark and append " 【12人】".
    if (caption.contains(NameMark()) && p.isEmpty())
        p = QStringLiteral("今");
    caption.replace(NameMark(), p);
    return caption + QStringLiteral(" 【") + countText + QStringLiteral("人】");
}

QString TQuickQuery::ReminderCaption(const QString& name, const QString& parameterText, qint64 count)
{
    // A negative count maps to a null string, which selects the settings-window form.
    return ReminderCaption(name, parameterText, count < 0 ? QString() : QString::number(count));
}

QString TQuickQuery::RegionLimit(const QString& regionCode, bool subRegions)
{
    // With sub-regions, region R matches every area name that starts with R; without them, only R
    // itself matches.
    return subRegions ? QStringLiteral(" and cm_areaname like ") + SqlText::Quoted(regionCode + QLatin1Char('%'))
                      : QStringLiteral(" and cm_areaname = ") + SqlText::Quoted(regionCode);
}

QString TQuickQuery::CountSql(const QString& condition, const QString& regionCode, bool subRegions)
{
    // Blocks of detail tables go: the count is of customers alone.
    const QString rest = TListQuery::UnwrapMarkerBlocks(condition, QString()).trimmed();
    // With no condition left the limit still needs a term before its "and".
    const QString where = rest.isEmpty() ? QStringLiteral("1=1") : QLatin1Char('(') + rest + QLatin1Char(')');
    // Only rows with fdelete=0 are counted, and the brackets keep an "or" in the condition from
    // escaping the fdelete and region terms.
    return QStringLiteral("select count(1) from cm where fdelete=0 and ") + where + RegionLimit(regionCode, subRegions);
}

TParameterMode TQuickQuery::ModeOf(const TQData* data)
{
    // The administrator right wins over file mode; a null data gives Literal.
    if (data && data->HasOtherRight(TOtherRight::Administrator))
        return TParameterMode::Raw;
    return data && data->FileMode() ? TParameterMode::LiteralNumbers : TParameterMode::Literal;
}

QString TQuickQuery::CountSql(const TQData* data, const QString& condition)
{
    // data must not be null, because it supplies the region and the sub-region right.
    return CountSql(condition, data->UserRegion, data->HasOtherRight(TOtherRight::SeeSubRegions));
}

QList<TQueryScheme> TQuickQuery::AllSchemes(TQData* data, bool* ok)
{
    // There is no owner filter, so every user's schemes are returned.
    return readSchemes(data, QStringLiteral("select * from QueryDescription order by ID"), ok,
                       QStringLiteral("TForm_Main.CreateQuickQueryButton: "));
}

QList<TQueryScheme> TQuickQuery::UserSchemes(TQData* data, bool* ok)
{
    return readSchemes(data,
                       QStringLiteral("select * from QueryDescription where usercode=") + SqlText::Quoted(data->LoginName)
                           + QStringLiteral(" or UserCode='0.001' order by ID"),
                       ok, QStringLiteral("InitButton:"));
}

bool TQuickQuery::FindScheme(TQData* data, qint64 id, TQueryScheme* scheme)
{
    const QList<TQueryScheme> found =
        readSchemes(data, QStringLiteral("select * from QueryDescription where ID=") + QString::number(id), nullptr,
                    QStringLiteral("ExecuteDescription: "));
    if (found.isEmpty())
        return false;
    *scheme = found.first();
    return true;
}

bool TQuickQuery::FindSchemeByName(TQData* data, const QString& nameOrId, TQueryScheme* scheme)
{
    const QString name = nameOrId.trimmed();
    bool isNumber = false;
    // A name that parses as an integer is first tried as an ID, so "007" finds ID 7; when no
    // scheme has that ID, the same text is searched as a name.
    const qint64 id = name.toLongLong(&isNumber);
    if (isNumber && FindScheme(data, id, scheme))
        return true;
    const QList<TQueryScheme> all = readSchemes(
        data, QStringLiteral("select * from QueryDescription where Name=") + SqlText::Quoted(name) + QStringLiteral(" order by ID"),
        nullptr, QStringLiteral("TCliQueryCommand.Execute: "));
    // The user's own first, then a public one, then anybody's (all are quick-query buttons).
    for (const bool own : {true, false})
        for (const TQueryScheme& s : all)
            if (own ? s.UserCode == data->LoginName : s.IsPublic()) {
                *scheme = s;
                return true;
            }
    if (all.isEmpty())
        return false;
    *scheme = all.first();
    return true;
}

qint64 TQuickQuery::Count(TQData* data, const QString& countSql)
{
    QSqlQuery q(data->adocMain());
    q.setForwardOnly(true);
    // A failed statement and a result with no row both give -1.
    if (!q.exec(countSql) || !q.next()) {
        WriteLog(QStringLiteral("ExecuteDescription: ") + q.lastError().text() + QStringLiteral("\r\n") + countSql);
        return -1;
    }
    return q.value(0).toLongLong();
}

QHash<QString, QString> TQuickQuery::ReadReminderSettings(TQData* data, bool* ok)
{
    QHash<QString, QString> out;
    const QString sql = QStringLiteral("select * From user_defined where emp_code=") + SqlText::Quoted(data->LoginName)
        + QStringLiteral(" AND paramname like ") + SqlText::Quoted(QStringLiteral("query_%"));
    QSqlQuery q(data->adocMain());
    q.setForwardOnly(true);
    const bool done = q.exec(sql);
    if (ok)
        *ok = done;
    if (!done) {
        WriteLog(QStringLiteral("InitButton:") + q.lastError().text() + QStringLiteral("\r\n") + sql);
        return out;
    }
    while (q.next())
        out.insert(q.value(QStringLiteral("paramname")).toString().toLower(), q.value(QStringLiteral("paramvalue")).toString());
    return out;
}

bool TQuickQuery::WriteReminderSetting(TQData* data, qint64 id, bool on, const QString& parameterText)
{
    const QString user = SqlText::Quoted(data->LoginName);
    const QString key = SqlText::Quoted(SettingKey(id));
    // The delete always runs, so turning a setting off removes it, and turning it on replaces it
    // instead of adding a second row.
    QStringList statements{QStringLiteral("delete From user_defined where emp_code=") + user
                           + QStringLiteral(" AND ParamName=") + key};
    if (on)
        statements << QStringLiteral("INSERT INTO user_defined (emp_code,paramname,paramvalue) VALUES (") + user
                + QLatin1Char(',') + key + QLatin1Char(',') + SqlText::Quoted(parameterText) + QLatin1Char(')');
    TTransactionGuard guard(data->adocMain());
    if (!guard.Begun()) {
        WriteLog(QStringLiteral("TForm_AutoPrompt.SaveSetting: ") + guard.LastError());
        return false;
    }
    // The statements run in order inside the guard, and a failure returns before Commit, so
    // neither statement is committed.
    for (const QString& sql : statements) {
        QSqlQuery q(data->adocMain());
        if (!q.exec(sql)) {
            WriteLog(QStringLiteral("TForm_AutoPrompt.SaveSetting: ") + q.lastError().text() + QStringLiteral("\r\n") + sql);
            return false;
        }
    }
    if (!guard.Commit()) {
        WriteLog(QStringLiteral("TForm_AutoPrompt.SaveSetting: ") + guard.LastError());
        return false;
    }
    return true;
}

QString TQuickQuery::SettingCheckMessage(const TQueryScheme& scheme, bool ticked, bool hasParameterBox,
                                         const QString& parameterText)
{
    // A warning is given only when all four hold: the scheme is ticked, it has a parameter box,
    // the box is blank, and the condition contains "%1".
    if (ticked && hasParameterBox && parameterText.trimmed().isEmpty() && scheme.Condition.contains(QLatin1String("%1")))
        return QStringLiteral("请输入自动提醒:\"") + scheme.Name + QStringLiteral("\"的参数");
    return QString();
}
