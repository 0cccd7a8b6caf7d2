/*
 * Stores the grid as a list of variant rows, each padded or cut to FColumns cells, with row 0 the
 * sheet's header row. SetRows resets everything, titles and date columns included, and appends
 * empty rows. After each edit or removal, keepSpareRows tops the tail back up to SpareRows empty
 * rows after the last used row, which UsedRowCount finds by scanning from the end. Display text
 * comes from TSheetReader::CellText, except for date cells in date columns, while editing always
 * works on the plain cell text.
 */
#include "ImportGridModel.h"

#include "core/SheetReader.h"

#include <QDateTime>

TImportGridModel::TImportGridModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void TImportGridModel::SetRows(const QList<QVariantList>& rows, int columns)
{
    beginResetModel();
    // The column count is clamped: 250 becomes MaxColumns (199), a negative count becomes 0.
    FColumns = qBound(0, columns, int(MaxColumns));
    FRows.clear();
    for (const QVariantList& row : rows) {
        // mid cuts long rows and the loop pads short ones with nulls, so every row has exactly
        // FColumns cells.
        QVariantList cells = row.mid(0, FColumns);
        while (cells.size() < FColumns)
            cells << QVariant();
        FRows << cells;
    }
    // Empty input still yields the header row.
    if (FRows.isEmpty())
        FRows << QVariantList(FColumns);
    FTitles = QStringList(FColumns, QString());
    FDateColumns.clear();
    // For example, 5 rows with values up to the last one give UsedRowCount 5, so the list grows to
    // 25 rows.
    while (FRows.size() < UsedRowCount() + SpareRows)
        FRows << QVariantList(FColumns);
    endResetModel();
}

int TImportGridModel::UsedRowCount() const
{
    // The scan stops above row 0, so the header row always counts: values in rows 0 and 3 give 4,
    // and no values beyond row 0 give 1.
    for (int r = int(FRows.size()) - 1; r > 0; --r)
        for (const QVariant& cell : FRows[r])
            if (!TSheetReader::CellText(cell).trimmed().isEmpty())
                return r + 1;
    return 1;
}

QList<QVariantList> TImportGridModel::Rows() const
{
    // Only the trailing empty rows are dropped; empty rows between used ones stay in the result.
    return FRows.mid(0, UsedRowCount());
}

QStringList TImportGridModel::HeaderTexts() const
{
    QStringList texts;
    for (int c = 0; c < FColumns; ++c)
        texts << TSheetReader::CellText(FRows.value(0).value(c)).trimmed();
    return texts;
}

void TImportGridModel::SetColumnTitle(int column, const QString& title)
{
    // Titles outside the current columns are ignored.
    if (column < 0 || column >= FColumns)
        return;
    FTitles[column] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString TImportGridModel::ColumnTitle(int column) const
{
    return FTitles.value(column);
}

void TImportGridModel::SetDateColumn(int column, bool date)
{
    // The flag is stored for any column, but a repaint is requested only for an existing one.
    if (date)
        FDateColumns.insert(column);
    else
        FDateColumns.remove(column);
    if (column >= 0 && column < FColumns && !FRows.isEmpty())
        emit dataChanged(index(0, column), index(int(FRows.size()) - 1, column));
}

QString TImportGridModel::DisplayText(int row, int column) const
{
    const QVariant cell = FRows.value(row).value(column);
    // Row 0 is excluded so header names are never reformatted; cells of other types fall back to
    // CellText.
    if (row > 0 && FDateColumns.contains(column)) {
        if (cell.typeId() == QMetaType::QDate)
            return cell.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        if (cell.typeId() == QMetaType::QDateTime)
            return cell.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    }
    return TSheetReader::CellText(cell);
}

int TImportGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

int TImportGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FColumns;
}

QVariant TImportGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole)
        return DisplayText(index.row(), index.column());
    if (role == Qt::EditRole)
        return TSheetReader::CellText(FRows.value(index.row()).value(index.column()));
    return QVariant();
}

bool TImportGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() >= FColumns)
        return false;
    const QString text = value.toString();
    QVariant& cell = FRows[index.row()][index.column()];
    // Unchanged text returns true without touching the cell, so opening and leaving an editor
    // keeps number and date cells in their original type.
    if (TSheetReader::CellText(cell) == text)
        return true;
    // Emptied cells become null, and any typed value is stored as text.
    cell = text.isEmpty() ? QVariant() : QVariant(text);
    emit dataChanged(index, index);
    // Typing near the end adds rows: a value in the 25th of 25 rows makes UsedRowCount 25, and
    // rows are added up to 45.
    keepSpareRows();
    return true;
}

Qt::ItemFlags TImportGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

QVariant TImportGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    const QString title = FTitles.value(section);
    // A column without a title shows its 1-based number.
    return title.isEmpty() ? QString::number(section + 1) : title;
}

bool TImportGridModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // row must be at least 1, so the header row can never be removed.
    if (parent.isValid() || row < 1 || count < 1 || row + count > FRows.size())
        return false;  // the header row stays
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    FRows.remove(row, count);
    endRemoveRows();
    keepSpareRows();
    return true;
}

void TImportGridModel::keepSpareRows()
{
    const int wanted = UsedRowCount() + SpareRows;
    // Rows are only ever added here; extra empty rows beyond the wanted count stay.
    if (FRows.size() >= wanted)
        return;
    const int from = int(FRows.size());
    // Inserting through begin/endInsertRows lets attached views learn of the new rows without a
    // reset.
    beginInsertRows(QModelIndex(), from, wanted - 1);
    while (FRows.size() < wanted)
        FRows << QVariantList(FColumns);
    endInsertRows();
}
