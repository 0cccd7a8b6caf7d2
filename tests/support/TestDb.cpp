/*
 * Hands out databases for tests on SQLite and, when NORVALE_TEST_PG is set, PostgreSQL. SQLite
 * databases are files in one temporary folder for the whole process. PostgreSQL ones are created
 * over a reused admin connection and recorded in a static cleaner that drops them when the process
 * ends. InstalledDatabase installs the schema once per engine into a template, then copies that
 * template for each call. Every name comes from uniqueName, so databases of parallel test
 * processes do not clash.
 */
#include "TestDb.h"

#include "core/DBClass.h"
#include "core/SchemaInstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

namespace TestDb {

namespace {

QTemporaryDir& tempDir()
{
    // A function-local static: created on first use and, with QTemporaryDir's default
    // auto-removal, deleted with its contents at process exit.
    static QTemporaryDir dir;
    return dir;
}

QString pgAdminConnInfo()
{
    return qEnvironmentVariable("NORVALE_TEST_PG");
}

// Drops the PostgreSQL databases made by this process when it ends.
struct PgCleaner {
    QStringList Databases;
    // Runs during static destruction. The inner scope lets the QSqlDatabase handle go before
    // removeDatabase, which Qt wants when no handle still uses the connection.
    ~PgCleaner()
    {
        if (Databases.isEmpty() || pgAdminConnInfo().isEmpty())
            return;
        const QString name = QStringLiteral("testdb_cleanup");
        {
            QString error;
            QSqlDatabase db = OpenConnection(TConnectionParams::Postgres(pgAdminConnInfo()), name, &error);
            if (db.isOpen()) {
                QSqlQuery q(db);
                for (const QString& d : Databases)
                    q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(d));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

PgCleaner& pgCleaner()
{
    static PgCleaner c;
    return c;
}

QString uniqueName()
{
    static int counter = 0;
    // For example, pid 4242 gives "nvt_4242_1", then "nvt_4242_2": lowercase letters, digits and
    // underscores, usable both unquoted as a PostgreSQL name and as a file name.
    return QStringLiteral("nvt_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

bool pgAdminExec(const QString& sql, QString* error)
{
    const QString name = QStringLiteral("testdb_admin");
    bool ok = false;
    {
        // The admin connection is kept under a fixed name and reused across calls; it is opened
        // only when missing or closed.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!db.isValid() || !db.isOpen())
            db = OpenConnection(TConnectionParams::Postgres(pgAdminConnInfo()), name, error);
        if (db.isOpen()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            // A failed connection leaves *error as OpenConnection set it; a failed statement
            // overwrites it with the query's error.
            if (!ok && error)
                *error = q.lastError().text();
        }
    }
    return ok;
}

QString pgConnInfoFor(const QString& dbname)
{
    // The dbname is appended last; InstalledDatabase reads it back as the text after the last
    // "dbname=".
    return pgAdminConnInfo() + QStringLiteral(" dbname=") + dbname;
}

}  // namespace

QStringList Engines()
{
    QStringList e{QStringLiteral("sqlite")};
    if (!pgAdminConnInfo().isEmpty())
        e << QStringLiteral("postgres");
    return e;
}

void AddEngineRows()
{
    QTest::addColumn<QString>("engine");
    for (const QString& e : Engines())
        QTest::newRow(qPrintable(e)) << e;
}

QString CurrentEngine()
{
    // Valid only inside a test function whose data function called AddEngineRows.
    QFETCH(QString, engine);
    return engine;
}

QString TempDir()
{
    return tempDir().path();
}

QString IsolateHome()
{
    const QString dir = TempDir() + QStringLiteral("/home-") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(dir);
    qputenv("NORVALE_HOME", dir.toUtf8());
    return dir;
}

TConnectionParams FreshDatabase(const QString& engine)
{
    if (engine == QLatin1String("postgres")) {
        const QString name = uniqueName();
        QString error;
        // A failure only warns: the name is still recorded and returned, so the test fails when it
        // connects.
        if (!pgAdminExec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(name), &error))
            qWarning("cannot create database %s: %s", qPrintable(name), qPrintable(error));
        pgCleaner().Databases << name;
        return TConnectionParams::Postgres(pgConnInfoFor(name));
    }
    return TConnectionParams::SQLite(TempDir() + QLatin1Char('/') + uniqueName() + QStringLiteral(".db"));
}

TConnectionParams InstalledDatabase(const QString& engine)
{
    // One template per engine, built on the first call and reused by every later one.
    static QHash<QString, TConnectionParams> templates;
    if (!templates.contains(engine)) {
        TConnectionParams tpl = FreshDatabase(engine);
        const QString name = uniqueName();
        {
            QString error;
            QSqlDatabase db = OpenConnection(tpl, name, &error, true);
            std::unique_ptr<TDBClass> dialect(TDBClass::Create(tpl));
            TInstallOptions options;
            options.AdminPassword = QStringLiteral("secret");
            options.WithCalendar = false;
            if (!db.isOpen() || !TSchemaInstaller::Install(db, dialect.get(), options, &error))
                qWarning("cannot install the test template (%s): %s", qPrintable(engine), qPrintable(error));
            // The template connection is closed and removed before any copy, because PostgreSQL
            // refuses to copy a template database that has other sessions open.
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        templates.insert(engine, tpl);
    }
    const TConnectionParams tpl = templates.value(engine);
    if (engine == QLatin1String("postgres")) {
        // For example, "host=/tmp dbname=nvt_4242_1" gives "nvt_4242_1".
        const QString tplName = tpl.ConnInfo.section(QStringLiteral("dbname="), -1).trimmed();
        const QString name = uniqueName();
        QString error;
        if (!pgAdminExec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, tplName), &error))
            qWarning("cannot copy the test template: %s", qPrintable(error));
        pgCleaner().Databases << name;
        return TConnectionParams::Postgres(pgConnInfoFor(name));
    }
    const QString file = TempDir() + QLatin1Char('/') + uniqueName() + QStringLiteral(".db");
    // Each SQLite copy is a separate file in the process's temporary folder.
    QFile::copy(tpl.File, file);
    return TConnectionParams::SQLite(file);
}

QSqlDatabase Connect(const TConnectionParams& params)
{
    QString error;
    // A new connection name on every call, so test connections never share one.
    QSqlDatabase db = OpenConnection(params, uniqueName(), &error, true);
    if (!db.isOpen())
        qWarning("cannot open test database: %s", qPrintable(error));
    return db;
}

QStringList PairRows(const TConnectionParams& params, const QString& sql)
{
    QSqlDatabase db = Connect(params);
    QSqlQuery q(db);
    QStringList out;
    // A failed statement only warns, and the list comes back empty.
    if (!q.exec(sql))
        qWarning("%s", qPrintable(q.lastError().text()));
    while (q.next())
        out << q.value(0).toString() + "|" + q.value(1).toString();
    return out;
}

}  // namespace TestDb
