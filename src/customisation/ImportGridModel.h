#pragma once
#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariant>

// The rows of the import wizard's grid: row 0 holds the column names of the sheet
// (the grid's row 1), every further row one data row. Cells keep what the sheet
// reader gave (text, numbers, dates); a typed cell is text, an emptied one null.
// Columns mapped to a date field show their dates as "yyyy-MM-dd".
//
// The column titles are set by the wizard (the mapped table and field captions).
// A few empty rows stay at the end for typing; Rows() leaves them out, so its
// result is what the import engine gets.
class TImportGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int SpareRows = 20;
    static constexpr int MaxColumns = 199;

    explicit TImportGridModel(QObject* parent = nullptr);

    // Replaces the content (at least one row, the header row; at most MaxColumns columns).
    void SetRows(const QList<QVariantList>& rows, int columns);
    // The rows up to the last one with a value, each `columnCount()` cells long.
    QList<QVariantList> Rows() const;
    int UsedRowCount() const;
    // Row 0's texts.
    QStringList HeaderTexts() const;

    void SetColumnTitle(int column, const QString& title);
    QString ColumnTitle(int column) const;
    void SetDateColumn(int column, bool date);
    bool IsDateColumn(int column) const { return FDateColumns.contains(column); }
    // The text a cell shows.
    QString DisplayText(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    void keepSpareRows();

    QList<QVariantList> FRows;
    int FColumns = 0;
    QStringList FTitles;
    QSet<int> FDateColumns;
};
