#pragma once
#include <QList>
#include <QString>
#include <functional>

class TQData;

// One difference the books check found: what kind, which row, what it should hold and
// what it holds.
struct TBooksDifference {
    QString Kind;      // "客户合计", "库存", "订单号", "订单金额", "孤立记录", "外键", "索引", "数据库完整性"
    QString Subject;   // the customer, product, order or table
    QString Expected;  // empty where there is nothing to expect (damage found by the engine)
    QString Found;
    // The line the check prints: the four texts separated by tabs.
    QString Line() const;
};

// The books audit themselves: read-only checks of what the database must always hold.
//   客户合计  every customer's cm_sum, cm_score and cm_historyscore against its lines by
//            the rule of the recount (TMemberScore::ComputedTotalsSql);
//   库存      per product, the sum of its Stock rows against its movements: goods in,
//            less goods out, plus the differences of the stock-takings, less the
//            quantities of the lines of its orders that moved stock (every line of an
//            order that is not cancelled, apart from the lines of an exchange);
//   订单号    no order number twice;
//   订单金额  every order's fmoney and fscore equal the sums of its own lines (for a
//            returned or exchanged order, those bought: quantity above 0);
//   孤立记录  no sales line naming an order that does not exist;
//   外键 … the engine's own checks of its storage (TDBClass::StorageCheckSql).
// Amounts are compared to the cent. Nothing is written.
class TBooksCheck {
public:
    explicit TBooksCheck(TQData* data);

    // The number of steps Run reports.
    static int StepCount();
    // Runs every check and appends what it finds to `differences`. `progress(step,
    // caption)` is called before each step (0 … StepCount() − 1) and may return false to
    // stop. False when a statement failed or the run was stopped (LastError()).
    bool Run(QList<TBooksDifference>* differences, const std::function<bool(int, const QString&)>& progress = {});
    // Sets every customer's totals by the recount of the installation (重新统计 of the
    // whole company); false with LastError().
    bool RepairTotals();

    QString LastError() const { return FLastError; }

private:
    bool collect(const QString& kind, const QString& sql, QList<TBooksDifference>* differences);
    QString customerTotalsSql() const;
    QString stockSql() const;
    QString billNumbersSql() const;
    QString billMoneySql() const;
    QString orphanLinesSql() const;

    TQData* FData;
    QString FLastError;
};
