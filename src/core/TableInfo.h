#pragma once
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDataSet;
class TQData;
enum class TDataType;
class TTableInfos;

// The data dictionary of one business table, read from TableInfo and Dictionary:
// captions, input order, display order, query fields and the select list of the
// table's list queries. Window-free; the record form builder (TFormBuilder) and the
// field rules (TFieldRules) work from it.
class TTableInfo {
public:
    // Sets the table name (upper case) and FChangeFields/FDateField; InitData() loads the
    // rest (TTableInfos::GetTableInfo does both).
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
    // Columns of the table (lower case, in table order) as the last InitData read them.
    QStringList TableColumns() const { return FColumns; }
    bool IsColumn(const QString& field) const;
    // A column whose declared type is a date or a time (SQLite keeps such values as text).
    bool IsDateTimeColumn(const QString& field) const;
    // The kind of a column as the catalogue reads it; dtString for a name that is no column.
    TDataType ColumnKind(const QString& field) const;

    TQData* Data() const { return FData; }
    TTableInfos* Owner() const { return FOwner; }

private:
    struct TDictionaryRow {
        QString FieldName;
        QString DisplayName;
        QString DataType;  // lower case
        QString DefaultValue;
        int DisplayItem = 0;
        bool NotNull = false;
        bool Important = false;
    };
    int dictionaryRow(const QString& field) const;  // index into FDictRows, -1 when none
    void log(const QString& error, const QString& sql = QString()) const;
    bool readColumns(QStringList* cmColumns);
    bool readDictionary();
    QString displayOverride(bool* ok);
    bool readTableInfoRow(QString* displayOrder);
    QHash<QString, QString> cmCaptions(bool* ok);
    QString selectFields(const QStringList& cmColumns);
    void setFixedFields();

    TQData* FData;
    TTableInfos* FOwner;
    QStringList FColumns;        // lower case, in table order
    QSet<QString> FColumnSet;    // lower case
    QSet<QString> FDateColumns;  // lower case
    QHash<QString, TDataType> FColumnKinds;  // lower case → kind
    QList<TDictionaryRow> FDictRows;
    QHash<QString, int> FDictIndex;  // lower-case field name → index into FDictRows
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
