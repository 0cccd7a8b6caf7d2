/*
 * Supplies the order window's database routines: the next bill id, option lookup, the point
 * formula and point truncation. Each routine takes one of two paths, chosen by FData->FileMode().
 * Outside file mode it calls the server functions func_getnextbilid, func_getstringparam,
 * func_getaddscore and func_truncscore. In file mode it does the same work locally, through
 * t_counter, t_option, a small formula parser and Trunc. Formula() and RoundingMode() read options
 * through StringParam, while AddScore and TruncScore are the routines TOrderLines reaches through
 * TOrderScoring. Failures go through fail, which stores the text in FLastError and logs it.
 */
#include "OrderRoutines.h"

#include "core/DataSet.h"
#include "core/DatabaseErrorText.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/TransactionGuard.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace {

// Blanks between tokens: space, tab, CR and LF (the database's parser skips the same).
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

bool isBlankText(const QString& text)
{
    // An empty formula counts as blank too, since all_of over no characters is true.
    return std::all_of(text.begin(), text.end(), isBlank);
}

// Recursive descent over the formula text; blanks are skipped between tokens.
class TFormulaParser {
public:
    // FText is a reference, so the formula string must outlive the parser; Evaluate builds and
    // runs it within one expression.
    TFormulaParser(const QString& text, double money, double base, double history)
        : FText(text), FMoney(money), FBase(base), FHistory(history)
    {
    }

    // Parses one expression, then allows only blanks after it: "base*2 3" stops after base*2 and
    // fails on the leftover "3". Only the first error is kept, because every setter checks that
    // FError is empty. *result is written only on success.
    bool Run(double* result, QString* error)
    {
        const double value = expr();
        skipBlanks();
        if (FError.isEmpty() && FPos < FText.size())
            FError = QStringLiteral("多余的字符“%1”").arg(FText.mid(FPos));
        if (!FError.isEmpty()) {
            if (error)
                *error = QStringLiteral("积分公式错误：") + FError;
            return false;
        }
        *result = value;
        return true;
    }

private:
    void skipBlanks()
    {
        while (FPos < FText.size() && isBlank(FText.at(FPos)))
            ++FPos;
    }
    bool take(QChar c)
    {
        skipBlanks();
        if (FPos < FText.size() && FText.at(FPos) == c) {
            ++FPos;
            return true;
        }
        return false;
    }
    void expect(QChar c)
    {
        if (!take(c) && FError.isEmpty())
            FError = QStringLiteral("缺少“%1”").arg(c);
    }

    // Left-associative: "10-2-3" gives 5.
    double expr()
    {
        double value = term();
        while (FError.isEmpty()) {
            if (take(QLatin1Char('+')))
                value += term();
            else if (take(QLatin1Char('-')))
                value -= term();
            else
                break;
        }
        return value;
    }
    double term()
    {
        double value = factor();
        while (FError.isEmpty()) {
            if (take(QLatin1Char('*'))) {
                value *= factor();
            } else if (take(QLatin1Char('/'))) {
                const double divisor = factor();
                // Division by zero yields 0 instead of infinity, so "money/0" scores nothing
                // rather than failing.
                value = divisor == 0 ? 0 : value / divisor;
            } else {
                break;
            }
        }
        return value;
    }
    double factor()
    {
        // Once an error is recorded every later factor returns 0 at once, so parsing unwinds
        // without consuming more text.
        if (!FError.isEmpty())
            return 0;
        // Unary signs stack: "--base" is base.
        if (take(QLatin1Char('+')))
            return factor();
        if (take(QLatin1Char('-')))
            return -factor();
        if (take(QLatin1Char('('))) {
            const double value = expr();
            expect(QLatin1Char(')'));
            return value;
        }
        skipBlanks();
        if (FPos >= FText.size()) {
            FError = QStringLiteral("公式不完整");
            return 0;
        }
        const QChar c = FText.at(FPos);
        // Only ASCII digits and letters start tokens; other Unicode digits or letters get the
        // unrecognised-character error.
        if (c.isDigit() && c.unicode() < 128)
            return number();
        if (c.isLetter() && c.unicode() < 128)
            return name();
        FError = QStringLiteral("无法识别的字符“%1”").arg(c);
        return 0;
    }
    // Accepts digits with an optional fraction: "5.25" reads 5.25, "5." is refused as incomplete,
    // and a leading "." is unrecognised. There is no exponent form: "1e3" reads 1 and fails on the
    // leftover "e3".
    double number()
    {
        const int start = FPos;
        while (FPos < FText.size() && FText.at(FPos).unicode() < 128 && FText.at(FPos).isDigit())
            ++FPos;
        if (FPos < FText.size() && FText.at(FPos) == QLatin1Char('.')) {
            ++FPos;
            const int decimals = FPos;
            while (FPos < FText.size() && FText.at(FPos).unicode() < 128 && FText.at(FPos).isDigit())
                ++FPos;
            if (FPos == decimals) {
                FError = QStringLiteral("数字不完整");
                return 0;
            }
        }
        return FText.mid(start, FPos - start).toDouble();
    }
    // Names are case-insensitive ("Money", "BASE"). min and max take exactly two parenthesised
    // arguments, for example "min(base, money/10)".
    double name()
    {
        const int start = FPos;
        while (FPos < FText.size() && FText.at(FPos).unicode() < 128 && FText.at(FPos).isLetter())
            ++FPos;
        const QString word = FText.mid(start, FPos - start).toLower();
        if (word == QLatin1String("money"))
            return FMoney;
        if (word == QLatin1String("base"))
            return FBase;
        if (word == QLatin1String("history"))
            return FHistory;
        if (word == QLatin1String("min") || word == QLatin1String("max")) {
            expect(QLatin1Char('('));
            const double a = expr();
            expect(QLatin1Char(','));
            const double b = expr();
            expect(QLatin1Char(')'));
            return word == QLatin1String("min") ? std::min(a, b) : std::max(a, b);
        }
        FError = QStringLiteral("未知的名称“%1”").arg(word);
        return 0;
    }

    const QString& FText;
    double FMoney, FBase, FHistory;
    int FPos = 0;
    QString FError;
};

// Rounds half away from zero to `decimals` places; a tiny allowance keeps values such
// as 1.005, which binary numbers hold a hair below, on the side decimal numbers put them.
double roundAway(double value, double scale)
{
    const double scaled = value * scale;
    // The allowance grows with the magnitude, covering the representation error of large values,
    // while the 1e-9 floor covers values near zero.
    const double nudge = std::fabs(scaled) * 1e-12 + 1e-9;
    // Negative values mirror positive ones: −0.125 at scale 100 is −12.5, giving floor(12.5 + 0.5
    // + nudge) = 13 and so −0.13.
    return (scaled < 0 ? -std::floor(-scaled + 0.5 + nudge) : std::floor(scaled + 0.5 + nudge)) / scale;
}

// The t_counter row that NextBillId advances.
const char* const kCounter = "billid";

}  // namespace

TOrderRoutines::TOrderRoutines(TQData* data)
    : FData(data)
{
}

bool TOrderRoutines::Evaluate(const QString& formula, double money, double base, double history, double* result,
                              QString* error)
{
    // A blank formula scores base itself, rounded to cents, with no parsing.
    if (isBlankText(formula)) {
        *result = RoundCents(base);
        return true;
    }
    double value = 0;
    if (!TFormulaParser(formula, money, base, history).Run(&value, error))
        return false;
    *result = RoundCents(value);
    return true;
}

double TOrderRoutines::RoundCents(double value)
{
    const double r = roundAway(value, 100);
    return r == 0 ? 0 : r;  // no "-0"
}

// Turns the running unrounded sum into whole points and returns the part not yet granted. Mode 1
// truncates toward zero, mode 3 rounds the magnitude up, and any other mode rounds half away.
// Modes 1 and 3 first round to six decimals, so 2.9999999 truncates to 3 and 3.0000001 rounds up
// to 3, not 4. Example: accumulated 2.4 with 1 granted gives 1 in mode 1, 2 in mode 3 and 1 in
// mode 2.
double TOrderRoutines::Trunc(double accumulated, double granted, int mode)
{
    double whole;
    switch (mode) {
    case 1:
        whole = std::trunc(roundAway(accumulated, 1e6));
        break;
    case 3: {
        const double a = roundAway(accumulated, 1e6);
        whole = a < 0 ? -std::ceil(-a) : std::ceil(a);
        break;
    }
    default:
        whole = roundAway(accumulated, 1);
        break;
    }
    const double r = whole - granted;
    return r == 0 ? 0 : r;
}

bool TOrderRoutines::fail(const QString& operation, const QString& error)
{
    // Always returns false so callers can write return fail(...).
    FLastError = error;
    WriteLog(QStringLiteral("TOrderRoutines.") + operation + QStringLiteral(": ") + error);
    return false;
}

// Returns 0 whenever no id was obtained, with LastError set.
qint64 TOrderRoutines::NextBillId()
{
    FLastError.clear();
    QSqlDatabase db = FData->adocMain();
    QSqlQuery q(db);
    if (!FData->FileMode()) {
        // The server function supplies the id directly.
        if (!q.exec(QStringLiteral("select func_getnextbilid()")) || !q.next()) {
            fail(QStringLiteral("NextBillId"), DatabaseErrorText::Text(q.lastError()));
            return 0;
        }
        return q.value(0).toLongLong();
    }
    // The counter row is advanced first, so the write lock of the transaction is held
    // from the start and no other writer can read the same value.
    TTransactionGuard guard(db);
    if (!guard.Begun()) {
        fail(QStringLiteral("NextBillId"), guard.LastError());
        return 0;
    }
    q.prepare(QStringLiteral("update t_counter set lastvalue = lastvalue + 1 where countername = ?"));
    q.addBindValue(QString::fromLatin1(kCounter));
    if (!q.exec()) {
        fail(QStringLiteral("NextBillId"), DatabaseErrorText::Text(q.lastError()));
        return 0;
    }
    if (q.numRowsAffected() < 1) {
        // No counter yet (a database older than the counter): start after the orders there.
        q.prepare(QStringLiteral("insert into t_counter (countername, lastvalue) "
                                 "select ?, coalesce(max(billid), 0) + 1 from bill"));
        q.addBindValue(QString::fromLatin1(kCounter));
        if (!q.exec()) {
            fail(QStringLiteral("NextBillId"), DatabaseErrorText::Text(q.lastError()));
            return 0;
        }
    }
    // Read back inside the same transaction, so this is the value this call's update or insert
    // wrote.
    q.prepare(QStringLiteral("select lastvalue from t_counter where countername = ?"));
    q.addBindValue(QString::fromLatin1(kCounter));
    if (!q.exec() || !q.next()) {
        fail(QStringLiteral("NextBillId"), DatabaseErrorText::Text(q.lastError()));
        return 0;
    }
    const qint64 id = q.value(0).toLongLong();
    // Without a successful commit the id is not returned.
    if (!guard.Commit()) {
        fail(QStringLiteral("NextBillId"), guard.LastError());
        return 0;
    }
    return id;
}

// A server failure is logged and gives the default. In file mode a missing row or a NULL value
// also gives the default, without setting LastError. FLastError is never cleared here.
QString TOrderRoutines::StringParam(const QString& name, const QString& defaultValue)
{
    QSqlQuery q(FData->adocMain());
    if (!FData->FileMode()) {
        q.prepare(QStringLiteral("select func_getstringparam(cast(? as text), cast(? as text))"));
        q.addBindValue(name);
        q.addBindValue(defaultValue);
        if (q.exec() && q.next())
            return q.value(0).toString();
        fail(QStringLiteral("StringParam"), q.lastError().text());
        return defaultValue;
    }
    q.prepare(QStringLiteral("select optvalue from t_option where optname = ?"));
    q.addBindValue(name);
    if (q.exec() && q.next() && !q.value(0).isNull())
        return q.value(0).toString();
    return defaultValue;
}

QString TOrderRoutines::Formula()
{
    // Reads the point formula from the "Format" option; when it is unset the result is blank,
    // which TOrderLines treats as no formula.
    return StringParam(QStringLiteral("Format"), QString()).trimmed();
}

int TOrderRoutines::RoundingMode()
{
    bool ok = false;
    // A value that is not an integer, such as "abc", falls back to mode 2, the same as the
    // default.
    const int mode = StringParam(QStringLiteral("取整方式"), QStringLiteral("2")).trimmed().toInt(&ok);
    return ok ? mode : 2;
}

bool TOrderRoutines::AddScore(const QString& region, double history, double money, double base,
                              const QString& formula, double* points)
{
    FLastError.clear();
    // File mode evaluates the formula locally; the server path sends the numbers as two-decimal
    // text cast to numeric.
    if (FData->FileMode()) {
        QString error;
        if (!Evaluate(formula, money, base, history, points, &error))
            return fail(QStringLiteral("AddScore"), error);
        return true;
    }
    QSqlQuery q(FData->adocMain());
    q.prepare(QStringLiteral("select func_getaddscore(cast(? as text), cast(? as numeric), cast(? as numeric), "
                             "cast(? as numeric), cast(? as text))"));
    q.addBindValue(region);
    q.addBindValue(QString::number(history, 'f', 2));
    q.addBindValue(QString::number(money, 'f', 2));
    q.addBindValue(QString::number(base, 'f', 2));
    q.addBindValue(formula);
    if (!q.exec() || !q.next())
        return fail(QStringLiteral("AddScore"), q.lastError().text());
    *points = q.value(0).toDouble();
    return true;
}

// In file mode the sum is rounded to cents before Trunc, to match the two-decimal text the server
// path sends.
bool TOrderRoutines::TruncScore(double accumulated, double granted, int mode, double* points)
{
    FLastError.clear();
    if (FData->FileMode()) {
        // The database takes the accumulated points with two decimals.
        *points = Trunc(RoundCents(accumulated), granted, mode);
        return true;
    }
    QSqlQuery q(FData->adocMain());
    q.prepare(QStringLiteral("select func_truncscore(cast(? as numeric), cast(? as integer), cast(? as integer))"));
    q.addBindValue(QString::number(accumulated, 'f', 2));
    // qint64 drops any fraction of granted; in TOrderLines g only ever grows by whole parts, so
    // nothing is lost there.
    q.addBindValue(qint64(granted));
    q.addBindValue(mode);
    if (!q.exec() || !q.next())
        return fail(QStringLiteral("TruncScore"), q.lastError().text());
    *points = q.value(0).toDouble();
    return true;
}
