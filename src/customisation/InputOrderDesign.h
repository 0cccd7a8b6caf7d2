#pragma once
#include <QString>
#include <QStringList>

#include <memory>

class TDataSet;

// The offline layout designer's data, without windows: the TableInfo and Dictionary
// of an export folder (InputOrderFiles), loaded into memory, edited here and written
// back with the update script.
//
// Field captions stand for field names in the layout: a caption is looked up in the
// table's dictionary rows (the first row with that caption wins).
class TInputOrderDesign {
public:
    TInputOrderDesign();
    ~TInputOrderDesign();
    TInputOrderDesign(const TInputOrderDesign&) = delete;
    TInputOrderDesign& operator=(const TInputOrderDesign&) = delete;

    // Loads both files of `folder`; false with the message ("文件TableInfo.tmp不存在", …).
    bool Open(const QString& folder, QString* error);
    QString Folder() const { return FFolder; }
    TDataSet* TableInfo() const { return FTableInfo.get(); }
    TDataSet* Dictionary() const { return FDictionary.get(); }

    // The record tables of the export, in page order (cm first, then the detail tables
    // that have a TableInfo row), spelled as TableInfo spells them.
    QStringList Tables() const;
    QString TableCaption(const QString& table) const;  // TableInfo.DisplayName

    // Filters the dictionary to the rows of `table` ("" shows every row).
    void ShowTable(const QString& table);
    // Dictionary rows of a table: field names and captions, in row order.
    QStringList FieldNames(const QString& table) const;
    QStringList FieldCaptions(const QString& table) const;
    QString FieldOfCaption(const QString& table, const QString& caption) const;
    QString CaptionOfField(const QString& table, const QString& field) const;

    // TableInfo.InputOrder as lines (one cell each) and DisplayOrder as its non-blank lines.
    QStringList InputOrder(const QString& table) const;
    QStringList DisplayOrder(const QString& table) const;
    // The input grid's cells (row by row, three per row) as captions.
    QStringList InputCells(const QString& table, int cellCount) const;

    // The InputOrder text of grid cells (captions, row by row, three per row): every
    // cell after the first filled one starts a new line, a filled cell gives its field
    // name; leading and trailing empty cells are not stored.
    QString InputOrderText(const QString& table, const QStringList& cellCaptions) const;
    // Every entry followed by CR LF.
    static QString DisplayOrderText(const QStringList& fields);

    // Writes the layout into the table's TableInfo row: input order from the grid,
    // display order, and the caption when it changed. False with the message when the
    // caption is blank ("新表名不能为空。") or the row cannot be written
    // ("数据保存失败。", logged).
    bool ApplyLayout(const QString& table, const QStringList& cellCaptions, const QStringList& displayFields,
                     const QString& caption, QString* error);
    // The same with the input order text already built (by the layout editor).
    bool ApplyLayoutText(const QString& table, const QString& inputOrder, const QStringList& displayFields,
                         const QString& caption, QString* error);

    // "增加字段": a dictionary row table + "_NEW_COLUMN_" + n (n the first number whose
    // name the table's dictionary rows do not use yet) with `caption` and type string.
    // Returns the new field name; empty (with the message) when the caption is blank.
    QString AddField(const QString& table, const QString& caption, QString* error);

    // Writes both files back to the folder (every row).
    bool SaveFiles(QString* error);

private:
    bool locateTable(const QString& table) const;

    QString FFolder;
    std::unique_ptr<TDataSet> FTableInfo;
    std::unique_ptr<TDataSet> FDictionary;
};
