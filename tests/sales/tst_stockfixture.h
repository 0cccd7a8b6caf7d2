#pragma once
#include "TestDb.h"
#include "TestSession.h"

#include <QStringList>
#include <memory>

// The stock tests' products: 绿茶 (20, stock 10 in store S01, lower limit 5), 红茶 (30,
// no stock row) and 咖啡 (40), on a session of the current engine with the manager
// logged in; `more` runs after them.
inline std::unique_ptr<TestDb::TSession> OpenStockSession(const QStringList& more = {})
{
    auto s = std::make_unique<TestDb::TSession>();
    if (!s->Open(TestDb::CurrentEngine())) {
        qWarning("%s", qPrintable(s->Error));
        return s;
    }
    const QStringList setup = QStringList{
        "delete from itemset",
        "insert into itemset (item_id, item_name, item_price) values (101, '绿茶', 20), (102, '红茶', 30), (103, '咖啡', 40)",
        "insert into stock (fk_storecode, fk_productcode, nowstock, lowerstock) values ('S01', '绿茶', 10, 5)",
    } + more;
    for (const QString& sql : setup)
        if (!s->Exec(sql)) {
            qWarning("%s", qPrintable(s->Error));
            break;
        }
    return s;
}
