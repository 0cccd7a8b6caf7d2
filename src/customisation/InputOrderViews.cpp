/*
 * Four Qt item views that pass drags to each other as one "kind:value" text under a single custom
 * mime type. Each view builds its payload in mimeData, accepts only certain kinds in drag enter
 * and move through acceptKinds, and on drop parses the payload again and hands it to its OnDrop
 * callback with the drop position. Keys are turned into callbacks the same way. No view changes
 * its own items on a drop or key: the window does that through the callbacks. While a callback is
 * unset, the drops or keys it would handle are ignored or passed to the base class.
 */
#include "InputOrderViews.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>

namespace InputOrderViews {

namespace {

// The result becomes the drag's payload, for example "cell:2,3", stored as UTF-8. Qt's drag takes
// over the returned object.
QMimeData* makeMime(const QString& kind, const QString& value)
{
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(MimeType), (kind + QLatin1Char(':') + value).toUtf8());
    return mime;
}

// Splits at the first colon only, so a value that itself holds colons arrives whole. It returns
// false for a foreign format or a text with no colon, and leaves *drag untouched then.
bool readMime(const QMimeData* mime, TDrag* drag)
{
    if (!mime || !mime->hasFormat(QLatin1String(MimeType)))
        return false;
    const QString text = QString::fromUtf8(mime->data(QLatin1String(MimeType)));
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    drag->Kind = text.left(colon);
    drag->Value = text.mid(colon + 1);
    return true;
}

// Accepts a drag of one of `kinds`.
template <typename Event>
void acceptKinds(Event* event, const QStringList& kinds)
{
    // Hovering shows a move. The drop handlers then report a copy instead, so the source view
    // never removes its item itself.
    TDrag drag;
    if (readMime(event->mimeData(), &drag) && kinds.contains(drag.Kind)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Shared by all four views. Single selection means each drag carries one item, and mimeData reads
// the first entry of its list.
void setupDrag(QAbstractItemView* view)
{
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::MoveAction);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
}

// These prefixes are written by one view and tested by the others, so both sides must use the same
// strings.
const QString kField = QStringLiteral("field");
const QString kCell = QStringLiteral("cell");
const QString kDict = QStringLiteral("dict");
const QString kDisplay = QStringLiteral("display");

}  // namespace

// --- field list ---

TFieldList::TFieldList(QWidget* parent) : QListWidget(parent)
{
    setupDrag(this);
    // Reports the item's caption, not a field name. Nothing happens while OnPick is unset.
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (OnPick && item)
            OnPick(item->text());
    });
}

QMimeData* TFieldList::mimeData(const QList<QListWidgetItem*>& items) const
{
    // The caption of the dragged item is the value. An empty list gives no mime data, so no drag
    // starts.
    return items.isEmpty() ? nullptr : makeMime(kField, items.first()->text());
}

QStringList TFieldList::mimeTypes() const { return {QLatin1String(MimeType)}; }
// The list takes only grid cells, which the window then empties.
void TFieldList::dragEnterEvent(QDragEnterEvent* event) { acceptKinds(event, {kCell}); }
void TFieldList::dragMoveEvent(QDragMoveEvent* event) { acceptKinds(event, {kCell}); }

void TFieldList::dropEvent(QDropEvent* event)
{
    TDrag drag;
    // An unset OnDrop makes the drop ignored, so the cell stays where it is.
    if (readMime(event->mimeData(), &drag) && drag.Kind == kCell && OnDrop) {
        event->setDropAction(Qt::CopyAction);  // nothing for the source view to remove
        event->accept();
        OnDrop(drag);
    } else {
        event->ignore();
    }
}

void TFieldList::keyPressEvent(QKeyEvent* event)
{
    // Enter picks the current item like a double click. Any other key, or no current item, goes to
    // the normal list handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem() && OnPick) {
        OnPick(currentItem()->text());
        return;
    }
    QListWidget::keyPressEvent(event);
}

// --- input grid ---

TInputGrid::TInputGrid(QWidget* parent) : QTableWidget(parent)
{
    setupDrag(this);
    // Cells are filled only through drops and cleared only through keys, never typed into.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

QMimeData* TInputGrid::mimeData(const QList<QTableWidgetItem*>& items) const
{
    if (items.isEmpty())
        return nullptr;
    // The value is "row,column", for example "2,3". Since it has no colon, readMime keeps it
    // whole.
    return makeMime(kCell, QString::number(items.first()->row()) + QLatin1Char(',') + QString::number(items.first()->column()));
}

QStringList TInputGrid::mimeTypes() const { return {QLatin1String(MimeType)}; }
// The grid takes fields from the list and its own cells, so a cell can be moved within the grid.
void TInputGrid::dragEnterEvent(QDragEnterEvent* event) { acceptKinds(event, {kField, kCell}); }
void TInputGrid::dragMoveEvent(QDragMoveEvent* event) { acceptKinds(event, {kField, kCell}); }

void TInputGrid::dropEvent(QDropEvent* event)
{
    TDrag drag;
    // The drop needs a cell under the cursor. A drop on empty viewport space is ignored.
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && readMime(event->mimeData(), &drag) && (drag.Kind == kField || drag.Kind == kCell) && OnDrop) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        OnDrop(drag, at.row(), at.column());
    } else {
        event->ignore();
    }
}

void TInputGrid::keyPressEvent(QKeyEvent* event)
{
    // Delete or Backspace on a current cell asks the window to empty it. Without OnClear the key
    // goes to the table.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && currentIndex().isValid() && OnClear) {
        OnClear(currentIndex().row(), currentIndex().column());
        return;
    }
    QTableWidget::keyPressEvent(event);
}

// --- display list ---

TDisplayList::TDisplayList(QWidget* parent) : QListWidget(parent)
{
    setupDrag(this);
}

QMimeData* TDisplayList::mimeData(const QList<QListWidgetItem*>& items) const
{
    // The value is the entry's row at the time the drag starts.
    return items.isEmpty() ? nullptr : makeMime(kDisplay, QString::number(row(items.first())));
}

QStringList TDisplayList::mimeTypes() const { return {QLatin1String(MimeType)}; }
void TDisplayList::dragEnterEvent(QDragEnterEvent* event) { acceptKinds(event, {kDict, kDisplay}); }
void TDisplayList::dragMoveEvent(QDragMoveEvent* event) { acceptKinds(event, {kDict, kDisplay}); }

void TDisplayList::dropEvent(QDropEvent* event)
{
    TDrag drag;
    if (readMime(event->mimeData(), &drag) && (drag.Kind == kDict || drag.Kind == kDisplay) && OnDrop) {
        // A drop below the last entry reports count(), meaning the end of the list.
        const QModelIndex at = indexAt(event->position().toPoint());
        event->setDropAction(Qt::CopyAction);
        event->accept();
        OnDrop(drag, at.isValid() ? at.row() : count());
    } else {
        event->ignore();
    }
}

void TDisplayList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && currentRow() >= 0 && OnRemove) {
        OnRemove(currentRow());
        return;
    }
    if ((event->modifiers() & Qt::ControlModifier) && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        && currentRow() >= 0 && OnDrop) {
        // Ctrl+Up/Down moves the entry (the keyboard's drag within the list)
        const int from = currentRow();
        // Positions are gaps counted before the entry is taken out, so moving down needs the gap
        // after the next entry. For example, from 1 down gives 3, and from 1 up gives 0.
        const int to = event->key() == Qt::Key_Up ? from - 1 : from + 2;
        // This bound keeps the first entry from moving up and the last from moving down. The key
        // is still consumed in those cases.
        if (to >= 0 && to <= count())
            OnDrop({kDisplay, QString::number(from)}, to);
        return;
    }
    QListWidget::keyPressEvent(event);
}

// --- dictionary grid ---

TDictionaryGrid::TDictionaryGrid(QWidget* parent) : QTableWidget(parent)
{
    setupDrag(this);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
}

QMimeData* TDictionaryGrid::mimeData(const QList<QTableWidgetItem*>& items) const
{
    if (items.isEmpty())
        return nullptr;
    // The value is the field name in column 0 of the dragged row, whichever column the drag began
    // in. An empty column 0 yields no mime data, so no drag starts.
    const QTableWidgetItem* name = item(items.first()->row(), 0);
    return name ? makeMime(kDict, name->text()) : nullptr;
}

QStringList TDictionaryGrid::mimeTypes() const { return {QLatin1String(MimeType)}; }
void TDictionaryGrid::dragEnterEvent(QDragEnterEvent* event) { acceptKinds(event, {kDisplay}); }
void TDictionaryGrid::dragMoveEvent(QDragMoveEvent* event) { acceptKinds(event, {kDisplay}); }

void TDictionaryGrid::dropEvent(QDropEvent* event)
{
    TDrag drag;
    if (readMime(event->mimeData(), &drag) && drag.Kind == kDisplay && OnDrop) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        OnDrop(drag);
    } else {
        event->ignore();
    }
}

void TDictionaryGrid::keyPressEvent(QKeyEvent* event)
{
    // Insert asks for the current row's field to be shown. Other keys keep the table's editing
    // behaviour.
    if (event->key() == Qt::Key_Insert && currentRow() >= 0 && OnShow) {
        OnShow(currentRow());
        return;
    }
    QTableWidget::keyPressEvent(event);
}

}  // namespace InputOrderViews
