/*
 * Exposes a TDataSet to Qt views as a flat table whose row count (FLoaded) grows in chunks as
 * views call fetchMore(), or as the dataset's current row and inserted rows demand, and drops back
 * to one chunk whenever the dataset resets. The dataset's about-to/done signal pairs are mapped
 * onto Qt's begin/end model notifications. FResetting, FInserting and FRemoving record which begin
 * call is open, so the matching end is emitted once and EnsureRowLoaded stays idle meanwhile.
 * Columns come either from SetColumns or from the dataset's own fields, and fieldOf turns a column
 * into a dataset field index for reading, editing and flags.
 */
#include "DataSetModel.h"

#include "DataSet.h"

#include <algorithm>

TDataSetModel::TDataSetModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

TDataSetModel::TDataSetModel(TDataSet* dataset, QObject* parent)
    : QAbstractTableModel(parent)
{
    SetDataSet(dataset);
}

TDataSetModel::~TDataSetModel() = default;

void TDataSetModel::SetDataSet(TDataSet* dataset)
{
    // The reset brackets the swap so views never see the old dataset's row count against the new
    // one; the old dataset's signals are dropped first so its notifications can no longer reach
    // this model.
    beginResetModel();
    if (FDataSet)
        disconnect(FDataSet, nullptr, this, nullptr);
    FDataSet = dataset;
    connectDataSet();
    // Only the first chunk is shown at once: with the default 1000, a dataset of 250 rows gives
    // FLoaded 250, one of 5000 rows gives 1000 and views fetch the rest.
    FLoaded = std::min(FChunkSize, available());
    endResetModel();
}

void TDataSetModel::connectDataSet()
{
    if (!FDataSet)
        return;
    connect(FDataSet, &TDataSet::dataAboutToBeReset, this, &TDataSetModel::onAboutToReset);
    connect(FDataSet, &TDataSet::dataReset, this, &TDataSetModel::onReset);
    connect(FDataSet, &TDataSet::rowAboutToBeInserted, this, &TDataSetModel::onRowAboutToBeInserted);
    connect(FDataSet, &TDataSet::rowInserted, this, &TDataSetModel::onRowInserted);
    connect(FDataSet, &TDataSet::rowAboutToBeRemoved, this, &TDataSetModel::onRowAboutToBeRemoved);
    connect(FDataSet, &TDataSet::rowRemoved, this, &TDataSetModel::onRowRemoved);
    connect(FDataSet, &TDataSet::rowChanged, this, &TDataSetModel::onRowChanged);
    connect(FDataSet, &TDataSet::currentChanged, this, &TDataSetModel::onCurrentChanged);
    // Once the dataset is destroyed the QPointer reads null, so the model empties itself inside a
    // reset rather than report rows it can no longer read.
    connect(FDataSet, &QObject::destroyed, this, [this] {
        beginResetModel();
        FLoaded = 0;
        endResetModel();
    });
}

void TDataSetModel::SetColumns(const QStringList& fields, const QStringList& captions)
{
    beginResetModel();
    FFields = fields;
    FCaptions = captions;
    endResetModel();
}

QStringList TDataSetModel::ColumnFields() const
{
    // Explicit columns win; otherwise the dataset's field names, or an empty list when there is no
    // dataset.
    if (!FFields.isEmpty())
        return FFields;
    return FDataSet ? FDataSet->FieldNames() : QStringList();
}

QString TDataSetModel::ColumnField(int column) const
{
    return ColumnFields().value(column);
}

QString TDataSetModel::DataSetField(int column) const
{
    if (!FDataSet || !FDataSet->Active())
        return {};
    // FieldIndex resolves the column's name and FieldName returns the dataset's own spelling of
    // it, so a column set as "NAME" yields "name" when the dataset spells it that way.
    const int index = FDataSet->FieldIndex(ColumnField(column));
    return index < 0 ? QString() : FDataSet->FieldName(index);
}

int TDataSetModel::FieldColumn(const QString& field) const
{
    const QStringList fields = ColumnFields();
    // Matching ignores case, and the first matching column is returned.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TDataSetModel::SetChunkSize(int rows)
{
    // Zero or negative sizes are raised to 1 so each fetchMore makes progress.
    FChunkSize = std::max(1, rows);
}

int TDataSetModel::available() const
{
    return FDataSet ? FDataSet->RecordCount() : 0;
}

int TDataSetModel::fieldOf(int column) const
{
    if (!FDataSet)
        return -1;
    // Without explicit columns a column is the field at the same position; with them the field is
    // looked up by name, giving -1 when the dataset lacks it.
    if (FFields.isEmpty())
        return column < FDataSet->FieldCount() ? column : -1;
    return FDataSet->FieldIndex(FFields.value(column));
}

void TDataSetModel::EnsureRowLoaded(int row)
{
    // The target is clamped to the last visible row: asking for row 5000 with 1200 available and
    // 1000 loaded inserts rows 1000..1199. Nothing happens while a reset, insert or remove bracket
    // is open, since Qt does not allow nested begin calls, or when the row is already loaded.
    const int last = std::min(row, available() - 1);
    if (FResetting || FInserting || FRemoving || last < FLoaded)
        return;
    beginInsertRows(QModelIndex(), FLoaded, last);
    FLoaded = last + 1;
    endInsertRows();
}

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FLoaded;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    if (!FFields.isEmpty())
        return FFields.size();
    return FDataSet ? FDataSet->FieldCount() : 0;
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= FLoaded || !FDataSet)
        return QVariant();
    const int field = fieldOf(index.column());
    if (field < 0)
        return QVariant();
    const QVariant value = FDataSet->Value(index.row(), field);
    switch (role) {
    case Qt::DisplayRole:
        // NULL shows as an empty cell rather than as FormatValue's empty string.
        return value.isValid() && !value.isNull() ? QVariant(TDataSet::FormatValue(value)) : QVariant();
    case Qt::EditRole:
        return value;
    case Qt::TextAlignmentRole: {
        // Alignment follows the field's declared type, not the cell's value, so a NULL cell of a
        // numeric field is still right-aligned.
        const int type = FDataSet->FieldType(FDataSet->FieldName(field)).id();
        const bool number = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double
            || type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::Float
            || type == QMetaType::Short || type == QMetaType::UShort;
        return QVariant::fromValue(number ? Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter)
                                          : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    default:
        return QVariant();
    }
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= FLoaded || !FDataSet || !FDataSet->Active())
        return false;
    const int field = fieldOf(index.column());
    if (field < 0)
        return false;
    const QString name = FDataSet->FieldName(field);
    // Leaving an untouched new row removes it, so the edited row is followed by the
    // dataset's bookmark rather than by its index.
    if (!FDataSet->SetRecNo(index.row()))
        return false;
    // If this row is already being edited or inserted, the value is only stored; posting waits
    // until the dataset leaves the row.
    const TDataSet::TState state = FDataSet->State();
    if (state == TDataSet::dsEdit || state == TDataSet::dsInsert)
        return FDataSet->SetValue(name, value);
    if (!FDataSet->Edit())
        return false;
    // Cancel may set its own error text, so the SetValue error is saved and put back for callers
    // reading LastError().
    if (!FDataSet->SetValue(name, value)) {
        const QString error = FDataSet->LastError();
        FDataSet->Cancel();
        FDataSet->SetLastError(error);
        return false;
    }
    // On a failed Post the dataset stays in edit holding the typed value, and false is returned.
    return FDataSet->Post();
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        // Sections beyond the visible columns give no header text.
        if (section < 0 || section >= columnCount())
            return QVariant();
        if (!FFields.isEmpty()) {
            const QString caption = FCaptions.value(section);
            // An empty or missing caption falls back to the field name.
            return caption.isEmpty() ? FFields.value(section) : caption;
        }
        return FDataSet ? FDataSet->FieldName(section) : QVariant();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const int field = fieldOf(index.column());
    // A cell is editable only when the model allows editing, the column maps to a dataset field
    // and that field is not read-only.
    if (FEditable && field >= 0 && !FDataSet->IsReadOnly(FDataSet->FieldName(field)))
        f |= Qt::ItemIsEditable;
    return f;
}

void TDataSetModel::sort(int column, Qt::SortOrder order)
{
    if (!FDataSet)
        return;
    // A negative column clears the sort by passing an empty field name.
    FDataSet->SetSort(column < 0 ? QString() : ColumnField(column), order);
}

bool TDataSetModel::canFetchMore(const QModelIndex& parent) const
{
    // More is available either when the dataset holds rows the model does not show yet or when its
    // query still has unread pages.
    return !parent.isValid() && (FLoaded < available() || (FDataSet && !FDataSet->AtEnd()));
}

void TDataSetModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !FDataSet)
        return;
    // Example: with 1000 loaded, chunk 1000, 1500 available and the query not at its end, the
    // dataset is asked for 500 more rows, then rows up to 1999 are loaded, or fewer if the page
    // came back short.
    const int wanted = FLoaded + FChunkSize;
    if (wanted > available() && !FDataSet->AtEnd())
        FDataSet->FetchMore(wanted - available());  // the dataset reads the next page of its query
    EnsureRowLoaded(wanted - 1);
}

void TDataSetModel::FetchAll()
{
    if (!FDataSet)
        return;
    FDataSet->FetchAll();
    // After the dataset has read everything, all remaining visible rows enter the model in a
    // single insert bracket.
    EnsureRowLoaded(available() - 1);
}

// --- dataset notifications ---

void TDataSetModel::onAboutToReset()
{
    // Repeated about-to-reset signals open only one reset bracket.
    if (FResetting)
        return;
    FResetting = true;
    beginResetModel();
}

void TDataSetModel::onReset()
{
    // A reset that arrives without a preceding about-to-reset still gets its begin call, so begin
    // and end stay paired.
    if (!FResetting)
        beginResetModel();
    FResetting = false;
    FLoaded = std::min(FChunkSize, available());
    endResetModel();
}

void TDataSetModel::onRowAboutToBeInserted(int row)
{
    // An insert at FLoaded (directly after the shown rows) or before it is bracketed; one further
    // out is left to onRowInserted.
    if (FResetting || row > FLoaded)
        return;
    FInserting = true;
    beginInsertRows(QModelIndex(), row, row);
}

void TDataSetModel::onRowInserted(int row)
{
    // Set only when onRowAboutToBeInserted opened a bracket; in that case the model grows by
    // exactly one row.
    if (FInserting) {
        ++FLoaded;
        FInserting = false;
        endInsertRows();
        return;
    }
    EnsureRowLoaded(row);  // a row appended beyond the loaded ones: bring it in
}

void TDataSetModel::onRowAboutToBeRemoved(int row)
{
    // Removing a row the model never showed needs no notification, and FLoaded stays unchanged.
    if (FResetting || row >= FLoaded)
        return;
    FRemoving = true;
    beginRemoveRows(QModelIndex(), row, row);
}

void TDataSetModel::onRowRemoved(int)
{
    if (!FRemoving)
        return;
    --FLoaded;
    FRemoving = false;
    endRemoveRows();
}

void TDataSetModel::onRowChanged(int row)
{
    // Changes during a reset or to rows not yet loaded are not reported, because such rows are
    // read fresh when they are loaded.
    if (FResetting || row < 0 || row >= FLoaded)
        return;
    const int columns = columnCount();
    if (columns > 0)
        Q_EMIT dataChanged(index(row, 0), index(row, columns - 1));
}

void TDataSetModel::onCurrentChanged(int row)
{
    // Moving the current row past the loaded rows loads every row up to it, so the view can show
    // and select it.
    if (row >= FLoaded)
        EnsureRowLoaded(row);
}
