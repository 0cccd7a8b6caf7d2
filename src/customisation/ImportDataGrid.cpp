/*
 * Implements the import wizard's grid view. A private delegate gives each cell a frameless line
 * editor, commits and moves on when Enter is pressed inside it, and paints the highlighted cell
 * red by asking the grid for Highlighted() while styling each index. The view keeps the highlight
 * as a persistent index, so it follows the model when rows are removed, and SetGridModel clears it
 * before models are swapped. Outside an editor, keyPressEvent turns Enter into Tab, and turns the
 * menu key or Shift+F10 into the same columnTitleRightClicked signal that a right click on the
 * horizontal header emits.
 */
#include "ImportDataGrid.h"

#include "customisation/ImportGridModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Plain text editors; Enter leaves the editor towards the next cell like Tab; the
// highlighted cell is painted red.
class TImportCellDelegate : public QStyledItemDelegate {
public:
    // The grid is the delegate's QObject parent, so the grid deletes it; FGrid is only read in
    // initStyleOption to find the highlighted cell.
    TImportCellDelegate(TImportDataGrid* grid)
        : QStyledItemDelegate(grid)
        , FGrid(grid)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The editor starts from the EditRole value, which the model gives as the raw cell text
        // rather than the "yyyy-MM-dd" text shown in date columns.
        static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // The text goes back as EditRole; the model stores an emptied editor as a null cell.
        model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the one cell whose index equals the persistent highlight is restyled; once the
        // highlight is cleared it is invalid and never equals a painted cell's index.
        if (index == QModelIndex(FGrid->Highlighted())) {
            // red also while the cell is the selected one
            const QColor red(255, 120, 120);
            option->backgroundBrush = QBrush(red);
            // Highlight and HighlightedText are overridden too, so a selected highlighted cell
            // stays red with black text instead of taking the selection colours.
            option->palette.setColor(QPalette::Highlight, red);
            option->palette.setColor(QPalette::Text, Qt::black);
            option->palette.setColor(QPalette::HighlightedText, Qt::black);
        }
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Both the main Return key and the keypad Enter key are caught.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto* editor = qobject_cast<QWidget*>(object);
                // The commit comes before the close so the typed text reaches the model;
                // EditNextItem makes the view open the next cell's editor, as Tab does.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
                // Returning true keeps the key from reaching the line edit and the view.
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TImportDataGrid* FGrid;
};

}  // namespace

TImportDataGrid::TImportDataGrid(QWidget* parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("FBook"));
    setItemDelegate(new TImportCellDelegate(this));
    // AnyKeyPressed lets typing on the current cell start editing it straight away.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    // With CustomContextMenu the header emits customContextMenuRequested instead of handling the
    // right click itself.
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    horizontalHeader()->setDefaultSectionSize(110);
    verticalHeader()->setDefaultSectionSize(22);
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // logicalIndexAt gives -1 past the last column, so a click on the empty part of the header
        // emits nothing.
        const int column = horizontalHeader()->logicalIndexAt(pos);
        if (column >= 0)
            emit columnTitleRightClicked(column);
    });
}

void TImportDataGrid::SetGridModel(TImportGridModel* model)
{
    FModel = model;
    // The old highlight belongs to the old model, so it is dropped before the new model is set.
    FHighlight = QPersistentModelIndex();
    setModel(model);
}

void TImportDataGrid::Highlight(int row, int column)
{
    // The old index is kept so its cell can be repainted without red after FHighlight changes.
    const QModelIndex old = FHighlight;
    // With no model, or a row or column out of range, index() is invalid and the highlight is
    // removed; for example Highlight(-1, -1) only clears it.
    FHighlight = FModel ? QPersistentModelIndex(FModel->index(row, column)) : QPersistentModelIndex();
    if (old.isValid())
        update(old);
    if (FHighlight.isValid()) {
        // Making the cell current lets Enter or typing act on it at once, and scrollTo brings it
        // into view.
        setCurrentIndex(FHighlight);
        scrollTo(FHighlight);
        update(FHighlight);
    }
}

void TImportDataGrid::keyPressEvent(QKeyEvent* event)
{
    // The menu key (or Shift+F10) asks for the field of the current cell's column.
    if ((event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier))
        && currentIndex().isValid() && state() != QAbstractItemView::EditingState) {
        emit columnTitleRightClicked(currentIndex().column());
        return;
    }
    // While an editor is open, the delegate's event filter handles Enter; here, outside editing,
    // Enter is passed on as a Tab key with the same modifiers minus the keypad flag.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != QAbstractItemView::EditingState) {
        // The keypad flag is dropped so the made-up Tab carries no keypad modifier.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, event->modifiers() & ~Qt::KeypadModifier);
        QTableView::keyPressEvent(&tab);
        return;
    }
    QTableView::keyPressEvent(event);
}
