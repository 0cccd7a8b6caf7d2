#pragma once
#include <QString>

class TDBClass;

// The current stock of every product, for scripts (norvale-cli stock report): one row
// per product of itemset in product order, with the stock of its Stock rows added up
// (0 without one), its lower limit (the highest of its rows) and the time of the last
// change. Columns: 产品名称, 当前库存, 库存下限, 最后更新.
class TStockReport {
public:
    // `product`: part of the name (any case), empty for every product; `belowMinimum`:
    // only the products whose stock is below their lower limit.
    static QString Sql(const TDBClass& dialect, const QString& product, bool belowMinimum);
};
