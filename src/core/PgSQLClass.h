#pragma once
#include "DBClass.h"

// The dialect of a PostgreSQL business database (server mode). Dates are
// timestamp/date columns; names are lower case (unquoted DDL folds them). The server
// speaks the standard form of TDBClass; only what it does otherwise is here.
class TPgSQLClass : public TDBClass {
public:
    explicit TPgSQLClass(const TConnectionParams& params);

    QString QuoteName(const QString& name) const override;
    QString CaseInsensitiveLike() const override;

    // --- ordinary statements (TDataSet) ---
    // The simple query protocol runs every statement of a text, so a ";" in text built
    // from a user's input could start a second one. An ordinary statement is therefore
    // first parsed by the server through the extended protocol (Parse of the unnamed
    // prepared statement, as PQprepare sends it), which takes exactly one statement;
    // only then is the same text run. True when the server took `sql` as one
    // statement; false with the server's error (or why it could not be asked).
    // Scripts that are several statements on purpose (schema steps, the sql command)
    // do not come here.
    // True when libpq reports the connection of `db` broken (the server closed it; known
    // after a statement failed on it). Nothing is sent.
    static bool ConnectionBroken(const QSqlDatabase& db);
    // Waits for the server of `connInfo` to answer a connect without blocking: asks
    // `keepWaiting` about every 50 ms (false stops the wait) and gives up after the
    // conninfo's connect_timeout (DefaultConnectTimeout when it names none). True when
    // the server answered (whether it let us in or not: the real connect tells); false
    // with `error` when it did not answer in time, could not be reached or the wait was
    // stopped. The probe connection is closed again.
    static bool WaitForServer(const QString& connInfo, const std::function<bool()>& keepWaiting, QString* error);
    static bool ParsesAsOneStatement(const QSqlDatabase& db, const QString& sql, QString* error);
    // The text with its "?" and ":name" placeholders numbered $1, $2 … in order, as
    // the driver numbers them when it prepares a statement; quoted text stays as it is.
    // Given to the driver in this form, the driver changes nothing more in it, so the
    // text that ParsesAsOneStatement checked is the text that runs.
    static QString NumberedPlaceholders(const QString& sql);
    // Both of the above: the placeholders numbered, then the parse check.
    bool CheckOrdinaryStatement(const QSqlDatabase& db, QString* sql, bool hasParams, QString* error) const override;

protected:
    bool ReadCatalogueRows(QSqlQuery& q, const TCatalogueScope& scope, QList<TCreateTableInfo>& tables,
                           QString* error) const override;
};
