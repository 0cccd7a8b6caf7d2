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

protected:
    bool ReadCatalogueRows(QSqlQuery& q, const TCatalogueScope& scope, QList<TCreateTableInfo>& tables,
                           QString* error) const override;
};
