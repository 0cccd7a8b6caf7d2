/*
 * Builds the data for a printed order note. Load fills a TBillReportData from the order header
 * (joined to its customer) and from the order's sales lines. PrintedLines picks which lines a note
 * shows from the order's status, and Totals sums the lines it is given. Title and Number turn
 * status and amounts into the note's text. Load or the caller fills the struct; the other
 * functions only read the values they are passed.
 */
#include "BillReportData.h"

#include "core/Log.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>

namespace BillReportData {

// Statuses 0, 2 and 3 have titles; any other status, 1 included, gives an empty string.
QString Title(int status)
{
    switch (status) {
    case 0: return QStringLiteral("送货单");
    case 2: return QStringLiteral("退货单");
    case 3: return QStringLiteral("调货单");
    default: return QString();
    }
}

QVector<TBillReportLine> PrintedLines(const TBillReportData& data)
{
    // For statuses 2 and 3 only lines with Qty at or below 0 are kept, in their stored order. For
    // example, quantities 3, -1 and 0 keep the -1 and 0 lines. Every other status returns all
    // lines.
    if (data.Status != 2 && data.Status != 3)
        return data.Lines;
    QVector<TBillReportLine> lines;
    for (const TBillReportLine& line : data.Lines)
        if (line.Qty <= 0)
            lines << line;
    return lines;
}

// Redeemed and Granted come from splitting each line's Score by sign. A line with Score -5 adds 5
// to Redeemed and one with Score 8 adds 8 to Granted. An empty vector gives all zeros.
TBillReportTotals Totals(const QVector<TBillReportLine>& lines)
{
    TBillReportTotals t;
    for (const TBillReportLine& line : lines) {
        t.Qty += line.Qty;
        t.Money += line.Money;
        t.Redeemed += line.Redeemed();
        t.Granted += line.Granted();
    }
    return t;
}

QString Number(double value)
{
    // Rounding to cents comes before the whole-number test, so 2.999 becomes 3 and prints as "3",
    // while 2.5 prints as "2.50".
    const double r = std::round(value * 100.0) / 100.0;
    if (r == std::floor(r))
        return QString::number(static_cast<qlonglong>(r));
    return QString::number(r, 'f', 2);
}

namespace {
// Logs the query's error with the order number and returns false, so callers can return its result
// directly.
bool fail(const QSqlQuery& q, int billId)
{
    WriteLog(QStringLiteral("BillReportData.Load(%1): %2").arg(billId).arg(q.lastError().text()));
    return false;
}
}  // namespace

// The output is reset first, so a missing order or a failed header query leaves a default struct.
// A failed line query leaves the header fields filled and no lines.
bool Load(const QSqlDatabase& db, int billId, TBillReportData* data)
{
    *data = TBillReportData();
    QSqlQuery q(db);
    // The left join keeps the order when no customer matches on both area name and id. The
    // customer columns are then NULL and read as empty strings and 0.
    q.prepare(QStringLiteral(
        "select b.billid, b.fdate, b.fpaytype, b.fmemo, b.femp, b.fsendemp, b.fstatus,"
        " c.cm_name, c.cm_cardno, c.cm_address, c.cm_tel, c.cm_score"
        " from bill b left join cm c on c.cm_areaname = b.fcm_areaname and c.cm_id = b.fcm_id"
        " where b.billid = :billid"));
    q.bindValue(QStringLiteral(":billid"), billId);
    if (!q.exec())
        return fail(q, billId);
    if (!q.next()) {
        WriteLog(QStringLiteral("BillReportData.Load(%1): no such order").arg(billId));
        return false;
    }
    data->BillId = q.value(0).toInt();
    data->Date = q.value(1).toDateTime();
    // When the driver hands the date back as text instead of a datetime, it is parsed as ISO 8601.
    if (!data->Date.isValid())
        data->Date = QDateTime::fromString(q.value(1).toString(), Qt::ISODate);
    data->PayType = q.value(2).toString();
    data->Memo = q.value(3).toString();
    data->Emp = q.value(4).toString();
    data->SendEmp = q.value(5).toString();
    data->Status = q.value(6).toInt();
    data->CustomerName = q.value(7).toString();
    data->CardNo = q.value(8).toString();
    data->Address = q.value(9).toString();
    data->Tel = q.value(10).toString();
    data->CustomerScore = q.value(11).toDouble();

    QSqlQuery l(db);
    // Each line takes the item with the lowest item_id of the same name, so duplicate item names
    // still join a single itemset row. Lines with no matching item keep an empty ItemId and Unit.
    // Lines come in gm_id order.
    l.prepare(QStringLiteral(
        "select i.item_id, g.fboug1, i.item_unit, g.fqty, g.fmoney, g.fscore from gm g"
        " left join itemset i on i.item_id = (select min(x.item_id) from itemset x where x.item_name = g.fboug1)"
        " where g.fbillid = :billid order by g.gm_id"));
    l.bindValue(QStringLiteral(":billid"), billId);
    if (!l.exec())
        return fail(l, billId);
    while (l.next()) {
        TBillReportLine line;
        line.ItemId = l.isNull(0) ? QString() : l.value(0).toString();
        line.Name = l.value(1).toString();
        line.Unit = l.isNull(2) ? QString() : l.value(2).toString();
        line.Qty = l.value(3).toDouble();
        line.Money = l.value(4).toDouble();
        line.Score = l.value(5).toDouble();
        data->Lines << line;
    }
    return true;
}

}  // namespace BillReportData
