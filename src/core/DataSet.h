#pragma once
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// One dataset class for every list, record page and editor: it runs a SELECT, holds
// the rows in memory, keeps a current row and the browse/edit/insert states, and
// writes posts to one update table with bound parameters.
//
// Field names are matched without regard to case. Values are QVariant; a NULL is an
// invalid/null QVariant. Date columns of SQLite are ISO text; AsDateTime() reads both.
//
// Events (std::function, empty = none), in the order the dataset runs them:
//   Edit:   BeforeEdit → state dsEdit → AfterEdit
//   Insert: BeforeInsert → new row, state dsInsert → OnNewRecord → AfterInsert
//   SetValue: value stored → OnFieldChange(field)
//   Post:   BeforePost → INSERT/UPDATE → AfterPost
//   Cancel: BeforeCancel → row restored → AfterCancel
//   Delete: BeforeDelete → DELETE → AfterDelete
//   any move of the current row → AfterScroll
// A Before* handler that returns false aborts the operation (state and values stay).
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
    void SetSQL(const QString& sql);
    // Bound values for "?" or ":name" placeholders of SQL (optional).
    void SetParams(const QVariantList& params);
    bool Open();      // runs SQL as a query; false with LastError()
    bool ExecSQL();   // runs SQL as a statement; RowsAffected() tells how many rows
    void Close();
    bool Active() const { return FState != dsInactive; }
    TState State() const { return FState; }
    QString LastError() const { return FLastError; }
    int RowsAffected() const { return FRowsAffected; }

    // --- update table: posts become INSERT/UPDATE/DELETE on this table ---
    // keyFields identify a row; an identity column (autoIncField) is left out of
    // INSERTs and read back after them.
    void SetUpdateTable(const QString& table, const QStringList& keyFields, const QString& autoIncField = QString());
    QString UpdateTable() const { return FUpdateTable; }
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
    QVariant OldValue(const QString& name) const;  // value before Edit; null in insert
    QString AsString(const QString& name) const;
    int AsInteger(const QString& name) const;
    double AsFloat(const QString& name) const;
    bool AsBoolean(const QString& name) const;
    bool IsNull(const QString& name) const;
    bool SetValue(const QString& name, const QVariant& value);  // only in edit/insert
    void SetReadOnly(const QString& name, bool readOnly);
    bool IsReadOnly(const QString& name) const;

    // --- navigation over the visible rows (after filter and sort) ---
    int RecordCount() const;
    int RecNo() const { return FCurrent; }  // 0-based; -1 when empty
    bool SetRecNo(int row);
    bool IsEmpty() const { return RecordCount() == 0; }
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    void First();
    void Last();
    void Next();
    void Prior();
    bool Locate(const QString& field, const QVariant& value, Qt::CaseSensitivity cs = Qt::CaseInsensitive);

    TBookmark GetBookmark() const;
    bool GotoBookmark(TBookmark bookmark);
    bool BookmarkValid(TBookmark bookmark) const;

    // --- editing ---
    bool Edit();
    bool Insert();
    bool Append() { return Insert(); }
    bool Post();
    void Cancel();
    bool Delete();

    // --- client-side filter and sort ---
    void SetFilter(std::function<bool(const TDataSet&, int rawRow)> filter);  // empty: none
    void SetSort(const QString& field, Qt::SortOrder order = Qt::AscendingOrder);  // empty: load order
    QVariant RawValue(int rawRow, int field) const;  // for filters: unfiltered row access
    int RawRecordCount() const;

    // --- events ---
    std::function<bool(TDataSet&)> BeforeEdit, BeforeInsert, BeforePost, BeforeDelete, BeforeCancel;
    std::function<void(TDataSet&)> AfterEdit, OnNewRecord, AfterInsert, AfterPost, AfterDelete, AfterCancel,
        AfterScroll, AfterOpen, AfterClose;
    std::function<void(TDataSet&, const QString& field)> OnFieldChange;

Q_SIGNALS:
    // For models and views.
    void dataReset();            // opened, closed, re-filtered or re-sorted
    void rowChanged(int row);    // values of a visible row changed
    void rowInserted(int row);
    void rowRemoved(int row);
    void currentChanged(int row);
    void stateChanged(int state);

private:
    struct Row {
        TBookmark Id;
        QVariantList Values;
    };
    void rebuildView();
    void scrolled();
    int rawIndexOf(TBookmark id) const;
    bool writeRow(bool insert);
    void setState(TState s);
    QStringList writableFields() const;

    QSqlDatabase FDb;
    QString FSQL;
    QVariantList FParams;
    QString FLastError;
    int FRowsAffected = 0;
    TState FState = dsInactive;

    QStringList FFieldNames;
    QList<QMetaType> FFieldTypes;
    QList<bool> FReadOnly;
    QList<Row> FRows;       // raw rows in load order
    QList<int> FView;       // visible rows: indexes into FRows
    int FCurrent = -1;
    bool FEof = true;
    bool FBof = true;
    TBookmark FNextId = 1;

    QVariantList FOldValues;  // current row before Edit
    bool FEditingNewRow = false;

    QString FUpdateTable;
    QStringList FKeyFields;
    QString FAutoIncField;
    mutable QStringList FUpdateTableColumns;  // columns of the update table, read once

    std::function<bool(const TDataSet&, int)> FFilter;
    QString FSortField;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};
