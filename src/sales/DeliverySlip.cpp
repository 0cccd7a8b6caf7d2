/*
 * Collects a delivery slip from the marked sales lines and formats its amounts. Load runs the
 * DataSql statement, takes the customer fields from the first returned row and item lines from the
 * first two, and sums every row. It then turns the promoter code into a name through the employee
 * list. Rounded and Capitals both go through roundedText, which rounds the decimal text rather
 * than the double, so the two always show the same two decimals.
 */
#include "DeliverySlip.h"

#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/SqlText.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

// Rounds the decimal text of `amount` (its shortest form, so 2.675 is the 2.675 the user
// typed, not the binary neighbour below it) to two decimals, ties to the even digit.
QString roundedText(double amount)
{
    // Fixed notation with the fewest digits that read back as the same double, so no exponent ever
    // reaches the digit handling below.
    QString text = QString::number(amount, 'f', QLocale::FloatingPointShortest);
    bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    QString whole = text.section(QLatin1Char('.'), 0, 0);
    QString fraction = text.section(QLatin1Char('.'), 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // digits is the whole part plus exactly two decimals with the point dropped: 2.675 gives whole
    // 2, fraction 675, digits 267 and rest 5; 3 gives 300 and an empty rest.
    QString digits = whole + (fraction + QStringLiteral("00")).left(2);
    const QString rest = fraction.mid(2);
    bool up = false;
    if (!rest.isEmpty()) {
        const int first = rest.at(0).digitValue();
        const bool beyondHalf = rest.mid(1).contains(QRegularExpression(QStringLiteral("[1-9]")));
        // A lone 5 is a tie: 267 ends in odd 7, so 2.675 becomes 2.68, while 2.665 keeps 266 and
        // gives 2.66; a 5 followed by any nonzero digit is past the tie and rounds up.
        if (first > 5 || (first == 5 && beyondHalf))
            up = true;
        else if (first == 5)
            up = digits.back().digitValue() % 2 == 1;
    }
    // Carry from the right: 9.995 turns 999 into 000 and then prepends 1, giving 1000 and so
    // 10.00.
    if (up) {
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits.at(i) == QLatin1Char('9'))
            digits[i--] = QLatin1Char('0');
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
        else
            digits[i] = QChar(QLatin1Char('0').unicode() + digits.at(i).digitValue() + 1);
    }
    QString result = digits.left(digits.size() - 2);
    // Leading zeros of the whole part go, down to one, so 0.5 reads 0.50.
    while (result.size() > 1 && result.startsWith(QLatin1Char('0')))
        result.remove(0, 1);
    result += QLatin1Char('.') + digits.right(2);
    // An amount that rounds to zero, such as -0.001, loses its sign instead of reading -0.00.
    if (negative && result != QStringLiteral("0.00"))
        result.prepend(QLatin1Char('-'));
    return result;
}

QVariant value(const QSqlQuery& q, const char* name)
{
    // A column the statement didn't return gives a null QVariant, which text turns into an empty
    // string and number into 0.
    const int i = q.record().indexOf(QLatin1String(name));
    return i < 0 ? QVariant() : q.value(i);
}

QString text(const QSqlQuery& q, const char* name)
{
    const QVariant v = value(q, name);
    return v.isNull() ? QString() : v.toString().trimmed();
}
double number(const QSqlQuery& q, const char* name) { return value(q, name).toDouble(); }

// The employee's name for a staff value: list items read "number-name".
QString employeeName(TQData* data, const QString& code)
{
    if (code.isEmpty() || !data)
        return code;
    const QString item = data->CodeToText(-2, code);
    // Getting the code back from list -2 is taken as no match.
    if (item == code)
        return code;
    const int dash = int(item.indexOf(QLatin1Char('-')));
    // Everything after the first dash is the name, so 12-AB-C gives AB-C; an item with no dash is
    // returned whole.
    return dash < 0 ? item : item.mid(dash + 1);
}

}  // namespace

QString TDeliverySlipData::DateText() const
{
    return Date.toString(QStringLiteral("yyyy年MM月dd日"));
}

QString TDeliverySlipData::ReceivedCapitals() const
{
    return DeliverySlip::Capitals(Received);
}

namespace DeliverySlip {

QString Rounded(double amount) { return roundedText(amount); }

QString Capitals(double amount)
{
    static const QString numerals = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    QString text = roundedText(amount);
    // Eight characters give seven digits once the point is skipped, so small amounts get leading
    // 零; a minus sign is skipped like the point.
    while (text.size() < 8)
        text.prepend(QLatin1Char('0'));
    QString result;
    for (int i = int(text.size()) - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            result.prepend(numerals.at(c.digitValue()) + QString(6, QLatin1Char(' ')));
    }
    return result;
}

QString DataSql(const QList<qint64>& gmIds)
{
    QStringList ids;
    for (qint64 id : gmIds)
        ids << SqlText::Quoted(QString::number(id));
    // Inner joins drop a marked line whose customer or product row is missing, so marked ids can
    // still return no rows; an empty id list is ruled out by Load before this is built.
    return QStringLiteral(
               "select * from gm inner join cm on cm.cm_Areaname=gm.fcm_areaname and cm.cm_id=gm.fcm_id "
               " inner join itemset on itemset.item_name=gm.fboug1 where GM_ID in(")
        + ids.join(QLatin1Char(',')) + QStringLiteral(") order by gm.gm_id");
}

QStringList ServiceChoices(TQData* data)
{
    if (!data)
        return {};
    QStringList choices;
    for (const QString& line : data->GetListItems(-2).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            choices << line.trimmed();
    return choices;
}

bool AskServicePerson(TQData* data, QString* answer)
{
    const auto reply = Messages::InputCombo(QStringLiteral("指定服务专员"), QStringLiteral("请输入或者选择服务专员:"),
                                            QString(), ServiceChoices(data));
    if (!reply)
        return false;
    *answer = reply->trimmed();
    return true;
}

bool Load(TQData* data, const QList<qint64>& gmIds, const QString& servicePerson, TDeliverySlipData* slip)
{
    *slip = TDeliverySlipData();
    slip->ServicePerson = servicePerson;
    slip->Date = QDate::currentDate();
    if (gmIds.isEmpty())
        return false;
    QSqlQuery q(data->adocMain());
    q.setForwardOnly(true);
    const QString sql = DataSql(gmIds);
    if (!q.exec(sql)) {
        WriteLog(QStringLiteral("DeliverySlip.Load: ") + sql + QStringLiteral("\r\n") + q.lastError().text());
        return false;
    }
    int rows = 0;
    while (q.next()) {
        if (rows == 0) {
            slip->CustomerName = text(q, "cm_name");
            slip->CardNo = text(q, "cm_cardno");
            slip->Tel = text(q, "cm_tel");
            slip->Address = text(q, "cm_address");
            slip->SalesPoint = text(q, "fzgname");
            slip->Promoter = text(q, "cm_emp");  // as a name below, once the rows are read
            slip->Score = number(q, "cm_score");
            slip->MemberType = text(q, "cm_member");
            slip->Gift = text(q, "fsend") + QStringLiteral("  ") + text(q, "fsendqty");
        }
        if (rows < 2) {
            TDeliverySlipLine line;
            line.ItemId = text(q, "item_id");
            line.Name = text(q, "fboug1");
            line.Qty = number(q, "fqty");
            line.Price = number(q, "fprice");
            line.CutRate = number(q, "fcutrate");
            line.Money = number(q, "fmoney");
            slip->Lines << line;
        }
        // Totals run over every returned row, not just the two kept as lines.
        slip->RetailTotal += number(q, "fprice") * number(q, "fqty");
        slip->Received += number(q, "fgetmoney");
        ++rows;
    }
    q.finish();
    if (rows == 0) {
        WriteLog(QStringLiteral("DeliverySlip.Load: no sales line among the marked rows"));
        return false;
    }
    slip->Promoter = employeeName(data, slip->Promoter);
    return true;
}

}  // namespace DeliverySlip
