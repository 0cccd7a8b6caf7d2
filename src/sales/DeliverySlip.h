#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class TQData;

// The delivery slip ("送 货 单") of marked sales lines: customer and sales fields of the
// first line, the first two item lines and the totals of all lines, the received amount
// also in capital numerals. Window-free: the slip window draws what Load() collects.

struct TDeliverySlipLine {
    QString ItemId;                      // Item_ID
    QString Name;                        // fboug1
    QString Unit = QStringLiteral("瓶");
    double Qty = 0;                      // fqty
    double Price = 0;                    // fprice
    double CutRate = 0;                  // fcutrate
    double Money = 0;                    // fmoney
};

struct TDeliverySlipData {
    QString CustomerName;   // cm_name
    QString CardNo;         // cm_cardno
    QString Tel;            // cm_tel
    QString Address;        // cm_address
    QString SalesPoint;     // fzgname
    QString Promoter;       // cm_emp, as the employee's name
    QString ServicePerson;  // 服务专员, as answered
    double Score = 0;       // 累计积分: cm_score
    QString MemberType;     // 会员类型: cm_member
    QString Gift;           // fsend + two blanks + fsendqty
    QVector<TDeliverySlipLine> Lines;  // the first two lines only
    double RetailTotal = 0;  // 零售价合计: sum of fprice × fqty over all lines
    double Received = 0;     // 实收款 (and 优惠价格): sum of fgetmoney over all lines
    QDate Date;

    QString DateText() const;      // yyyy年mm月dd日
    QString ReceivedCapitals() const;
};

namespace DeliverySlip {

// The amount in capital numerals, one character per digit, each followed by six blanks:
// rounded to two decimals (half to even, on the amount's shortest decimal form), written
// as "0.00", padded on the left with "0" to eight characters; the decimal point and any
// sign are left out. 123.45 gives 零 零 壹 贰 叁 肆 伍 (each with its six blanks).
QString Capitals(double amount);
// The amount rounded as Capitals rounds it, as "0.00".
QString Rounded(double amount);
// The statement that reads the marked sales lines with their customer and product.
QString DataSql(const QList<qint64>& gmIds);
// The employee list offered for the service person (display texts).
QStringList ServiceChoices(TQData* data);
// Asks the service person (input dialog "指定服务专员"); nullopt-like: false on cancel.
bool AskServicePerson(TQData* data, QString* answer);
// Reads the slip of the marked lines. False (and a log line) when the query fails or
// finds nothing.
bool Load(TQData* data, const QList<qint64>& gmIds, const QString& servicePerson, TDeliverySlipData* slip);

}  // namespace DeliverySlip
