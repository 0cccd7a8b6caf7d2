#pragma once
#include "core/ConnectionParams.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Databases for tests on both engines. "sqlite" is always there; "postgres" is there
// when NORVALE_TEST_PG holds the conninfo of a throwaway server whose user may create
// databases (the test command starts one). Every database made here is new and empty
// or freshly installed, and is removed when the test process ends.
namespace TestDb {

QStringList Engines();
// Adds the column "engine" and one row per engine ("sqlite", "postgres").
void AddEngineRows();
// In a data-driven test: QFETCH of the column "engine".
QString CurrentEngine();

// A new empty database.
TConnectionParams FreshDatabase(const QString& engine);
// A new database with the schema and seed installed (no calendar rows; user "manager"
// with password "secret"). Made from a per-process template, so it is cheap.
TConnectionParams InstalledDatabase(const QString& engine);
// Opens a connection with a unique name; QFAIL-friendly: check isOpen().
QSqlDatabase Connect(const TConnectionParams& params);
// The first two columns of every row of `sql`, as "first|second".
QStringList PairRows(const TConnectionParams& params, const QString& sql);

// A temporary folder for the whole test process (NORVALE_HOME points to it).
QString TempDir();
// Points NORVALE_HOME at a fresh folder (logs, INI) and returns it.
QString IsolateHome();

}  // namespace TestDb
