#pragma once
#include <QDateTime>
#include <QString>
#include <QVector>

class QSqlDatabase;

// What the printed order note shows, copied from an order header, its lines and its
// customer. The order window fills it (or LoadBillReportData reads it from the database)
// and hands it to TBillReport; nothing here touches a window.

struct TBillReportLine {
    QString ItemId;    // 商品编号: itemset.item_id
    QString Name;      // 商品名称（规格）: gm.fboug1
    QString Unit;      // 单位: itemset.item_unit
    double Qty = 0;    // gm.fqty
    double Money = 0;  // gm.fmoney
    double Score = 0;  // gm.fscore: negative when redeemed with points, positive when granted

    double Redeemed() const { return Score < 0 ? -Score : 0; }  // 点券兑换
    double Granted() const { return Score > 0 ? Score : 0; }    // 赠送点券
};

struct TBillReportData {
    // header (table bill)
    int BillId = 0;          // billid
    QString CustomNo;        // 自定义编号 (empty unless the shop keeps one)
    QDateTime Date;          // fdate
    QString PayType;         // fpaytype
    QString Memo;            // fmemo
    QString Emp;             // femp
    QString SendEmp;         // fsendemp
    int Status = 0;          // fstatus: 0 pending, 2 returned, 3 exchanged print a note
    // customer (table cm)
    QString CustomerName;    // cm_name
    QString CardNo;          // cm_cardno
    QString Address;         // cm_address
    QString Tel;             // cm_tel
    double CustomerScore = 0;  // cm_score
    // the order's lines (table gm), all of them: PrintedLines picks those to print
    QVector<TBillReportLine> Lines;
};

struct TBillReportTotals {
    double Qty = 0;
    double Money = 0;
    double Redeemed = 0;
    double Granted = 0;
};

namespace BillReportData {

// The note's title for an order state: "送货单" (0), "退货单" (2), "调货单" (3); empty for
// states that print nothing.
QString Title(int status);
// The lines the note prints: for a returned or exchanged order only the return or
// exchange lines (quantity 0 or below), otherwise all.
QVector<TBillReportLine> PrintedLines(const TBillReportData& data);
TBillReportTotals Totals(const QVector<TBillReportLine>& lines);
// Reads order `billId` with its lines and customer. False (and a log line) when the order
// is not there or a query fails.
bool Load(const QSqlDatabase& db, int billId, TBillReportData* data);
// Number text as the note prints it: whole numbers without decimals, others with two.
QString Number(double value);

}  // namespace BillReportData
