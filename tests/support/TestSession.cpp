/*
 * Builds a test session the way the program has it after login. Connect opens an installed
 * database on the given engine and can add demo customers. LogIn reloads the schema and settings,
 * builds the table list, and logs the user in. Failures return false and leave their message in
 * Error.
 */
#include "TestSession.h"

#include "TestDb.h"
#include "admin/DemoGenerator.h"
#include "core/Login.h"

#include <QSqlError>
#include <QSqlQuery>

namespace TestDb {

bool TSession::Connect(const QString& engine, int customers)
{
    if (!Data.Connect(InstalledDatabase(engine)))
        return fail(Data.LastError());
    // A customer count of zero or below installs no demo data.
    if (customers > 0) {
        TDemoOptions options;
        options.Customers = customers;
        TDemoGenerator demo(Data.adocMain(), Data.FileMode());
        if (!demo.Generate(options))
            return fail(demo.LastError());
    }
    return true;
}

bool TSession::LogIn(const QString& name, const QString& password)
{
    Data.ReloadSchema();
    Data.LoadSettings();
    // Upkeep must outlive this call, so the session owns it.
    Upkeep = std::make_unique<TSchemaUpkeep>(&Data);
    if (!Upkeep->BuildTableList(&Error))
        return false;
    TLoginService login(&Data);
    // Clearing the callback keeps login from running that patch step.
    login.RunLittlePatch = nullptr;
    QString message;
    if (!login.Login(name, password, &message))
        return fail(message);
    return true;
}

bool TSession::Exec(const QString& sql)
{
    QSqlQuery q(Data.adocMain());
    if (q.exec(sql))
        return true;
    return fail(q.lastError().text());
}

bool TSession::fail(const QString& error)
{
    Error = error;
    return false;
}

}  // namespace TestDb
