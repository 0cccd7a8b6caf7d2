/*
 * Builds the display/sort page from two list widgets placed side by side: a wrapping grid of field
 * check boxes and a narrow list of sort entries. Each list stores its data on the items under
 * custom roles and reads it back in row order through Entries, so dragging is how the order
 * changes. Moves within a list reinsert the same item object. Dragging a field onto the sort list
 * adds its caption there, and dragging a sort entry out of that list removes it.
 */
#include "DisplaySortView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QResizeEvent>
#include <QStyle>

namespace {

// Roles start at Qt::UserRole so they cannot clash with Qt's own roles; the sort list uses only
// CaptionRole.
enum TRole { FieldNameRole = Qt::UserRole, TableNameRole, CaptionRole };

const QColor kOtherTable(0, 128, 0);

// Reordering by dragging: the entry (with its tick) moves to `to`, clamped to the list.
void moveListItem(QListWidget* list, int from, int to)
{
    if (from < 0 || from >= list->count())
        return;
    // An invalid source row does nothing, and the target is clamped: with 5 entries, 9 becomes 4
    // and -3 becomes 0.
    to = std::clamp(to, 0, list->count() - 1);
    if (from == to)
        return;
    // Signals are held back while the item is taken out and put back, so the sort list's
    // itemChanged handler sees no intermediate state; the reinserted item keeps its tick and
    // roles.
    const QSignalBlocker block(list);
    QListWidgetItem* it = list->takeItem(from);
    list->insertItem(to, it);
    list->setCurrentItem(it);
}

}  // namespace

// ---------------------------------------------------------------------------
// TDisplayFieldList

TDisplayFieldList::TDisplayFieldList(QWidget* parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("CheckListBox_Fields"));
    setViewMode(QListView::ListMode);
    // Left-to-right flow with wrapping and Adjust lays the items out in rows that reflow on
    // resize; updateGrid sets the cell size that turns them into columns.
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void TDisplayFieldList::SetEntries(const QList<TDisplayFieldEntry>& entries)
{
    clear();
    for (const TDisplayFieldEntry& e : entries) {
        auto* item = new QListWidgetItem(e.Caption, this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        item->setCheckState(e.Checked ? Qt::Checked : Qt::Unchecked);
        item->setData(FieldNameRole, e.FieldName);
        item->setData(TableNameRole, e.TableName);
        if (e.OtherTable())
            item->setForeground(kOtherTable);
    }
    updateGrid();
}

// Entries are rebuilt in the current row order, so any reordering the user has done is reflected,
// and Caption is read from the item text.
QList<TDisplayFieldEntry> TDisplayFieldList::Entries() const
{
    QList<TDisplayFieldEntry> out;
    for (int i = 0; i < count(); ++i) {
        const QListWidgetItem* it = item(i);
        TDisplayFieldEntry e;
        e.Caption = it->text();
        e.FieldName = it->data(FieldNameRole).toString();
        e.TableName = it->data(TableNameRole).toString();
        e.Checked = it->checkState() == Qt::Checked;
        out << e;
    }
    return out;
}

void TDisplayFieldList::MoveEntry(int from, int to)
{
    moveListItem(this, from, to);
}

void TDisplayFieldList::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    updateGrid();
}

void TDisplayFieldList::updateGrid()
{
    // four columns of check boxes across the page
    // (room kept for a vertical scroll bar, which narrows the viewport without a resize)
    const int room = viewport()->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 8;
    // Example: a 500-pixel viewport with a 16-pixel scroll bar leaves 476, so cells are 119 wide;
    // below 240 pixels of room the 60-pixel floor applies and fewer than four columns fit.
    const int width = std::max(60, room / 4);
    const QSize cell(width, fontMetrics().height() + 6);
    setGridSize(cell);
    for (int i = 0; i < count(); ++i)
        item(i)->setSizeHint(QSize(cell.width() - 2, cell.height()));
}

void TDisplayFieldList::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void TDisplayFieldList::dragMoveEvent(QDragMoveEvent* event)
{
    // Only drags started in this list are accepted, so sort entries dragged over the field list
    // are refused.
    if (event->source() == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TDisplayFieldList::dropEvent(QDropEvent* event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    // The dragged item is the current one, because selection is single; dropping below the last
    // entry moves it to the end.
    const int from = currentRow();
    const QModelIndex at = indexAt(event->position().toPoint());
    MoveEntry(from, at.isValid() ? at.row() : count() - 1);
    event->setDropAction(Qt::IgnoreAction);  // the move is done; the view must not remove the item
    event->accept();
}

// ---------------------------------------------------------------------------
// TSortFieldList

TSortFieldList::TSortFieldList(QWidget* parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("CheckListBox_Sort"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Ticking fires itemChanged, and the text is rebuilt from CaptionRole and the new tick;
    // signals are blocked because setText would fire itemChanged again and re-enter this handler.
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) {
        // ticking repaints the entry with its direction
        const TSortEntry e{it->data(CaptionRole).toString(), it->checkState() == Qt::Checked};
        const QSignalBlocker block(this);
        it->setText(TDisplaySortFields::SortText(e));
    });
}

QListWidgetItem* TSortFieldList::newItem(const TSortEntry& entry)
{
    auto* item = new QListWidgetItem(TDisplaySortFields::SortText(entry));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
    item->setData(CaptionRole, entry.Caption);
    item->setCheckState(entry.Descending ? Qt::Checked : Qt::Unchecked);
    return item;
}

void TSortFieldList::SetEntries(const QList<TSortEntry>& entries)
{
    const QSignalBlocker block(this);
    clear();
    for (const TSortEntry& e : entries)
        addItem(newItem(e));
}

QList<TSortEntry> TSortFieldList::Entries() const
{
    QList<TSortEntry> out;
    for (int i = 0; i < count(); ++i)
        out << TSortEntry{item(i)->data(CaptionRole).toString(), item(i)->checkState() == Qt::Checked};
    return out;
}

bool TSortFieldList::InsertCaption(const QString& caption, int position)
{
    // The insertion is first tried on a copy of the entries, which settles both whether the
    // caption is already present and its row; then only the one new item is added to the widget.
    QList<TSortEntry> entries = Entries();
    if (!TDisplaySortFields::InsertSortEntry(entries, caption, position))
        return false;
    const int row = TDisplaySortFields::IndexOfCaption(entries, caption);
    const QSignalBlocker block(this);
    insertItem(row, newItem(entries[row]));
    setCurrentRow(row);
    return true;
}

void TSortFieldList::MoveEntry(int from, int to)
{
    moveListItem(this, from, to);
}

void TSortFieldList::RemoveEntry(int row)
{
    delete takeItem(row);
}

int TSortFieldList::dropRow(const QPoint& pos) const
{
    const QModelIndex at = indexAt(pos);
    return at.isValid() ? at.row() : count();  // below the last entry: at the end
}

void TSortFieldList::startDrag(Qt::DropActions supportedActions)
{
    const int row = currentRow();
    if (row < 0)
        return;
    // Reset before each drag. exec blocks until the drop ends, and dropEvent sets this flag when
    // the drop lands back in this list.
    FDroppedHere = false;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(item(row)->data(CaptionRole).toString());
    drag->setMimeData(mime);
    drag->exec(supportedActions, Qt::MoveAction);
    // an entry dragged onto another control leaves the sort list
    if (!FDroppedHere && row < count())
        RemoveEntry(row);
}

void TSortFieldList::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void TSortFieldList::dragMoveEvent(QDragMoveEvent* event)
{
    // sort entries and field-list entries are taken
    if (event->source() == this || qobject_cast<TDisplayFieldList*>(event->source())) {
        // Both sources are offered a copy, not a move, and the drop reports IgnoreAction, so no
        // view deletes an item by itself; the moves and inserts are done by hand.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TSortFieldList::dropEvent(QDropEvent* event)
{
    // For a point below the last entry, dropRow returns count(): an inserted caption then goes to
    // the end, while a move maps it to the last row.
    const int row = dropRow(event->position().toPoint());
    if (event->source() == this) {
        FDroppedHere = true;
        MoveEntry(currentRow(), row >= count() ? count() - 1 : row);
    } else if (auto* fields = qobject_cast<TDisplayFieldList*>(event->source())) {
        // The caption comes from the field list's current item, which is the field being dragged;
        // the mime text is not read.
        if (QListWidgetItem* it = fields->currentItem())
            InsertCaption(it->text(), row);
    }
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

// ---------------------------------------------------------------------------
// TDisplaySortView

TDisplaySortView::TDisplaySortView(QWidget* parent)
    : QWidget(parent)
    , FFields(new TDisplayFieldList(this))
    , FSort(new TSortFieldList(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(FFields, 1);
    layout->addWidget(FSort);
    // The sort list's fixed width is a sample caption's text width plus 40, at least 150; the
    // field list takes the remaining space.
    FSort->setFixedWidth(std::max(150, fontMetrics().horizontalAdvance(QStringLiteral("↓[降序]客户名称名称名称")) + 40));
}

QString TDisplaySortView::SortExpression() const
{
    return TDisplaySortFields::SortExpression(FFields->Entries(), FSort->Entries());
}
