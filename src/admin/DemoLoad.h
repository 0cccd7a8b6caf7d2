#pragma once
#include "admin/DemoBatch.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>

// How the demo generator loads its rows into one engine: the session settings of a
// load, the form a batch takes before it is written and its write, the query of the
// secondary indexes and the statistics afterwards. TDemoLoadLite and TDemoLoadPg are
// the two engines.
class TDemoLoad {
public:
    explicit TDemoLoad(const QSqlDatabase& db) : FDb(db) {}
    virtual ~TDemoLoad() = default;
    TDemoLoad(const TDemoLoad&) = delete;
    TDemoLoad& operator=(const TDemoLoad&) = delete;

    // The load of file mode (SQLite) or server mode (PostgreSQL).
    static std::unique_ptr<TDemoLoad> Create(const QSqlDatabase& db, bool fileMode);

    // Session settings for the load, each undone by End(); false with `error` when the
    // connection cannot load.
    virtual bool Begin(QString* error) = 0;
    // Readies a generated batch for Write(); runs on the generator's thread.
    virtual void Prepare(TDemoBatch& batch) const = 0;
    // Writes one table of a prepared batch inside the caller's transaction; false with
    // `error` ("table: text").
    virtual bool Write(const TDemoRows& rows, QString* error) = 0;
    // Frees what the writes keep between batches.
    virtual void Finish() {}
    // A query of (name, definition) of the non-unique indexes of the customer and
    // detail tables.
    virtual QString SecondaryIndexesSql() const = 0;
    // Around the rows of a large load, inside its transaction: what checks each row
    // and can check them all at once afterwards is set aside before and brought back
    // after (false with `error`).
    virtual bool BeforeLoad(QString* error) { (void)error; return true; }
    virtual bool AfterLoad(QString* error) { (void)error; return true; }
    // Around the build of the dropped indexes at the end of a large load.
    virtual void BeforeIndexBuild() {}
    virtual void AfterIndexBuild() {}
    // Drops the indexes of SecondaryIndexesSql() (unique ones stay: they back keys and
    // foreign keys), handing back their (name, definition); RestoreIndexes builds them
    // again (between BeforeIndexBuild and AfterIndexBuild). False with `error`.
    bool DropSecondaryIndexes(QList<QPair<QString, QString>>* dropped, QString* error);
    bool RestoreIndexes(const QList<QPair<QString, QString>>& dropped, QString* error);
    virtual void End() = 0;
    // Fresh statistics for the planner; a failure costs speed, not data.
    virtual void Analyze() = 0;

protected:
    // Runs a statement and reads the first value of its first row; a failure is only
    // written to the daily log.
    bool exec(const QString& sql, QVariant* firstValue = nullptr);

    QSqlDatabase FDb;
};
