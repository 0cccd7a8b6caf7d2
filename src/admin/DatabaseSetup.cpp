/*
 * Creates or completes a database on a connection, and probes SQLite files without writing to
 * them. Create opens its own uniquely named connection and reads through TSchemaInstaller what the
 * database already holds. Only then does it refuse, stop, or call install, which runs the schema
 * installer and, when the customer table is empty, the demo generator, with one progress range
 * shared by both. The short Create overload fills a TRequest and calls it. ProbeFile opens a file
 * read-only and reports the version in the same numbering as TOutcome::FoundVersion.
 */
#include "DatabaseSetup.h"

#include "admin/DemoGenerator.h"
#include "core/ConnectionInfo.h"
#include "core/DatabaseBusy.h"
#include "core/DBClass.h"
#include "core/Log.h"
#include "core/SchemaInstaller.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <memory>

namespace DatabaseSetup {

namespace {

// The schema, then the demo data when asked and the database has no customers yet.
bool install(QSqlDatabase db, const TConnectionParams& params, const TRequest& request, QString* message)
{
    // share splits the 0–100 progress range. With the default 50, schema step 80% is reported as
    // 80*50/100 = 40, and demo step 60% as 50 + 60*50/100 = 80. Integer division rounds down.
    const int share = request.SchemaShare;
    std::unique_ptr<TDBClass> dialect(TDBClass::Create(params));
    TInstallOptions options;
    options.AdminPassword = request.AdminPassword;
    options.WithCalendar = true;
    options.Progress = [&](const QString& step, int percent) {
        if (request.Progress)
            request.Progress(step, percent * share / 100);
    };
    if (!TSchemaInstaller::Install(db, dialect.get(), options, message))
        return false;
    if (request.DemoCustomers <= 0)
        return true;
    QSqlQuery q(db);
    // A failed count query also leaves empty false, so the set-up then succeeds without demo data,
    // just as when customers already exist.
    const bool empty = q.exec(QStringLiteral("select count(*) from cm")) && q.next() && q.value(0).toLongLong() == 0;
    if (!empty)
        return true;
    TDemoGenerator generator(db, params.FileMode);
    TDemoOptions demo;
    demo.Customers = request.DemoCustomers;
    demo.Progress = [&](int percent) {
        if (request.Progress)
            request.Progress(QStringLiteral("正在生成演示数据"), share + percent * (100 - share) / 100);
    };
    if (generator.Generate(demo))
        return true;
    *message = generator.LastError();
    return false;
}

}  // namespace

TOutcome Create(const TConnectionParams& params, const TRequest& request)
{
    TOutcome outcome;
    // A fresh name on each call keeps simultaneous set-ups from sharing or replacing one
    // QSqlDatabase connection.
    const QString name = QStringLiteral("setup_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The inner block destroys db before removeDatabase below, because Qt expects no handle to
        // a connection to remain when it is removed.
        QSqlDatabase db = OpenConnection(params, name, &outcome.Message, true);
        if (db.isOpen()) {
            QSqlError unreadable;
            outcome.FoundVersion = TSchemaInstaller::InstalledVersion(db, &unreadable);
            // Read before any branch, so the outcome reports an interrupted set-up even when the
            // request is refused.
            outcome.Completed = TSchemaInstaller::IsIncomplete(db);
            // Unreadable (-2) is tested first because it is also below zero and would otherwise be
            // reported as a foreign database.
            if (outcome.FoundVersion == TSchemaInstaller::Unreadable)
                outcome.Message = ConnectionInfo::OpenFailure(db, QStringLiteral("无法读取数据库中的数据表"), unreadable);
            else if (outcome.FoundVersion < 0)
                outcome.Message = QStringLiteral("这不是星岚数据库，未作任何修改：%1").arg(params.Describe());
            else if (request.NewOnly && outcome.FoundVersion > 0 && !outcome.Completed)
                outcome.Message = QStringLiteral("已经是星岚数据库（版本 %1），没有改动。").arg(outcome.FoundVersion);
            else
                outcome.Ok = install(db, params, request, &outcome.Message);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // A NewOnly refusal and a failed open are logged too, since both leave Ok false.
    if (!outcome.Ok)
        WriteLog(QStringLiteral("DatabaseSetup.Create: ") + outcome.Message);
    return outcome;
}

bool Create(const TConnectionParams& params, const QString& adminPassword, qint64 demoCustomers,
            const TProgress& progress, QString* error)
{
    TRequest request;
    request.AdminPassword = adminPassword;
    request.DemoCustomers = demoCustomers;
    request.Progress = progress;
    // Runs with NewOnly off and the default SchemaShare of 50; error may be null.
    const TOutcome outcome = Create(params, request);
    if (!outcome.Ok && error)
        *error = outcome.Message;
    return outcome.Ok;
}

int ProbeFile(const QString& file, QString* error, bool* incomplete)
{
    if (incomplete)
        *incomplete = false;
    const QString name = QStringLiteral("setup_probe_") + QUuid::createUuid().toString(QUuid::Id128);
    // Stays -2, the value of TSchemaInstaller::Unreadable, unless the schema_version query below
    // succeeds.
    int version = -2;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        probe.setDatabaseName(file);
        // A read-only open means probing never creates or changes the file. The busy timeout makes
        // the probe wait for a lock held by a writer instead of failing at once.
        probe.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(DatabaseBusy::WaitMs));
        if (probe.open()) {
            QSqlQuery q(probe);
            // SQLite opens lazily, so this first query is what reads the file and fails for one
            // that is not a database.
            if (q.exec(QStringLiteral("PRAGMA schema_version")) && q.next()) {
                QSqlError unreadable;
                version = TSchemaInstaller::InstalledVersion(probe, &unreadable);
                if (version == TSchemaInstaller::Unreadable && error)
                    *error = DatabaseBusy::Text(unreadable);
                // Set only when the file could be read; otherwise it keeps the false assigned at
                // the top.
                if (incomplete)
                    *incomplete = TSchemaInstaller::IsIncomplete(probe);
            } else if (error) {
                *error = DatabaseBusy::Text(q.lastError());
            }
        } else if (error) {
            *error = DatabaseBusy::Text(probe.lastError());
        }
        probe.close();
    }
    QSqlDatabase::removeDatabase(name);
    return version;
}

}  // namespace DatabaseSetup
