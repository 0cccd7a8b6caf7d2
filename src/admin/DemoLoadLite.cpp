/*
 * Loads demo rows into SQLite through the connection's raw handle. Begin takes the sqlite3 pointer
 * from the Qt driver and saves the cache_size and foreign_keys settings before changing them; End
 * restores those settings. Prepare turns QString values into UTF-8 byte arrays. Write prepares one
 * insert per table, keeps it in FStatements and binds and steps each row. Finish, also run by
 * Begin and the destructor, finalizes the cached statements.
 */
#include "DemoLoadLite.h"

#include "core/DatabaseBusy.h"

#include <QSqlDriver>

#include <sqlite3.h>

TDemoLoadLite::~TDemoLoadLite()
{
    // Finalizes any cached statements so none outlive this loader.
    Finish();
}

bool TDemoLoadLite::Begin(QString* error)
{
    // Statements prepared on an earlier handle are finalized before FLite is replaced.
    Finish();
    FLite = nullptr;
    // The type name is checked before the cast, so another driver leaves FLite null and Begin
    // fails.
    const QVariant handle = FDb.driver() ? FDb.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        FLite = *static_cast<sqlite3* const*>(handle.constData());
    if (!FLite) {
        *error = QStringLiteral("没有 SQLite 连接句柄。");
        return false;
    }
    // A bigger page cache; no per-row foreign-key checks (the rows are made consistent).
    FOldCache = QVariant();
    FOldForeignKeys = QVariant();
    exec(QStringLiteral("PRAGMA cache_size"), &FOldCache);
    // In SQLite a negative cache_size is a size in KiB, so this asks for 262144 KiB (256 MiB).
    exec(QStringLiteral("PRAGMA cache_size=-262144"));
    exec(QStringLiteral("PRAGMA foreign_keys"), &FOldForeignKeys);
    exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    return true;
}

void TDemoLoadLite::Prepare(TDemoBatch& batch) const
{
    // SQLite stores UTF-8: the texts are encoded here, off the writer's thread.
    for (TDemoRows* rows : batch.Tables())
        for (QVariant& v : rows->Values)
            if (v.typeId() == QMetaType::QString)
                v = static_cast<const QString*>(v.constData())->toUtf8();
}

bool TDemoLoadLite::failed(const TDemoRows& rows, QString* error) const
{
    // Busy codes get the program's busy message with SQLite's own text in brackets. The function
    // always returns false, so callers can return its result directly.
    const QString text = QString::fromUtf8(sqlite3_errmsg(FLite));
    *error = rows.Table + QStringLiteral(": ")
        + (DatabaseBusy::IsBusyCode(sqlite3_errcode(FLite)) ? DatabaseBusy::Message + QStringLiteral("（") + text
                                                                 + QStringLiteral("）")
                                                           : text);
    return false;
}

bool TDemoLoadLite::Write(const TDemoRows& rows, QString* error)
{
    const QStringList& columns = rows.Columns;
    // The statement is cached by table name, so its column list comes from the table's first
    // batch.
    sqlite3_stmt* st = FStatements.value(rows.Table);
    if (!st) {
        // For example, columns a, b, c give "insert into T (a,b,c) values (?,?,?)".
        const QByteArray sql = (QStringLiteral("insert into ") + rows.Table + QStringLiteral(" (")
                                + columns.join(QLatin1Char(',')) + QStringLiteral(") values (")
                                + QStringLiteral("?,").repeated(columns.size() - 1) + QStringLiteral("?)"))
                                   .toUtf8();
        if (sqlite3_prepare_v2(FLite, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            return failed(rows, error);
        FStatements.insert(rows.Table, st);
    }
    const int cols = int(columns.size());
    const int count = int(rows.Values.size());
    // Values is flat and row-major. With 3 columns and 6 values, base takes 0 and then 3.
    for (int base = 0; base < count; base += cols) {
        for (int k = 0; k < cols; ++k) {
            const QVariant& v = rows.Values[base + k];
            int rc;
            if (v.isNull()) {
                rc = sqlite3_bind_null(st, k + 1);
            } else if (v.typeId() == QMetaType::QByteArray) {
                // UTF-8 text that lives in the batch until the row is stepped.
                const QByteArray& text = *static_cast<const QByteArray*>(v.constData());
                // SQLITE_STATIC makes no copy; the bytes stay in the batch until the step below in
                // this same iteration.
                rc = sqlite3_bind_text(st, k + 1, text.constData(), int(text.size()), SQLITE_STATIC);
            } else if (v.typeId() == QMetaType::QString) {
                const QString& text = *static_cast<const QString*>(v.constData());
                // A QString that Prepare did not convert is bound as UTF-16, with its length in
                // bytes, and copied by SQLite.
                rc = sqlite3_bind_text16(st, k + 1, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
            } else if (v.typeId() == QMetaType::Double) {
                rc = sqlite3_bind_double(st, k + 1, v.toDouble());
            } else {
                // Any other type is bound through toLongLong.
                rc = sqlite3_bind_int64(st, k + 1, v.toLongLong());
            }
            if (rc != SQLITE_OK)
                return failed(rows, error);
        }
        const int rc = sqlite3_step(st);
        // The statement is reset right after each step, so it is ready for the next row and for
        // the next batch.
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            return failed(rows, error);
    }
    return true;
}

void TDemoLoadLite::Finish()
{
    for (sqlite3_stmt* st : std::as_const(FStatements))
        sqlite3_finalize(st);
    FStatements.clear();
}

QString TDemoLoadLite::SecondaryIndexesSql() const
{
    return QStringLiteral("select name, sql from sqlite_master where type='index' and sql is not null "
                          "and lower(tbl_name) in ('cm','t_familymember','gm','follow') "
                          "and upper(sql) not like 'CREATE UNIQUE%' order by name");
}

void TDemoLoadLite::BeforeIndexBuild()
{
    exec(QStringLiteral("PRAGMA threads=2"));  // SQLite may sort with a helper thread
}

void TDemoLoadLite::AfterIndexBuild()
{
    exec(QStringLiteral("PRAGMA threads=0"));
}

void TDemoLoadLite::End()
{
    if (FOldForeignKeys.isValid())
        exec(QStringLiteral("PRAGMA foreign_keys=%1").arg(FOldForeignKeys.toInt()));
    if (FOldCache.isValid())
        exec(QStringLiteral("PRAGMA cache_size=%1").arg(FOldCache.toLongLong()));
}

void TDemoLoadLite::Analyze()
{
    // Sampled statistics: a full ANALYZE would read every index of a large load.
    exec(QStringLiteral("PRAGMA analysis_limit=1000"));
    exec(QStringLiteral("ANALYZE"));
    // Zero removes the limit again for later ANALYZE runs on this connection.
    exec(QStringLiteral("PRAGMA analysis_limit=0"));
}
