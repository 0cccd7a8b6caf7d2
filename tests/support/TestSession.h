#pragma once
#include "core/QData.h"
#include "core/SchemaUpkeep.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace TestDb {

// A session as the program has it after the login dialog: an installed database on
// `engine` (with `customers` demo customers when above 0), the settings and the table
// list read, and the manager logged in.
struct TSession {
    TQData Data;
    std::unique_ptr<TSchemaUpkeep> Upkeep;
    QString Error;

    bool Open(const QString& engine, int customers = 0) { return Connect(engine, customers) && LogIn(); }
    // The two halves of Open, for a fixture that adds rows (or its own user) between them.
    bool Connect(const QString& engine, int customers = 0);
    bool LogIn(const QString& name = QStringLiteral("manager"), const QString& password = QStringLiteral("secret"));
    QVariant Scalar(const QString& sql) { return Data.OpenScalar(sql); }
    bool Exec(const QString& sql);  // outside the data module; Error on failure

private:
    bool fail(const QString& error);
};

}  // namespace TestDb
