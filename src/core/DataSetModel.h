#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

class TDataSet;

// A table model over a TDataSet for grids: one row per visible row of the dataset,
// one column per field (or per entry of SetColumns()).
//
// Rows are handed to a view in chunks (ChunkSize(), 1,000 by default) through
// canFetchMore()/fetchMore(), so a long list shows at once and scrolls on demand. A
// dataset that reads its query in pages (TDataSet::SetFetchSize) reads the next page
// when the view wants more rows than it holds.
// Rows up to the dataset's current row are always in the model, as are rows the
// dataset inserts.
//
// Editing a cell runs Edit → SetValue → Post on the dataset after making that row
// current. When the dataset is already editing or inserting that row, the value is
// only stored; the row is posted when the current row moves or by Post(). A failed
// post leaves the dataset in edit with the typed value and setData() returns false
// (the dataset's LastError() says why).
//
// DisplayRole is TDataSet::FormatValue() of the value, EditRole the value itself;
// numbers are right-aligned. sort() is the dataset's client sort on the column's field.
class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject* parent = nullptr);
    explicit TDataSetModel(TDataSet* dataset, QObject* parent = nullptr);
    ~TDataSetModel() override;

    void SetDataSet(TDataSet* dataset);
    TDataSet* DataSet() const { return FDataSet; }

    // Shows only these fields, in this order, under these captions (a missing caption:
    // the field name). Empty fields: every field of the dataset under its own name.
    void SetColumns(const QStringList& fields, const QStringList& captions = QStringList());
    QStringList ColumnFields() const;  // the field of each column
    QString ColumnField(int column) const;
    // The column's field as the open dataset names it (the dictionary may spell it in
    // another case); empty when the dataset is closed or has no such field.
    QString DataSetField(int column) const;
    int FieldColumn(const QString& field) const;  // -1 when not shown

    void SetChunkSize(int rows);
    int ChunkSize() const { return FChunkSize; }
    // Brings rows up to `row` into the model (for a view that must show that row).
    void EnsureRowLoaded(int row);
    // Every row of the dataset, also those its query has not read yet (TDataSet::
    // FetchAll), into the model: for a select-all or anything else that covers the
    // whole list.
    void FetchAll();

    void SetEditable(bool editable) { FEditable = editable; }
    bool Editable() const { return FEditable; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void connectDataSet();
    int fieldOf(int column) const;
    int available() const;  // visible rows of the dataset

    void onAboutToReset();
    void onReset();
    void onRowAboutToBeInserted(int row);
    void onRowInserted(int row);
    void onRowAboutToBeRemoved(int row);
    void onRowRemoved(int row);
    void onRowChanged(int row);
    void onCurrentChanged(int row);

    QPointer<TDataSet> FDataSet;
    QStringList FFields;    // explicit columns; empty: all fields
    QStringList FCaptions;
    int FChunkSize = 1000;
    int FLoaded = 0;        // rows of the dataset the model shows
    bool FEditable = true;
    bool FResetting = false;
    bool FInserting = false;
    bool FRemoving = false;
};
