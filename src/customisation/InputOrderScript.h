#pragma once
#include <QString>
#include <QStringList>

class TDataSet;
class TDBClass;
class TQData;

// The update script "inputorder.sql" that brings another database to the metadata of
// an edited export, and the runner that applies it.
//
// The script is written for one engine ("sqlite" or "postgres") and holds one batch
// (ended by "GO"), so it runs as one transaction wherever it is run:
//   1. for each dictionary row whose field name begins with its table name +
//      "_NEW_COLUMN_" (any case): the column, added only when it is missing,
//        ALTER TABLE t ADD COLUMN IF NOT EXISTS "f" type   (names quoted: notnull is a key word)
//      (type from the field's data type: date/datetime → date-time, numeric →
//      NUMERIC(18,2), int → INTEGER, check → the flag type, memo → VARCHAR(200),
//      others VARCHAR(50)); likewise each column of the exported metadata tables;
//   2. every TableInfo row, then every Dictionary row, as
//        INSERT INTO t (columns) VALUES (values) ON CONFLICT (key) DO UPDATE SET …
//      keyed by TableName (TableInfo) and TableName + FieldName (Dictionary): a row is
//      updated where the target has it and inserted otherwise; rows of the target that
//      the export lacks stay. The identity column "id" is left to the target. NULL is
//      written NULL, a flag 1/0, a number as its text, anything else through
//      SqlText::Quoted.
// PostgreSQL understands "ADD COLUMN IF NOT EXISTS" itself, so there the script also
// runs in the SQL console (`norvale-cli sql --file inputorder.sql`). SQLite has no such
// clause: ApplyScript (`norvale-cli layout apply`) reads that statement, looks the
// column up and runs the plain ALTER TABLE only when it is missing. Anywhere else
// SQLite refuses the statement as a syntax error, so the batch fails as a whole and
// nothing is changed.
namespace InputOrderScript {

inline constexpr const char* FileName = "inputorder.sql";

// The dialect of an engine name ("sqlite", "postgres"/"postgresql"/"pg"); null for others.
TDBClass* CreateDialect(const QString& engine);

// The script for `dialect`. Rows of a metadata table that cannot be written (a column
// name that is no plain name, a missing key column) leave that table out: *error then
// says "CreateTableDataSQL: " + table + " " + reason (also logged); the rest is written.
QString Build(TDataSet* tableInfo, TDataSet* dictionary, const TDBClass& dialect, QString* error);

// Column type of a Dictionary data type in generated scripts.
QString ColumnType(const TDBClass& dialect, const QString& dataType);

// Runs a script (batches at "GO" lines) on the connected database in one transaction,
// with guarded column additions as above. False with the error (logged); nothing then
// changed. The schema facts of the data module are read again afterwards.
bool ApplyScript(TQData* data, const QString& script, QString* error);

}  // namespace InputOrderScript
