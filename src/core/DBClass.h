#pragma once
#include "ConnectionParams.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TDataSet;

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

// The SQL dialect of the business database. Every SQL fragment that differs between
// SQLite and PostgreSQL comes from here. The dialect also owns a connection of its
// own (opened lazily on first use) for scripts and schema reading.
class TDBClass {
public:
    explicit TDBClass(const TConnectionParams& params);
    virtual ~TDBClass();
    TDBClass(const TDBClass&) = delete;
    TDBClass& operator=(const TDBClass&) = delete;

    // Creates the dialect of `params` (TSQLiteClass or TPgSQLClass).
    static TDBClass* Create(const TConnectionParams& params);

    bool IsFileMode() const { return FParams.FileMode; }
    const TConnectionParams& Params() const { return FParams; }
    // The connection text given at creation: the file path, or the conninfo.
    QString GetConnectionString() const;

    // --- schema script part ---
    virtual QString TypeName(TDataType dataType) const = 0;  // "VARCHAR(?)": the caller puts in the length
    virtual QString BatchSeparator() const { return QStringLiteral("GO"); }
    virtual int MaxVarcharLength() const = 0;
    virtual QString IndexSql(const TCreateIndexInfo& info) const = 0;
    virtual bool ReadSchema() = 0;  // fills Tables; false with LastError on failure
    QList<TCreateTableInfo> Tables;

    // --- expressions ---
    virtual QString NowExpr() const = 0;
    virtual QString IsNullExpr(const QString& value, const QString& replacement) const = 0;
    virtual QString IfExpr(const QString& condition, const QString& thenValue, const QString& elseValue) const = 0;
    virtual QString SubstringFunc() const = 0;  // arguments: text, start (1-based), length
    virtual QString DateLiteral(const QString& dateText) const = 0;
    virtual QString DatePartCode(const QString& letter) const = 0;
    // Adds number units of the part named by `letter` (d, h, m, n, s, y) to a date expression.
    virtual QString DateAddExpr(const QString& letter, const QString& number, const QString& dateExpr) const = 0;
    // Whole units (d, m, y) from a to b.
    virtual QString DateDiffExpr(const QString& letter, const QString& a, const QString& b) const = 0;

    virtual QString LimitClause(int rows) const;  // " LIMIT n"
    virtual QString ConcatExpr(const QStringList& parts) const;  // a || b || c
    virtual QString LengthExpr(const QString& text) const = 0;  // characters
    virtual QString LeftExpr(const QString& text, const QString& count) const = 0;
    virtual QString SpaceExpr(const QString& count) const = 0;  // count blanks (indentation)
    virtual QString YearExpr(const QString& dateExpr) const = 0;   // integer
    virtual QString MonthExpr(const QString& dateExpr) const = 0;  // integer
    virtual QString DayExpr(const QString& dateExpr) const = 0;    // integer
    virtual QString YearMonthExpr(const QString& dateExpr) const = 0;  // text "yyyy-MM"
    virtual QString DateOnlyExpr(const QString& dateExpr) const = 0;   // text "yyyy-MM-dd"
    virtual QString QuoteAlias(const QString& alias) const;  // "alias"
    virtual QString BoolLiteral(bool value) const = 0;
    virtual QString IdentityColumn() const = 0;  // type text of an identity primary-key column
    // Position (1-based, 0 when absent) of needle in haystack, like charindex(needle, haystack).
    virtual QString PositionExpr(const QString& needle, const QString& haystack) const = 0;
    virtual QString CastToText(const QString& expr) const = 0;
    virtual QString CaseInsensitiveLike() const = 0;  // "LIKE" / "ILIKE"

    // --- scripts ---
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

    // The dialect's own connection, opened on first use.
    QSqlDatabase Connection();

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

    // Runs one batch on `dataset` or the own connection; false with `error` set.
    bool execBatch(const QString& batch, TDataSet* dataset, bool execute, QString* error);

    TConnectionParams FParams;
    QString FConnectionName;
    QString FConnectionError;  // why the own connection could not be opened
};
