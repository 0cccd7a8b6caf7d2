/*
 * Holds the TableInfo and Dictionary of one export folder in memory and answers the layout
 * designer's questions about them. Open loads both tables through InputOrderFiles. It replaces the
 * held data sets only when both files load and carry the needed columns. Until then, every query
 * returns an empty result and every edit fails. Field names and captions come from the Dictionary
 * rows whose tablename matches case-insensitively, and the two lists are paired by position.
 * ApplyLayoutText and AddField change rows in memory only, and SaveFiles writes both tables back
 * to the folder that Open recorded.
 */
#include "InputOrderDesign.h"

#include "FieldKinds.h"
#include "InputOrderFiles.h"
#include "LayoutItems.h"
#include "LayoutText.h"

#include "core/DataSet.h"
#include "core/Log.h"
#include "core/SchemaUpkeep.h"

#include <QDir>

namespace {

const QString kTableName = QStringLiteral("tablename");
const QString kFieldName = QStringLiteral("fieldname");
const QString kDisplayName = QStringLiteral("displayname");

QStringList splitLines(const QString& text)
{
    return LayoutText::SplitLines(text);
}

// Compares the cell's text with a table name regardless of case, so "CM" matches "cm". A null cell
// reads as empty text.
bool same(const QVariant& value, const QString& text)
{
    return value.toString().compare(text, Qt::CaseInsensitive) == 0;
}

}  // namespace

TInputOrderDesign::TInputOrderDesign() = default;
TInputOrderDesign::~TInputOrderDesign() = default;

// Loads into local data sets first, so a failed load leaves the previously opened folder and
// tables as they were.
bool TInputOrderDesign::Open(const QString& folder, QString* error)
{
    auto tableInfo = std::make_unique<TDataSet>();
    auto dictionary = std::make_unique<TDataSet>();
    const QStringList tables = InputOrderFiles::Tables();
    // tables[0] is TableInfo and tables[1] is Dictionary, because Tables() returns them in that
    // order. The || stops at the first failure, and `error` then holds that failure's message.
    if (!InputOrderFiles::Load(tableInfo.get(), tables[0], InputOrderFiles::FileName(folder, tables[0]), error)
        || !InputOrderFiles::Load(dictionary.get(), tables[1], InputOrderFiles::FileName(folder, tables[1]), error))
        return false;
    if (!dictionary->HasField(kFieldName) || !tableInfo->HasField(QStringLiteral("inputorder"))) {
        if (error)
            *error = QStringLiteral("导出文件缺少必要的列（FieldName、InputOrder）。");
        return false;
    }
    // The trailing slash makes FFolder ready for the file names that SaveFiles builds from it.
    FFolder = QDir(folder).absolutePath() + QLatin1Char('/');
    FTableInfo = std::move(tableInfo);
    FDictionary = std::move(dictionary);
    return true;
}

QStringList TInputOrderDesign::Tables() const
{
    QStringList result;
    if (!FTableInfo)
        return result;
    const int column = FTableInfo->FieldIndex(kTableName);
    // The outer loop follows the candidate order, so the result is in candidate order rather than
    // TableInfo row order. Each candidate takes the first row that matches it regardless of case
    // and keeps that row's spelling. The contains check stops the same name from being added
    // twice.
    for (const QString& candidate : TSchemaUpkeep::RecordTableCandidates(true)) {
        for (int r = 0; r < FTableInfo->RawRecordCount(); ++r) {
            const QString name = FTableInfo->RawValue(r, column).toString();
            if (name.compare(candidate, Qt::CaseInsensitive) == 0 && !result.contains(name, Qt::CaseInsensitive)) {
                result << name;
                break;
            }
        }
    }
    return result;
}

// On success, the row of `table` becomes TableInfo's current record. Every AsString, Edit and
// SetValue that follows acts on that row, so callers read or write right after this call.
bool TInputOrderDesign::locateTable(const QString& table) const
{
    return FTableInfo && !table.isEmpty() && FTableInfo->Locate(kTableName, table);
}

QString TInputOrderDesign::TableCaption(const QString& table) const
{
    return locateTable(table) ? FTableInfo->AsString(kDisplayName) : QString();
}

void TInputOrderDesign::ShowTable(const QString& table)
{
    if (!FDictionary)
        return;
    // An empty std::function clears the filter, so every Dictionary row shows.
    if (table.isEmpty()) {
        FDictionary->SetFilter({});
        return;
    }
    // The column index is looked up once and captured, so the filter does not look up the name
    // again for each row.
    const int column = FDictionary->FieldIndex(kTableName);
    FDictionary->SetFilter(
        [column, table](const TDataSet& ds, int row) { return same(ds.RawValue(row, column), table); });
}

QStringList TInputOrderDesign::FieldNames(const QString& table) const
{
    QStringList result;
    if (!FDictionary)
        return result;
    const int tableColumn = FDictionary->FieldIndex(kTableName);
    const int fieldColumn = FDictionary->FieldIndex(kFieldName);
    // FieldCaptions walks the same rows with the same test. Index i of this list therefore names
    // the field whose caption is index i there.
    for (int r = 0; r < FDictionary->RawRecordCount(); ++r)
        if (same(FDictionary->RawValue(r, tableColumn), table))
            result << FDictionary->RawValue(r, fieldColumn).toString();
    return result;
}

QStringList TInputOrderDesign::FieldCaptions(const QString& table) const
{
    QStringList result;
    if (!FDictionary)
        return result;
    const int tableColumn = FDictionary->FieldIndex(kTableName);
    const int captionColumn = FDictionary->FieldIndex(kDisplayName);
    for (int r = 0; r < FDictionary->RawRecordCount(); ++r)
        if (same(FDictionary->RawValue(r, tableColumn), table))
            result << FDictionary->RawValue(r, captionColumn).toString();
    return result;
}

QString TInputOrderDesign::FieldOfCaption(const QString& table, const QString& caption) const
{
    if (caption.isEmpty())
        return QString();
    // The caption must match exactly, including case, and the first match wins. Example: captions
    // ["Name","Phone"] and names ["cm_name","cm_tel"] give "Phone" → index 1 → "cm_tel". An
    // unknown caption gives an empty name.
    const int i = FieldCaptions(table).indexOf(caption);
    return i < 0 ? QString() : FieldNames(table).value(i);
}

QString TInputOrderDesign::CaptionOfField(const QString& table, const QString& field) const
{
    // The field is trimmed and compared regardless of case, so " CM_Name" still finds the caption
    // of cm_name.
    if (field.trimmed().isEmpty())
        return QString();
    const QStringList names = FieldNames(table);
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(field.trimmed(), Qt::CaseInsensitive) == 0)
            return FieldCaptions(table).value(i);
    return QString();
}

QStringList TInputOrderDesign::InputOrder(const QString& table) const
{
    // Blank lines are kept, because each line is one grid cell and a blank line is an empty cell.
    return locateTable(table) ? splitLines(FTableInfo->AsString(QStringLiteral("inputorder"))) : QStringList();
}

QStringList TInputOrderDesign::DisplayOrder(const QString& table) const
{
    QStringList result;
    if (!locateTable(table))
        return result;
    for (const QString& line : splitLines(FTableInfo->AsString(QStringLiteral("displayorder"))))
        if (!line.trimmed().isEmpty())
            result << line.trimmed();
    return result;
}

QStringList TInputOrderDesign::InputCells(const QString& table, int cellCount) const
{
    QStringList cells;
    const QStringList lines = InputOrder(table);
    // Line i fills cell i. Lines past the end, blank lines and unknown fields all give an empty
    // caption. Example: cellCount 9 with four lines leaves cells 4–8 empty.
    for (int i = 0; i < cellCount; ++i)
        cells << CaptionOfField(table, lines.value(i));
    return cells;
}

QString TInputOrderDesign::InputOrderText(const QString& table, const QStringList& cellCaptions) const
{
    // LayoutText builds the text and calls back for each caption to turn it into a field name
    // through FieldOfCaption.
    return LayoutText::InputOrderText(cellCaptions, [&](const QString& caption) { return FieldOfCaption(table, caption); });
}

QString TInputOrderDesign::DisplayOrderText(const QStringList& fields)
{
    QString text;
    // Example: {"a","b"} gives "a\r\nb\r\n", and an empty list gives an empty text.
    for (const QString& field : fields)
        text += field + QStringLiteral("\r\n");
    return text;
}

bool TInputOrderDesign::ApplyLayout(const QString& table, const QStringList& cellCaptions,
                                    const QStringList& displayFields, const QString& caption, QString* error)
{
    return ApplyLayoutText(table, InputOrderText(table, cellCaptions), displayFields, caption, error);
}

bool TInputOrderDesign::ApplyLayoutText(const QString& table, const QString& inputOrder,
                                        const QStringList& displayFields, const QString& caption, QString* error)
{
    // The checks run in a fixed order: blank caption, then unknown items, then the write. A
    // refused layout therefore never opens the row for editing.
    if (caption.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("新表名不能为空。");
        return false;
    }
    // The layout names only fields of the export's dictionary (a display entry also
    // the customer's): anything else would reach the lists' SQL.
    const TColumnCatalog catalog = LayoutItems::DictionaryCatalog(FDictionary.get());
    const QStringList bad = LayoutItems::BadInputItems(catalog, table, LayoutItems::Lines(inputOrder))
        + LayoutItems::BadDisplayItems(catalog, table, displayFields);
    if (!bad.isEmpty()) {
        WriteLog(QStringLiteral("TForm_CreateInputOrder.BitBtn_OKClick：") + bad.join(QStringLiteral("; ")));
        if (error)
            *error = LayoutItems::RefusalMessage(bad);
        return false;
    }
    // Edit is called only when the row was found. A missing row and a failed Edit take the same
    // path as a failed Post.
    bool ok = locateTable(table) && FTableInfo->Edit();
    if (ok) {
        FTableInfo->SetValue(QStringLiteral("inputorder"), inputOrder);
        FTableInfo->SetValue(QStringLiteral("displayorder"), DisplayOrderText(displayFields));
        // The caption is written only when it differs, so an unchanged caption leaves that field
        // untouched.
        if (FTableInfo->AsString(kDisplayName) != caption)
            FTableInfo->SetValue(kDisplayName, caption);
        ok = FTableInfo->Post();
        // Cancel drops the pending changes when Post fails, so the row is not left in edit state.
        if (!ok)
            FTableInfo->Cancel();
    }
    if (!ok) {
        WriteLog(QStringLiteral("TForm_CreateInputOrder.BitBtn_OKClick：")
                 + (FTableInfo ? FTableInfo->LastError() : QString()) + QLatin1Char(' ') + table);
        if (error)
            *error = QStringLiteral("数据保存失败。");
    }
    return ok;
}

QString TInputOrderDesign::AddField(const QString& table, const QString& caption, QString* error)
{
    if (!FDictionary || table.isEmpty() || caption.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("请输入要增加的字段名称");
        return QString();
    }
    // The new name is chosen from the table's current Dictionary rows before the append, so the
    // new row does not take part in the choice.
    const QString name = FieldKinds::NewColumnName(table, FieldNames(table));
    // A failed Append returns an empty name without setting `error`.
    if (!FDictionary->Append())
        return QString();
    // (an editor may have made the name columns read-only for the user)
    FDictionary->StoreValue(kTableName, table);
    FDictionary->StoreValue(kFieldName, name);
    FDictionary->StoreValue(kDisplayName, caption.trimmed());
    FDictionary->StoreValue(QStringLiteral("datatype"), QStringLiteral("string"));
    // These two columns are set to 99 only where the export has them.
    for (const char* column : {"displayindex", "inputindex"})
        if (FDictionary->HasField(QLatin1String(column)))
            FDictionary->StoreValue(QLatin1String(column), 99);
    // A failed Post takes the data set's own error message and cancels the appended row.
    if (!FDictionary->Post()) {
        if (error)
            *error = FDictionary->LastError();
        FDictionary->Cancel();
        return QString();
    }
    return name;
}

bool TInputOrderDesign::SaveFiles(QString* error)
{
    if (!FTableInfo || !FDictionary)
        return false;
    const QStringList tables = InputOrderFiles::Tables();
    // TableInfo is written first. If that fails, the && skips Dictionary. Save clears any filter
    // that ShowTable set, so every row is written.
    const bool ok = InputOrderFiles::Save(FTableInfo.get(), tables[0], InputOrderFiles::FileName(FFolder, tables[0]), error)
                    && InputOrderFiles::Save(FDictionary.get(), tables[1], InputOrderFiles::FileName(FFolder, tables[1]), error);
    return ok;
}
