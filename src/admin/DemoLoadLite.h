#pragma once
#include "admin/DemoLoad.h"

#include <QHash>

struct sqlite3;
struct sqlite3_stmt;

// The demo load of file mode: texts encoded as UTF-8 on the generator's thread, and
// one prepared single-row statement per table, bound and stepped directly on the
// connection's handle (Qt's binding layer would cost more than SQLite itself).
class TDemoLoadLite : public TDemoLoad {
public:
    explicit TDemoLoadLite(const QSqlDatabase& db) : TDemoLoad(db) {}
    ~TDemoLoadLite() override;

    bool Begin(QString* error) override;
    void Prepare(TDemoBatch& batch) const override;
    bool Write(const TDemoRows& rows, QString* error) override;
    void Finish() override;
    QString SecondaryIndexesSql() const override;
    void BeforeIndexBuild() override;
    void AfterIndexBuild() override;
    void End() override;
    void Analyze() override;

private:
    bool failed(const TDemoRows& rows, QString* error) const;

    sqlite3* FLite = nullptr;
    QHash<QString, sqlite3_stmt*> FStatements;
    QVariant FOldCache, FOldForeignKeys;
};
