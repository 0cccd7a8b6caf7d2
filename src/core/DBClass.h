#pragma once
#include "ConnectionParams.h"

#include <QDate>
#include <QList>
#include <QVariant>
#include <functional>
#include <memory>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QSqlQuery;
class TDataSet;
class TDatabaseBackup;

enum class TDataType { dtString, dtMemo, dtInteger, dtNumeric, dtDateTime, dtBoolean, dtAutoInc };

struct TCreateIndexInfo {
    QString TableName;
    QString IndexName;
    QStringList Columns;
    bool PrimaryKey = false;
};

struct TCreateForeignInfo {
    QString KeyName;
    QString ReferencedTable;
    QString ReferencingTable;
    QStringList ReferencedColumns;
    QStringList ReferencingColumns;
};

struct TCreateTableInfo {
    QString TableName;
    QStringList ColumnNames;
    QList<TDataType> ColumnKinds;
    QList<int> MaxLengths;  // 0 when the column has none
    QList<bool> NotNulls;
    QList<TCreateIndexInfo> Indexes;
    QList<TCreateForeignInfo> ForeignKeys;
};

// Which relations ReadCatalogue reads.
struct TCatalogueScope {
    QStringList Tables;  // only these (any case); every one when empty
    bool Views = false;  // views too (their columns; they have no keys)
};

// One batch of a script as CutBatches cuts it.
struct TScriptBatch {
    QString Text;
    int EndLine = 0;  // 1-based: the separator line that ends it, or the last line
};

// How CutBatches cuts a script into batches at separator lines.
struct TScriptCut {
    bool TrimmedSeparator = true;  // blanks around the separator word allowed
    bool StripLineComments = false;  // "--" to the end of every line is dropped
    bool KeepTail = true;          // the text after the last separator is a batch too
    bool DropBlank = false;        // batches of only blanks (and "--" comments) are left out
    QString LineEnd = QStringLiteral("\r\n");  // put between the lines of a batch
    bool EndLastLine = true;       // ... and after its last line
    bool TrimBatch = false;        // batch text trimmed
};

// The SQL dialect of the business database. Every SQL fragment that differs between
// SQLite and PostgreSQL comes from here: TDBClass gives the standard (server) form,
// each engine overrides what it does otherwise. The dialect also owns a connection of
// its own (opened lazily on first use) for scripts and schema reading.
class TDBClass {
public:
    explicit TDBClass(const TConnectionParams& params);
    virtual ~TDBClass();
    TDBClass(const TDBClass&) = delete;
    TDBClass& operator=(const TDBClass&) = delete;

    // Creates the dialect of `params` (TSQLiteClass or TPgSQLClass).
    static TDBClass* Create(const TConnectionParams& params);
    // The dialect of an open connection (by its driver); its own connection is not used.
    static std::unique_ptr<TDBClass> ForConnection(const QSqlDatabase& db);

    bool IsFileMode() const { return FParams.FileMode; }
    const TConnectionParams& Params() const { return FParams; }
    // The connection text given at creation: the file path, or the conninfo.
    QString GetConnectionString() const;

    // --- schema script part ---
    virtual QString TypeName(TDataType dataType) const;  // "VARCHAR(?)": the caller puts in the length
    virtual QString BatchSeparator() const { return QStringLiteral("GO"); }
    virtual int MaxVarcharLength() const;
    virtual QString IndexSql(const TCreateIndexInfo& info) const;
    // A name as DDL of this engine writes it, in double quotes.
    virtual QString QuoteName(const QString& name) const;

    // --- catalogue ---
    // The one catalogue reader: tables (and views) with their columns (kind, length,
    // not-null), the primary key and the other indexes (named "PK_"/"IX_" + table +
    // number) and the foreign keys, read through `db`. False with `error` set (and a
    // log line) when the catalogue cannot be read.
    bool ReadCatalogue(const QSqlDatabase& db, const TCatalogueScope& scope, QList<TCreateTableInfo>* tables,
                       QString* error) const;
    // Fills Tables with every table, read through the own connection; false with LastError.
    bool ReadSchema();
    QList<TCreateTableInfo> Tables;

    // --- expressions ---
    virtual QString NowExpr() const;
    virtual QString IsNullExpr(const QString& value, const QString& replacement) const;
    virtual QString IfExpr(const QString& condition, const QString& thenValue, const QString& elseValue) const;
    virtual QString SubstringFunc() const;  // arguments: text, start (1-based), length
    virtual QString DateLiteral(const QString& dateText) const;
    virtual QString DatePartCode(const QString& letter) const;
    // Adds number units of the part named by `letter` (d, h, m, n, s, y) to a date expression.
    virtual QString DateAddExpr(const QString& letter, const QString& number, const QString& dateExpr) const;
    // Whole units (d, m, y) from a to b.
    virtual QString DateDiffExpr(const QString& letter, const QString& a, const QString& b) const;

    virtual QString LimitClause(int rows) const;  // " LIMIT n"
    // --- locking ---
    // The statement that begins a transaction which will write, taking the write lock
    // at once; empty: the driver's usual begin (the server locks rows as it writes).
    virtual QString BeginWriteSql() const { return QString(); }
    // Appended to a SELECT of the rows of `alias` that a recount is about to rewrite,
    // so no other writer changes them meanwhile; empty where the write transaction
    // already serialises every writer.
    virtual QString RowLockClause(const QString& alias) const
    {
        return QStringLiteral(" for no key update of ") + alias;
    }
    virtual QString ConcatExpr(const QStringList& parts) const;  // a || b || c
    virtual QString LengthExpr(const QString& text) const;  // characters
    virtual QString LeftExpr(const QString& text, const QString& count) const;
    virtual QString SpaceExpr(const QString& count) const;  // count blanks (indentation)
    QString YearExpr(const QString& dateExpr) const;   // integer
    QString MonthExpr(const QString& dateExpr) const;  // integer
    QString DayExpr(const QString& dateExpr) const;    // integer
    virtual QString YearMonthExpr(const QString& dateExpr) const;  // text "yyyy-MM"
    virtual QString DateOnlyExpr(const QString& dateExpr) const;   // text "yyyy-MM-dd"
    virtual QString QuoteAlias(const QString& alias) const;  // "alias"
    virtual QString BoolLiteral(bool value) const;
    virtual QString IdentityColumn() const;  // type text of an identity primary-key column
    // Position (1-based, 0 when absent) of needle in haystack, like charindex(needle, haystack).
    virtual QString PositionExpr(const QString& needle, const QString& haystack) const;
    virtual QString CastToText(const QString& expr) const;
    virtual QString CaseInsensitiveLike() const;  // "LIKE" / "ILIKE"
    // An ORDER BY item on `expr` in which NULL sorts below every value (first when
    // ascending, last when descending), as on the file engine.
    virtual QString OrderNullsLow(const QString& expr, bool descending) const;

    // --- scripts ---
    // The one script splitter: cuts `script` at lines holding only `separator` (any
    // case), as `how` says. Lines end at CR LF, LF or CR; a break at the very end
    // starts no further line.
    static QList<TScriptBatch> CutBatches(const QString& script, const QString& separator, const TScriptCut& how = {});
    // Cuts a script into batches at separator lines (trimmed, any case).
    QStringList SplitScript(const QString& script) const;
    // Runs a script batch by batch on `dataset` (or the dialect's own connection when
    // none is given), as statements when `execute` is true, else as queries. Failures
    // are collected in LastError ("Line" n ": " CRLF batch CRLF error CRLF); true when
    // every batch succeeded.
    bool ExecScript(const QString& script, TDataSet* dataset = nullptr, bool execute = true);
    QString LastError;
    // The statements of one batch, in the order ExecScript runs them: the batch cut at
    // the semicolons that end statements, each statement trimmed and without its
    // semicolon. Blank batches (only white space and comments) give no statement.
    virtual QStringList BatchStatements(const QString& batch) const;
    // True where the server takes a whole batch of statements at once and hands back one
    // result per statement (PostgreSQL); false where a batch runs statement by statement,
    // cut by BatchStatements (SQLite).
    virtual bool RunsBatchWhole() const { return true; }
    // An ordinary statement (one TDataSet opens or executes) as it is to run on `db`;
    // false with the reason when it may not run. Here the text runs as it is: the
    // driver itself refuses a text of more than one statement.
    virtual bool CheckOrdinaryStatement(const QSqlDatabase& db, QString* sql, bool hasParams, QString* error) const
    {
        Q_UNUSED(db) Q_UNUSED(sql) Q_UNUSED(hasParams) Q_UNUSED(error)
        return true;
    }

    // The dialect's own connection, opened on first use.
    QSqlDatabase Connection();

    // --- maintenance and schema upkeep ---
    // SELECT giving one column: the names of every table and view of the database.
    virtual QString RelationNamesSql() const;
    // CREATE TABLE IF NOT EXISTS of the table recording the applied schema steps.
    QString VersionTableSql() const;
    // After rows were written with explicit identity values: every identity column goes
    // on after the largest value of its table. False with `error` set.
    virtual bool ResetIdentities(const QSqlDatabase& db, QString* error) const;
    // INSERT of `rowsSql` ("(?, ?), (?, ?)") into table(columns) that skips the rows
    // whose key (`keyColumns`) is there already.
    virtual QString InsertSkippingKnownSql(const QString& table, const QString& columns, const QString& rowsSql,
                                           const QString& keyColumns) const;
    // The value bound for a date column.
    virtual QVariant DateValue(const QDate& date) const;
    // Statements that give a varchar column a new (larger) length.
    virtual QStringList WidenVarcharSql(const QString& table, const QString& column, int length) const;
    // The statement that makes an integer column 64 bits wide when it is narrower
    // (read through `db`); empty when nothing is to be done.
    virtual QString WidenToBigintSql(const QSqlDatabase& db, const QString& table, const QString& column) const;
    // Adds the foreign key `key` (ON DELETE and ON UPDATE CASCADE) to its referencing
    // table, in one transaction; the table keeps its rows, indexes and numbering.
    // False with `error` set; the table is then as it was.
    virtual bool AddForeignKey(const QSqlDatabase& db, const TCreateForeignInfo& key, QString* error) const;
    // Whether the connected role may alter `table` (columns, keys): on the server its
    // owner or a member of the owner's role; a file database always. True also when it
    // cannot be told (a missing table, a failed look-up): the statement then says.
    virtual bool MayAlterTable(const QSqlDatabase& db, const QString& table) const;
    // Whether the connected role may insert into and update `table` (same defaults).
    virtual bool MayWriteTable(const QSqlDatabase& db, const QString& table) const;
    // The statement that gives back unused space and refreshes the planner's statistics.
    virtual QString CompactSql() const;
    // The resource folder of this engine's versioned schema steps.
    virtual QString SchemaStepsFolder() const;
    // Read-only statements that find damage in the database's own storage: each row they
    // give is one problem (kind, what, detail as texts). The server: invalid indexes and
    // foreign keys not validated; SQLite: the integrity check and the foreign key check.
    virtual QStringList StorageCheckSql() const;
    // Copies the database (reached by `db`, or by the connection parameters) to `file`
    // with the tool of `backup` for this engine; false with backup.LastError().
    virtual bool Backup(TDatabaseBackup& backup, const QSqlDatabase& db, const QString& file) const;


    // --- posts of a dataset (TDataSetWriter) ---
    // True when an INSERT on db gives the new identity back through "RETURNING column"
    // (PostgreSQL); false when the driver's last insert id gives it (SQLite).
    static bool InsertReturnsIdentity(const QSqlDatabase& db);

protected:
    // The text of a date the program writes ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss"; also
    // one-digit month and day, "/" or "." between the date parts, a "T" before the time,
    // a time without seconds or with a fraction) in the stored form "yyyy-MM-dd" or
    // "yyyy-MM-dd HH:mm:ss"; empty when the text is no valid date.
    static QString CanonicalDateText(const QString& text);
    // The date part letter (d, h, m, n, s, y in any case, "." milliseconds) or unit word
    // (day, hour, month, minute, second, year, millisecond) as a unit word; anything
    // else is "day".
    static QString DateUnit(const QString& letter);
    // Cuts a batch at the semicolons outside quotes, quoted names and comments.
    // SQLite syntax: [names] and `names`; inside CREATE TRIGGER only the semicolon
    // after END ends the statement (the rule of sqlite3_complete). Server syntax
    // (PostgreSQL): E'…' strings with backslash escapes, $tag$…$tag$ bodies, nested
    // block comments; inside BEGIN ATOMIC only the semicolon after END ends it.
    static QStringList CutStatements(const QString& batch, bool serverSyntax);

    // Pieces the date expressions are built from.
    // The integer value of a date part ("YEAR", "MONTH", "DAY", "HOUR", "MINUTE").
    virtual QString DatePartInt(const QString& field, const QString& dateExpr) const;
    // Whole calendar days from a to b (the times of day do not count).
    virtual QString DayDiffExpr(const QString& a, const QString& b) const;
    // Whole seconds from a to b.
    virtual QString SecondDiffExpr(const QString& a, const QString& b) const;

    // The engine's part of ReadCatalogue: its catalogue queries, run on `q` (a query of
    // the connection read), fill `tables`.
    virtual bool ReadCatalogueRows(QSqlQuery& q, const TCatalogueScope& scope, QList<TCreateTableInfo>& tables,
                                   QString* error) const = 0;
    // Helpers of ReadCatalogueRows.
    // The WHERE part that limits the relations to `scope` on the name column `nameColumn`.
    static QString ScopeNameFilter(const TCatalogueScope& scope, const QString& nameColumn);
    // The index or foreign key a catalogue row belongs to: the last one of `t` when the
    // row's `key` is the last row's, else a new one appended.
    static TCreateIndexInfo& IndexOfRow(TCreateTableInfo& t, const QString& key, QString* lastKey);
    static TCreateForeignInfo& ForeignKeyOfRow(TCreateTableInfo& t, const QString& key, const QString& referenced,
                                               QString* lastKey);
    // Runs the catalogue query `sql` on `q` and hands every row to `row` with the index
    // in `tables` of the table its first column names (any case); rows of other
    // tables are passed over. False (logged, `error` set) when the query fails.
    bool ForEachCatalogueRow(QSqlQuery& q, const QString& sql, const QList<TCreateTableInfo>& tables,
                             const std::function<void(int table)>& row, QString* error) const;
    // Logs a failed catalogue query and sets `error`; false.
    bool CatalogueFailed(const QString& error, const QString& sql, QString* out) const;

    // Runs one batch on `dataset` or the own connection; false with `error` set.
    bool execBatch(const QString& batch, TDataSet* dataset, bool execute, QString* error);

    TConnectionParams FParams;
    QString FConnectionName;
    QString FConnectionError;  // why the own connection could not be opened
};
