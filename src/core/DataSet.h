#pragma once
#include "DataSetWriter.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QSqlQuery;

// One dataset class for every list, record page and editor: it runs a SELECT, holds
// the rows in memory, keeps a current row and the browse/edit/insert states, and
// writes posts to one update table with bound parameters.
//
// Field names are matched without regard to case. Values are QVariant; a NULL is an
// invalid/null QVariant (IsNull() is the test to use).
//
// Numbers: queries run with QSql::LowPrecisionDouble, so integer columns come back
// as integers (qint64 on SQLite; int or qint64 for int4/int8 on PostgreSQL) and
// numeric/decimal/real columns as double — never as text.
//
// Dates: SQLite keeps them as ISO text ("yyyy-MM-dd HH:mm:ss", date-only values
// "yyyy-MM-dd"), so Value() is that text there; PostgreSQL timestamp/date columns
// come back as QDateTime/QDate. AsString() gives the same ISO text on both engines
// and AsDateTime()/AsDate() read both forms. A QDateTime/QDate written through
// SetValue() or a parameter is sent as the same ISO text, which both engines store
// unchanged (no time-zone conversion).
//
// Events (std::function, empty = none), in the order the dataset runs them:
//   Edit:   BeforeEdit → state dsEdit → AfterEdit
//   Insert: BeforeInsert → new row, state dsInsert → OnNewRecord → AfterInsert → AfterScroll
//   SetValue: value stored → OnFieldChange(field)
//   Post:   BeforePost → INSERT/UPDATE → AfterWrite → state dsBrowse → AfterPost
//   Cancel: BeforeCancel → row restored → AfterCancel (→ AfterScroll when a new row went away)
//   Delete: BeforeDelete → DELETE → AfterDelete → AfterScroll
//   Open:   rows read, first row current → AfterOpen → AfterScroll
//   any other move of the current row → AfterScroll
// A Before* handler that returns false aborts the operation (state and values stay);
// it may call SetLastError() to say why.
//
// Moving the current row (First/Next/…/Locate/GotoBookmark/SetRecNo), Insert(), a new
// filter or sort while a row is being edited or inserted first posts it when a value
// was set, or cancels it otherwise; when that post fails the move does not happen.
//
// Without an update table a post only changes the rows in memory (grids of computed
// rows). With one, Post writes one INSERT or UPDATE and Delete one DELETE on that table:
//   - only result fields that are columns of the update table are written (the
//     columns are read once from the driver); joined columns and expressions never are;
//   - UPDATE sets only the fields whose value changed since Edit(), WHERE the key fields,
//     every changed field (but the StampFields) and the recycle-bin flag still hold their
//     values from before Edit() (optimistic: another workstation's save of the same
//     fields in between is never overwritten silently, one of other fields is no
//     conflict; see Conflict());
//   - a text longer than its column (varchar(n), counted in characters) is refused
//     before anything is written, on both engines, with a message naming the field;
//   - INSERT leaves out the identity column and NULL fields (so column defaults apply)
//     and reads the identity value back into the row (SQLite: last insert id;
//     PostgreSQL: INSERT … RETURNING);
//   - a failed write returns false with LastError(), writes the daily log and leaves
//     the dataset as it was (still in edit/insert with every typed value).
class TDataSet : public QObject {
    Q_OBJECT
public:
    enum TState { dsInactive, dsBrowse, dsEdit, dsInsert };
    using TBookmark = qint64;  // stable id of a row for the life of the open dataset; -1 none

    explicit TDataSet(QObject* parent = nullptr);
    TDataSet(const QSqlDatabase& db, QObject* parent = nullptr);
    ~TDataSet() override;

    void SetConnection(const QSqlDatabase& db);
    QSqlDatabase Connection() const;

    // --- SQL ---
    QString SQL() const { return FSQL; }
    void SetSQL(const QString& sql);  // closes an open dataset and clears the parameters
    // Positional values for the "?" (or ":name", taken in order) placeholders of SQL;
    // set them after SetSQL(). Without parameters the SQL runs as it is, so a ":" in
    // its text is no placeholder.
    void SetParams(const QVariantList& params);
    QVariantList Params() const { return FParams; }
    bool Open();      // runs SQL as a query (an open dataset is closed first); false with LastError()

    // --- reading a long result in pages ---
    // With a fetch size above 0, Open() reads only that many rows and keeps the query
    // open (forward-only, on a connection of the dataset's own, so that other
    // statements on the main connection neither disturb it nor wait for it); the rest
    // comes with FetchMore()/FetchAll(). 0 (the default): Open() reads every row.
    // Rows are read all at once anyway while a sort in memory is set (a sorted view
    // needs every row), inside a transaction of the main connection on PostgreSQL
    // (only that connection sees its uncommitted rows), and when no second connection
    // can be made on PostgreSQL.
    // RecordCount() and the row functions see the rows read so far. Next() on the last
    // row read and Locate() that finds nothing read on; Last() and SetSort() read
    // everything first. A client filter applies to rows as they are read (Open() reads
    // on until a row shows).
    void SetFetchSize(int rows) { FFetchSize = rows < 0 ? 0 : rows; }
    int FetchSize() const { return FFetchSize; }
    bool AtEnd() const;          // every row of the result is in the dataset (also when closed)
    int FetchMore(int rows);     // reads up to `rows` more rows; the number read
    void FetchAll();             // reads the rest
    bool ExecSQL();   // runs SQL as a statement; RowsAffected() tells how many rows
    void Close();     // an edit in progress is dropped
    bool Active() const { return FState != dsInactive; }
    TState State() const { return FState; }
    QString LastError() const { return FLastError; }
    void SetLastError(const QString& text) { FLastError = text; }
    int RowsAffected() const { return FRowsAffected; }

    // --- update table: posts become INSERT/UPDATE/DELETE on this table ---
    // keyFields identify a row; an identity column (autoIncField) is left out of
    // INSERTs and read back after them.
    void SetUpdateTable(const QString& table, const QStringList& keyFields, const QString& autoIncField = QString());
    QString UpdateTable() const { return FUpdateTable; }
    QStringList KeyFields() const { return FKeyFields; }
    QString AutoIncField() const { return FAutoIncField; }
    // Fields that exist only in the SELECT (joined columns, expressions) are never written.
    // By default every field of the result that is a column of the update table is written.

    // --- fields ---
    int FieldCount() const;
    QString FieldName(int index) const;
    QStringList FieldNames() const;
    int FieldIndex(const QString& name) const;  // -1 when absent
    bool HasField(const QString& name) const { return FieldIndex(name) >= 0; }
    QMetaType FieldType(const QString& name) const;

    QVariant Value(const QString& name) const;  // current row; null when no row/field
    QVariant Value(int row, int field) const;   // visible row index
    // Value before Edit() in dsEdit; null in dsInsert; the current value in dsBrowse.
    QVariant OldValue(const QString& name) const;
    QString AsString(const QString& name) const;  // FormatValue() of Value(); "" for NULL
    int AsInteger(const QString& name) const;     // 0 for NULL or non-numbers
    double AsFloat(const QString& name) const;
    bool AsBoolean(const QString& name) const;    // numbers ≠ 0; "1", "T", "Y", "true", "yes", "是"
    QDateTime AsDateTime(const QString& name) const;  // invalid for NULL or non-dates
    QDate AsDate(const QString& name) const;
    bool IsNull(const QString& name) const;
    // Only in edit/insert and for fields that are not read-only. Text given for a
    // number, date or boolean field is converted (blank text → NULL; bad text → false).
    bool SetValue(const QString& name, const QVariant& value);
    void SetReadOnly(const QString& name, bool readOnly);
    bool IsReadOnly(const QString& name) const;
    bool Modified() const { return FModified; }  // a value was set since Edit/Insert

    // Text of a value as AsString() gives it: dates "yyyy-MM-dd HH:mm:ss" (".zzz" when
    // there are milliseconds) or "yyyy-MM-dd", numbers without exponent, NULL "".
    // (TDataSetValues::FormatValue, kept here for its many callers.)
    static QString FormatValue(const QVariant& value);
    // Reads QDateTime, QDate and date texts (TDataSetValues::ToDateTime and ParseDateText).
    static QDateTime ToDateTime(const QVariant& value);

    // --- navigation over the visible rows (after filter and sort) ---
    int RecordCount() const;
    int RecNo() const { return FCurrent; }  // 0-based; -1 when empty
    bool SetRecNo(int row);
    bool IsEmpty() const { return RecordCount() == 0; }
    // Eof: Next() was called on the last row, or Last(), or the dataset is empty.
    // Bof: Prior() was called on the first row, or First()/Open(), or empty.
    // Next() on the last row and Prior() on the first stay where they are.
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    void First();
    void Last();
    void Next();
    void Prior();
    // First visible row whose field equals value (texts compared with cs, numbers
    // numerically, dates as dates, NULL matches NULL); moves there and returns true.
    bool Locate(const QString& field, const QVariant& value, Qt::CaseSensitivity cs = Qt::CaseInsensitive);

    TBookmark GetBookmark() const;
    bool GotoBookmark(TBookmark bookmark);  // false when the row is gone or filtered out
    bool BookmarkValid(TBookmark bookmark) const;  // true when GotoBookmark would succeed

    // --- editing ---
    bool Edit();    // on an empty dataset: Insert()
    bool Insert();  // new row before the current one
    bool Append();  // new row after the last one
    bool Post();
    void Cancel();
    bool Delete();  // in dsInsert: Cancel(); in dsEdit the typed values are dropped

    // --- client-side filter and sort ---
    // The current row stays current when it is still visible; otherwise the first is.
    void SetFilter(std::function<bool(const TDataSet&, int rawRow)> filter);  // empty: none
    // Stable sort of the visible rows on one field (empty: load order). Ascending puts
    // NULLs first, then booleans, numbers (numerically), dates, texts (by the collation
    // of SortLocale(), Chinese by pinyin); descending is the exact reverse, except that
    // equal values keep their load order either way.
    void SetSort(const QString& field, Qt::SortOrder order = Qt::AscendingOrder);
    QString SortField() const { return FSortField; }
    Qt::SortOrder SortOrder() const { return FSortOrder; }
    QVariant RawValue(int rawRow, int field) const;  // for filters: unfiltered row access
    int RawRecordCount() const;

    static QLocale SortLocale();
    static void SetSortLocale(const QLocale& locale);  // default: Chinese (China)

    // --- events ---
    std::function<bool(TDataSet&)> BeforeEdit, BeforeInsert, BeforePost, BeforeDelete, BeforeCancel;
    std::function<void(TDataSet&)> AfterEdit, OnNewRecord, AfterInsert, AfterPost, AfterDelete, AfterCancel,
        AfterScroll, AfterOpen, AfterClose;
    std::function<void(TDataSet&, const QString& field)> OnFieldChange;
    // Post, with an update table: the row has been written but the dataset has not taken
    // it yet. For work that belongs to the same transaction as the row; false (with
    // SetLastError()) makes the post fail with the state and every typed value kept, and
    // the caller rolls its transaction back.
    std::function<bool(TDataSet&)> AfterWrite;
    // Writing a new row (with an update table): when set, Post hands the INSERT to this
    // function instead of running it once. `writeOnce` writes the row as it stands then
    // (true on success; false with LastError(), logged); the function may change key
    // values with StoreValue() between attempts, e.g. take the next customer code after
    // another workstation took the first. True when the row was written.
    std::function<bool(TDataSet&, const std::function<bool()>& writeOnce)> InsertWriter;
    // --- saves that meet another workstation's change ---
    // When a post's UPDATE finds no row because another connection changed one of the
    // changed fields (or the recycle-bin flag) or deleted the row since it was read,
    // Post() writes nothing and returns false with Conflict() set and LastError()
    // "该记录已被其他用户修改" or "该记录已被删除" (also for a row moved to the recycle bin:
    // fdelete became 1). The row stays in edit with every typed value.
    enum TConflict { cfNone, cfModified, cfDeleted };
    TConflict Conflict() const { return FConflict; }
    // cfModified: the fields whose value in the database now differs from the value
    // this row was read with, and their values there.
    QList<QPair<QString, QVariant>> ConflictChanges() const { return FConflictChanges; }
    // cfModified, still in edit: the fields changed here keep their typed values, every
    // other field takes the value in the database, and the row is posted again over
    // what the database holds now (a third save in between is a conflict again).
    bool PostOverwrite();
    // The first half of PostOverwrite(), for callers that post through their own path
    // (a transaction of their own): the row and its old values are merged as above.
    bool TakeConflictAsBase();
    // Drops an edit in progress (Cancel) and reads the current row again from the update
    // table. False with LastError() when the row is no longer there.
    bool RefreshRecord();
    static QString ModifiedText() { return QStringLiteral("该记录已被其他用户修改"); }
    // Fields the query never reads as stored (e.g. "'' as emp_pwd", a password that
    // must not reach the form): a save writes them when they changed but does not
    // require their stored value to be the one read.
    QStringList BlindFields;
    // Fields the program itself sets on every save of a record (when and by whom it was
    // last changed): written like any other, but their stored value is never required
    // to be the one read, so two workstations that saved different fields of the same
    // record one after the other both keep their values.
    QStringList StampFields{QStringLiteral("cm_modify_d"), QStringLiteral("modify_emp")};
    static QString DeletedText() { return QStringLiteral("该记录已被删除"); }

    // Stores a value in the current row of an edit or insert without the read-only
    // check and without OnFieldChange (a value the program itself decides at a post).
    bool StoreValue(const QString& name, const QVariant& value);

Q_SIGNALS:
    // For models and views. Each change of the visible rows is announced before it is
    // made (…About…) and reported after it.
    void dataAboutToBeReset();
    void dataReset();            // opened, closed, re-filtered or re-sorted
    void rowChanged(int row);    // values of a visible row changed
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void currentChanged(int row);
    void stateChanged(int state);
    // Rows read by FetchMore()/FetchAll(): `count` visible rows from `first` were added
    // at the end (announced only here; a model takes them in when it wants).
    void rowsFetched(int first, int count);

private:
    struct Row {
        TBookmark Id;
        QVariantList Values;
    };
    // The text that runs for SQL: on PostgreSQL only after the server parsed it as one
    // statement; false with LastError() otherwise.
    bool statementText(QString* sql);
    // False with LastError() when the connection is closed or lost and not restored.
    bool usable();
    bool openOnce();  // Open() on the connection as it is
    bool runStatement(QSqlQuery& q, const QString& sql) const;
    void rebuildView();
    void scrolled();
    void moveTo(int row, bool bof, bool eof);
    bool checkBrowseMode();
    bool addRow(int position);
    int rawIndexOf(TBookmark id) const;
    int viewIndexOfRaw(int rawIndex) const;
    int currentRaw() const;
    bool writeRow(bool insert);
    bool insertRow();
    bool deleteRow();
    bool runWrite(const TWriteStatement& statement, QVariant* identity, const QString& context,
                  const QString& notFound = QString());  // notFound: the error when no row was touched
    void setState(TState s);
    // (field index, column name of the update table) of the fields a post may write.
    TDataSetWriter::TColumns writableColumns() const;
    bool readUpdateColumns();
    // The values a post writes checked against the lengths of their columns (read once
    // from the catalogue through the engine's dialect): false with LastError() naming
    // the first field that is too long.
    bool checkLengths(bool insert);
    QString fieldCaption(const QString& field) const;  // the dictionary's caption, else the name
    QString updateColumn(const QString& field) const;  // "" when not a column
    bool keyColumns(TDataSetWriter::TColumns* keys, QString* error) const;
    // The recycle-bin flag as a column that every UPDATE checks (empty when the update
    // table has none or it is no field here).
    TDataSetWriter::TColumns guardColumns() const;
    // The row of keyRow as the update table holds it now: the writable fields of a row
    // of FieldCount() values (others NULL). False with LastError() on a database error;
    // *found false when there is no such row.
    bool readStoredRow(const QVariantList& keyRow, QVariantList* values, bool* found);
    // After an UPDATE that found no row: reads the row again and sets the conflict.
    void detectConflict(const QVariantList& oldRow);
    void clearRows();
    // Paged reading: the open query and what belongs to it.
    class TRowReader;
    struct TCursor;
    bool pagedRead() const;
    bool openPaged(const QString& sql);
    bool readResult(QSqlQuery& q, int limit);  // fields and the first `limit` rows (-1: all)
    int readRows(int limit);                   // from the cursor, appended to FRows
    void dropCursor();

    QSqlDatabase FDb;
    QString FSQL;
    QVariantList FParams;
    QString FLastError;
    int FRowsAffected = 0;
    TState FState = dsInactive;

    QStringList FFieldNames;
    QHash<QString, int> FFieldIndex;  // lower-case name → first field of that name
    QList<QMetaType> FFieldTypes;
    QSet<QString> FReadOnly;  // lower-case names, kept across Open/Close
    QList<Row> FRows;       // raw rows in load order (bookmark ids ascending)
    QList<int> FView;       // visible rows: indexes into FRows
    int FCurrent = -1;
    bool FEof = true;
    bool FBof = true;
    TBookmark FNextId = 1;

    TConflict FConflict = cfNone;
    QList<QPair<QString, QVariant>> FConflictChanges;
    QVariantList FConflictRow;  // the stored row at the conflict (cfModified)

    QVariantList FOldValues;  // current row before Edit
    bool FModified = false;
    TBookmark FBeforeInsertRow = -1;  // row that was current before Insert, for Cancel

    QString FUpdateTable;
    QStringList FKeyFields;
    QString FAutoIncField;
    QHash<QString, QString> FUpdateTableColumns;  // lower-case → column name, read once
    bool FUpdateColumnsRead = false;
    QHash<QString, int> FUpdateLengths;  // lower-case column → varchar length (only those with one)
    bool FUpdateLengthsRead = false;

    int FFetchSize = 0;
    std::unique_ptr<TCursor> FCursor;  // the open query while rows remain to be read
    QString FReadConnection;           // the dataset's own connection for paged reads

    std::function<bool(const TDataSet&, int)> FFilter;
    QString FSortField;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};
