#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDataSet;
class TQData;
class TTableInfos;

// The data dictionary of one business table, read from TableInfo and Dictionary:
// captions, input order, display order, query fields and the select list of the
// table's list queries. Window-free; the record form builder (TFormBuilder) and the
// field rules (TFieldRules) work from it.
class TTableInfo {
public:
    TTableInfo(TQData* data, TTableInfos* owner, const QString& tableName);
    ~TTableInfo();
    TTableInfo(const TTableInfo&) = delete;
    TTableInfo& operator=(const TTableInfo&) = delete;

    // (Re)loads everything below from the database. Errors are logged
    // ("TTableInfo.InitData: ") and the object stays usable with what was loaded.
    void InitData();

    QString FTableName;      // upper case
    QString FAutoIncField;   // first auto-increment column, empty if none
    QString FDateField;      // the date column that orders the table's rows
    QString FSelectFields;   // column list of list queries over this table
    QString FDisplayName;    // TableInfo.DisplayName
    TDataSet* FDictionary = nullptr;  // the table's Dictionary rows (owned)
    QStringList FDisplayFields;
    QStringList FDisplayCaptions;
    QStringList FQueryFields;
    QStringList FInputOrder;
    QStringList FChangeFields;  // lower case

    // --- Dictionary lookups (field names without regard to case) ---
    bool HasDictionaryRow(const QString& field) const;
    QString DataType(const QString& field) const;  // lower case; empty when none
    QString Caption(const QString& field) const;   // Dictionary.DisplayName
    int DisplayItem(const QString& field) const;   // 0 when NULL
    bool NotNull(const QString& field) const;
    bool Important(const QString& field) const;
    QString DefaultValue(const QString& field) const;
    // Columns of the table (lower case) as the data module read them at connect.
    QStringList TableColumns() const;
    bool IsColumn(const QString& field) const;

    TQData* Data() const { return FData; }
    TTableInfos* Owner() const { return FOwner; }

private:
    int dictionaryRow(const QString& field) const;
    TQData* FData;
    TTableInfos* FOwner;
};

// The dictionary of every table met so far, and the list of record tables (the
// customer table first, then the detail tables in page order).
class TTableInfos {
public:
    explicit TTableInfos(TQData* data);
    ~TTableInfos();
    TTableInfos(const TTableInfos&) = delete;
    TTableInfos& operator=(const TTableInfos&) = delete;

    // The object of a table, created and initialised on first use. An empty name gives
    // nullptr, LastError() "表名不能为空。" and a log line.
    TTableInfo* GetTableInfo(const QString& name);
    int TableCount() const { return FTables.size(); }
    TTableInfo* TableInfoAt(int i);  // nullptr when out of range
    int IndexOfTable(const QString& name) const;
    bool IsImportantField(const QString& table, const QString& field) const;
    // Important fields become read-only for users without the important-fields right;
    // empty ones stay editable (see the rules in the implementation).
    void SetFieldsReadOnly(TDataSet* dataset, const QString& table, bool unlockAll);
    void SetTables(const QStringList& names);
    bool IsLinkedTable(const QString& name) const;
    // Reads the important-field list again (done once at creation).
    void LoadImportantFields();
    QString LastError() const { return FLastError; }

    QStringList FImportantFields;  // "TABLE;FIELD", upper case
    QList<TTableInfo*> FInfos;     // owned, in creation order
    QStringList FTables;
    QStringList FTableCaptions;

private:
    TQData* FData;
    QString FLastError;
};
