/*
 * Two-tab layout editor: a display-order page and an input-order page. The display-order page
 * pairs a dictionary grid with the list of displayed fields. The grid is a TDataSetModel over the
 * dictionary dataset, with a delegate per column. The input-order page pairs a field list with a
 * fixed grid of cells. Dragging does not use Qt's item-view drag; one event filter on the four
 * viewports starts a QDrag carrying "source:payload" and, on drop, dispatches on the target and
 * source pair to the six drop rules. Those rules emit InputOrderChanged or DisplayOrderChanged.
 * Items show captions but keep field names in Qt::UserRole. SetDictionary must come first; until
 * then captions fall back to the text given.
 */
#include "customisation/LayoutEditor.h"

#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "customisation/FieldKinds.h"
#include "customisation/LayoutText.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QSet>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kMime = QStringLiteral("application/x-norvale-layout");
// Fixed pixel width of each input-grid column.
constexpr int kCellWidth = 160;

// A column of the dictionary grid that is shown but not typed into. The dataset's
// fields stay writable: the offline designer adds rows through it.
class TReadOnlyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // With no editor created, a double click or key press on this column opens nothing.
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};

}  // namespace

// ---------------------------------------------------------------------------
// pick lists

TPickListDelegate::TPickListDelegate(const QStringList& texts, const QVariantList& values, QObject* parent)
    : QStyledItemDelegate(parent)
    , FTexts(texts)
    , FValues(values)
{
}

QString TPickListDelegate::TextOf(const QVariant& value) const
{
    // Matching ignores case, and a null value counts as empty text. A value found in no pair is
    // shown as its own trimmed text, so unknown codes stay visible.
    const QString v = value.isNull() ? QString() : value.toString().trimmed();
    for (int i = 0; i < FValues.size() && i < FTexts.size(); ++i)
        if (FValues.at(i).toString().compare(v, Qt::CaseInsensitive) == 0)
            return FTexts.at(i);
    return v;
}

QString TPickListDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    Q_UNUSED(locale)
    return TextOf(value);
}

QWidget* TPickListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    Q_UNUSED(option) Q_UNUSED(index)
    auto* box = new QComboBox(parent);
    // The combo lists only the texts. The value is found by position through FValues in
    // setModelData.
    box->addItems(FTexts);
    return box;
}

void TPickListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // findText returns -1 for a value not in the list, leaving the combo with no selection.
    if (auto* box = qobject_cast<QComboBox*>(editor))
        box->setCurrentIndex(box->findText(TextOf(index.data(Qt::EditRole))));
}

void TPickListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    // Nothing is written when the combo has no selection or there are more texts than values.
    if (!box || box->currentIndex() < 0 || box->currentIndex() >= FValues.size())
        return;
    // Writes only when the chosen text differs from the current one, so opening and closing the
    // editor leaves the dataset unmodified.
    if (TextOf(index.data(Qt::EditRole)) != box->currentText())
        model->setData(index, FValues.at(box->currentIndex()));
}

// ---------------------------------------------------------------------------
// the editor

TLayoutEditor::TLayoutEditor(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LayoutEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("PageControl_Layout"));
    layout->addWidget(FPages);

    // 显示顺序
    auto* displayPage = new QWidget(FPages);
    auto* displayLayout = new QHBoxLayout(displayPage);
    FDictGrid = new QTableView(displayPage);
    FDictGrid->setObjectName(QStringLiteral("DBGrid_Dictionary"));
    FDictGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FDictGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // 22 px row height, the same as the input grid below.
    FDictGrid->verticalHeader()->setDefaultSectionSize(22);
    FDisplayList = new QListWidget(displayPage);
    FDisplayList->setObjectName(QStringLiteral("ListBox_Display"));
    FDisplayList->setMaximumWidth(200);
    displayLayout->addWidget(FDictGrid, 1);
    displayLayout->addWidget(FDisplayList);
    FPages->addTab(displayPage, QStringLiteral("显示顺序"));

    // 录入顺序
    auto* inputPage = new QWidget(FPages);
    auto* inputLayout = new QHBoxLayout(inputPage);
    FFieldList = new QListWidget(inputPage);
    FFieldList->setObjectName(QStringLiteral("ListBox_Fields"));
    FFieldList->setMaximumWidth(180);
    // Fixed size of kRows by kColumns cells. A cell's index is row * kColumns + column throughout
    // this class.
    FInputGrid = new QTableWidget(LayoutText::kRows, LayoutText::kColumns, inputPage);
    FInputGrid->setObjectName(QStringLiteral("StringGrid_Input"));
    // Cells change only through drops and the drop rules, never by typing.
    FInputGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FInputGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FInputGrid->horizontalHeader()->hide();
    FInputGrid->verticalHeader()->setDefaultSectionSize(22);
    for (int c = 0; c < LayoutText::kColumns; ++c)
        FInputGrid->setColumnWidth(c, kCellWidth);
    inputLayout->addWidget(FFieldList);
    inputLayout->addWidget(FInputGrid, 1);
    FPages->addTab(inputPage, QStringLiteral("录入顺序"));

    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(FDictGrid), static_cast<QAbstractItemView*>(FDisplayList),
                                    static_cast<QAbstractItemView*>(FFieldList), static_cast<QAbstractItemView*>(FInputGrid)}) {
        // Turning off Qt's own item dragging leaves the viewport filter as the only drag path.
        // Accepting drops on the viewport is still needed so that drag events arrive at all.
        view->setDragDropMode(QAbstractItemView::NoDragDrop);
        view->viewport()->setAcceptDrops(true);
        view->viewport()->installEventFilter(this);
    }
}

TLayoutEditor::~TLayoutEditor() = default;

void TLayoutEditor::SetDictionary(TDataSet* dictionary, const QList<QPair<QString, int>>& userLists, bool captionsEditable)
{
    FDictionary = dictionary;
    // The model is made once and reused when the dictionary changes.
    if (!FDictModel) {
        FDictModel = new TDataSetModel(this);
        FDictGrid->setModel(FDictModel);
    }
    FDictModel->SetDataSet(dictionary);
    FDictModel->SetColumns({QStringLiteral("fieldname"), QStringLiteral("displayname"), QStringLiteral("datatype"),
                            QStringLiteral("displayitem"), QStringLiteral("notnull"), QStringLiteral("important")},
                           {QStringLiteral("字段名"), QStringLiteral("显示标题"), QStringLiteral("字段类型"),
                            QStringLiteral("下拉类型"), QStringLiteral("非空"), QStringLiteral("重要")});
    // The underlying dataset stays writable. Per-column delegates decide what the user may type.
    FDictModel->SetEditable(true);
    QStringList kindTexts;
    QVariantList kindValues;
    for (const TColumnKind& k : FieldKinds::All()) {
        kindTexts << k.Caption;
        kindValues << k.DataType;
    }
    // no list: an empty entry, unless a list has the code 0
    QStringList listTexts;
    QVariantList listValues;
    // Code 0 is the entry for no list. If no user list already uses 0, an empty entry with that
    // code is added first, so the value can still be shown and chosen.
    if (std::none_of(userLists.begin(), userLists.end(), [](const auto& l) { return l.second == 0; })) {
        listTexts << QString();
        listValues << 0;
    }
    for (const auto& l : userLists) {
        listTexts << l.first;
        listValues << l.second;
    }
    const auto replace = [this](int column, QAbstractItemDelegate* delegate) {
        // The grid does not own delegates set per column. Each old one is deleted after being
        // swapped out, so repeated calls do not pile them up.
        QAbstractItemDelegate* old = FDictGrid->itemDelegateForColumn(column);
        FDictGrid->setItemDelegateForColumn(column, delegate);
        delete old;
    };
    replace(0, new TReadOnlyDelegate(FDictGrid));
    replace(1, captionsEditable ? new QStyledItemDelegate(FDictGrid) : new TReadOnlyDelegate(FDictGrid));
    replace(2, new TPickListDelegate(kindTexts, kindValues, FDictGrid));
    replace(3, new TPickListDelegate(listTexts, listValues, FDictGrid));
    const QStringList yesNo = {QStringLiteral("否"), QStringLiteral("是")};
    // Flags map 0 to the first text and 1 to the second.
    replace(4, new TPickListDelegate(yesNo, {0, 1}, FDictGrid));
    replace(5, new TPickListDelegate(yesNo, {0, 1}, FDictGrid));
    FDictGrid->setColumnWidth(0, 150);
    FDictGrid->setColumnWidth(1, 110);
    // Rebuilds the field list from the new dictionary, which also recolours placed fields.
    ReloadFields();
}

QString TLayoutEditor::dictValue(int row, const char* field) const
{
    // Returns empty text without an active dictionary or when the dataset lacks the field. Callers
    // treat that as no value.
    if (!FDictionary || !FDictionary->Active())
        return QString();
    const int f = FDictionary->FieldIndex(QLatin1String(field));
    return f < 0 ? QString() : TDataSet::FormatValue(FDictionary->Value(row, f)).trimmed();
}

void TLayoutEditor::ReloadFields()
{
    FFieldList->clear();
    const int rows = FDictionary && FDictionary->Active() ? FDictionary->RecordCount() : 0;
    for (int r = 0; r < rows; ++r) {
        const QString field = dictValue(r, "fieldname");
        QString caption = dictValue(r, "displayname");
        // A field without a caption is listed under its field name. UserRole keeps the field name
        // for drags and markPlaced.
        auto* item = new QListWidgetItem(caption.isEmpty() ? field : caption, FFieldList);
        item->setData(Qt::UserRole, field);
    }
    markPlaced();
}

QString TLayoutEditor::CaptionOf(const QString& field) const
{
    const int rows = FDictionary && FDictionary->Active() ? FDictionary->RecordCount() : 0;
    // The field name matches regardless of case and surrounding spaces. An empty caption, or no
    // matching row, returns the field as given.
    for (int r = 0; r < rows; ++r)
        if (dictValue(r, "fieldname").compare(field.trimmed(), Qt::CaseInsensitive) == 0) {
            const QString caption = dictValue(r, "displayname");
            return caption.isEmpty() ? field : caption;
        }
    return field;
}

QString TLayoutEditor::FieldOf(const QString& caption) const
{
    const int rows = FDictionary && FDictionary->Active() ? FDictionary->RecordCount() : 0;
    for (int r = 0; r < rows; ++r)
        if (dictValue(r, "displayname") == caption.trimmed())
            return dictValue(r, "fieldname");
    return QString();
}

void TLayoutEditor::SetInputOrder(const QStringList& lines)
{
    FInputGrid->clearContents();
    for (int i = 0; i < LayoutText::kCells && i < lines.size(); ++i) {
        const QString field = lines.at(i).trimmed();
        if (field.isEmpty())
            continue;
        auto* item = new QTableWidgetItem(CaptionOf(field));
        item->setData(Qt::UserRole, field);
        FInputGrid->setItem(i / LayoutText::kColumns, i % LayoutText::kColumns, item);
    }
    markPlaced();
}

QStringList TLayoutEditor::Cells() const
{
    QStringList cells;
    for (int i = 0; i < LayoutText::kCells; ++i) {
        const QTableWidgetItem* item = FInputGrid->item(i / LayoutText::kColumns, i % LayoutText::kColumns);
        // Returns the shown captions. Empty cells count, so the list always has kCells entries.
        cells << (item ? item->text() : QString());
    }
    return cells;
}

QString TLayoutEditor::InputOrderText() const
{
    QStringList fields;
    for (int i = 0; i < LayoutText::kCells; ++i) {
        const QTableWidgetItem* item = FInputGrid->item(i / LayoutText::kColumns, i % LayoutText::kColumns);
        // Unlike Cells, this reads field names, and empty cells stay as empty strings so positions
        // are kept.
        fields << (item ? item->data(Qt::UserRole).toString() : QString());
    }
    return LayoutText::InputOrderText(fields, nullptr);
}

void TLayoutEditor::SetDisplayFields(const QStringList& fields)
{
    FDisplayList->clear();
    for (const QString& f : fields) {
        if (f.trimmed().isEmpty())
            continue;
        // With FDisplayNames set, entries show the field name rather than the caption. Blank
        // fields are skipped.
        auto* item = new QListWidgetItem(FDisplayNames ? f.trimmed() : CaptionOf(f), FDisplayList);
        item->setData(Qt::UserRole, f.trimmed());
    }
}

QStringList TLayoutEditor::DisplayFields() const
{
    QStringList out;
    for (int i = 0; i < FDisplayList->count(); ++i)
        out << FDisplayList->item(i)->data(Qt::UserRole).toString();
    return out;
}

QStringList TLayoutEditor::DisplayCaptions() const
{
    QStringList out;
    for (const QString& f : DisplayFields())
        out << CaptionOf(f);
    return out;
}

bool TLayoutEditor::IsPlaced(const QString& caption) const
{
    for (int i = 0; i < FFieldList->count(); ++i)
        if (FFieldList->item(i)->text() == caption)
            return FFieldList->item(i)->foreground().color() == QColor(Qt::blue);
    return false;
}

void TLayoutEditor::markPlaced()
{
    QSet<QString> placed;
    for (int i = 0; i < LayoutText::kCells; ++i)
        if (const QTableWidgetItem* item = FInputGrid->item(i / LayoutText::kColumns, i % LayoutText::kColumns))
            placed.insert(item->data(Qt::UserRole).toString().toLower());
    for (int i = 0; i < FFieldList->count(); ++i) {
        QListWidgetItem* item = FFieldList->item(i);
        item->setForeground(placed.contains(item->data(Qt::UserRole).toString().toLower()) ? QColor(Qt::blue)
                                                                                          : QColor(Qt::black));
    }
}

// ---------------------------------------------------------------------------
// the drop rules

void TLayoutEditor::SwapCells(int from, int to)
{
    // Cell indices come from cellAt, which gives -1 outside the grid. That, a same-cell drop, and
    // any index past kCells do nothing.
    if (from == to || from < 0 || to < 0 || from >= LayoutText::kCells || to >= LayoutText::kCells)
        return;
    const int fr = from / LayoutText::kColumns, fc = from % LayoutText::kColumns;
    const int tr = to / LayoutText::kColumns, tc = to % LayoutText::kColumns;
    // Both items are taken out before either is placed, so setItem never deletes one of them. If
    // one cell is empty, the other item simply moves there.
    QTableWidgetItem* a = FInputGrid->takeItem(fr, fc);
    QTableWidgetItem* b = FInputGrid->takeItem(tr, tc);
    if (a)
        FInputGrid->setItem(tr, tc, a);
    if (b)
        FInputGrid->setItem(fr, fc, b);
    markPlaced();
    Q_EMIT InputOrderChanged();
}

void TLayoutEditor::PutField(const QString& field, int cell)
{
    if (field.trimmed().isEmpty() || cell < 0 || cell >= LayoutText::kCells)
        return;
    // An occupied target cell gets the new item, and the table discards the old one.
    auto* item = new QTableWidgetItem(CaptionOf(field));
    item->setData(Qt::UserRole, field.trimmed());
    FInputGrid->setItem(cell / LayoutText::kColumns, cell % LayoutText::kColumns, item);
    markPlaced();
    Q_EMIT InputOrderChanged();
}

void TLayoutEditor::EmptyCell(int cell)
{
    if (cell < 0 || cell >= LayoutText::kCells)
        return;
    // Taking an empty cell yields null, and deleting null does nothing. The signal is still
    // emitted.
    delete FInputGrid->takeItem(cell / LayoutText::kColumns, cell % LayoutText::kColumns);
    markPlaced();
    Q_EMIT InputOrderChanged();
}

void TLayoutEditor::InsertDisplayEntry(int dictionaryRow, int position)
{
    // The payload is a dictionary row. A row without a field name adds nothing.
    const QString field = dictValue(dictionaryRow, "fieldname");
    if (field.isEmpty())
        return;
    // An out-of-range position, including -1 from a drop below the entries, means the end of the
    // list.
    if (position < 0 || position > FDisplayList->count())
        position = FDisplayList->count();
    // Each field appears at most once: an existing entry for it, matched regardless of case, is
    // removed first. If that entry lay before the drop gap, the gap shifts up one. For example,
    // dropping A of [A,B,C] at 3 removes A, sets the position to 2 and gives [B,C,A].
    for (int i = 0; i < FDisplayList->count(); ++i) {
        if (FDisplayList->item(i)->data(Qt::UserRole).toString().compare(field, Qt::CaseInsensitive) == 0) {
            delete FDisplayList->takeItem(i);
            if (i < position)
                --position;
            break;
        }
    }
    auto* item = new QListWidgetItem(FDisplayNames ? field : CaptionOf(field));
    item->setData(Qt::UserRole, field);
    FDisplayList->insertItem(position, item);
    FDisplayList->setCurrentItem(item);
    Q_EMIT DisplayOrderChanged();
}

void TLayoutEditor::MoveDisplayEntry(int from, int to)
{
    if (from < 0 || from >= FDisplayList->count() || from == to)
        return;
    QListWidgetItem* item = FDisplayList->takeItem(from);
    // to is a gap counted before removal. After taking the item, a gap behind it moves up one. For
    // example, moving 0 to 2 in [A,B,C] gives position 1 and [B,A,C]. A gap at or past the old
    // end, or -1, goes to the end.
    if (to < 0 || to > FDisplayList->count())
        to = FDisplayList->count();
    else if (from < to)
        --to;
    FDisplayList->insertItem(to, item);
    FDisplayList->setCurrentItem(item);
    Q_EMIT DisplayOrderChanged();
}

void TLayoutEditor::RemoveDisplayEntry(int index)
{
    if (index < 0 || index >= FDisplayList->count())
        return;
    // Nothing here hides the field elsewhere; the dictionary row stays as it is.
    delete FDisplayList->takeItem(index);
    Q_EMIT DisplayOrderChanged();
}

// ---------------------------------------------------------------------------
// dragging

TLayoutEditor::TSource TLayoutEditor::sourceOf(QObject* viewport) const
{
    // Watched objects are the viewports, not the views themselves.
    if (viewport == FFieldList->viewport())
        return srcFieldList;
    if (viewport == FInputGrid->viewport())
        return srcInputGrid;
    if (viewport == FDisplayList->viewport())
        return srcDisplayList;
    if (viewport == FDictGrid->viewport())
        return srcDictionary;
    return srcNone;
}

int TLayoutEditor::cellAt(const QPoint& pos) const
{
    const int row = FInputGrid->rowAt(pos.y());
    const int column = FInputGrid->columnAt(pos.x());
    // This is -1 whenever the point lies outside the rows or columns, for example below the last
    // row.
    return row < 0 || column < 0 ? -1 : row * LayoutText::kColumns + column;
}

int TLayoutEditor::displayRowAt(const QPoint& pos) const
{
    const QModelIndex index = FDisplayList->indexAt(pos);
    return index.isValid() ? index.row() : -1;
}

void TLayoutEditor::startDrag(TSource source, const QPoint& pos)
{
    QString payload;
    // Each source sends its own payload: a field name, an occupied cell index, a display row or a
    // dictionary row. An empty payload means nothing under the press point, so no drag starts.
    switch (source) {
    case srcFieldList:
        if (QListWidgetItem* item = FFieldList->itemAt(pos))
            payload = item->data(Qt::UserRole).toString();
        break;
    case srcInputGrid: {
        const int cell = cellAt(pos);
        if (cell >= 0 && FInputGrid->item(cell / LayoutText::kColumns, cell % LayoutText::kColumns))
            payload = QString::number(cell);
        break;
    }
    case srcDisplayList:
        if (displayRowAt(pos) >= 0)
            payload = QString::number(displayRowAt(pos));
        break;
    case srcDictionary: {
        const int row = FDictGrid->rowAt(pos.y());
        if (row >= 0)
            payload = QString::number(row);
        break;
    }
    case srcNone:
        break;
    }
    if (payload.isEmpty())
        return;
    auto* mime = new QMimeData;
    // The source is sent as its enum number so that drop can tell where the payload came from, for
    // example "1:5".
    mime->setData(kMime, (QString::number(source) + QLatin1Char(':') + payload).toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // exec runs the drag until it ends. The drop itself has already made every change, so the
    // returned action is not used.
    drag->exec(Qt::MoveAction);
}

bool TLayoutEditor::drop(TSource target, const QPoint& pos, const QByteArray& data)
{
    const QString text = QString::fromUtf8(data);
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    // The prefix is read back as a TSource. Its meaning depends on this class's enum order.
    const auto source = static_cast<TSource>(text.left(colon).toInt());
    const QString payload = text.mid(colon + 1);
    if (target == srcInputGrid && source == srcInputGrid) {
        SwapCells(payload.toInt(), cellAt(pos));
    } else if (target == srcInputGrid && source == srcFieldList) {
        PutField(payload, cellAt(pos));
    } else if (target == srcFieldList && source == srcInputGrid) {
        EmptyCell(payload.toInt());
    } else if (target == srcDisplayList && source == srcDictionary) {
        InsertDisplayEntry(payload.toInt(), displayRowAt(pos));
    } else if (target == srcDisplayList && source == srcDisplayList) {
        MoveDisplayEntry(payload.toInt(), displayRowAt(pos));
    } else if (target == srcDictionary && source == srcDisplayList) {
        RemoveDisplayEntry(payload.toInt());
    } else {
        return false;
    }
    return true;
}

bool TLayoutEditor::eventFilter(QObject* watched, QEvent* event)
{
    const TSource source = sourceOf(watched);
    if (source == srcNone)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            // Only a left press arms a drag. The position is kept so that the drag picks the item
            // under the press, not under the moved cursor.
            FPressPos = e->position().toPoint();
            FPressSource = source;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if ((e->buttons() & Qt::LeftButton) && FPressSource == source
            && (e->position().toPoint() - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
            // Disarmed before starting, so one press starts at most one drag. Returning true keeps
            // the view from also treating the move as a selection drag.
            FPressSource = srcNone;
            startDrag(source, FPressPos);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        FPressSource = srcNone;
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDropEvent*>(event);
        // Any payload of this mime type is accepted while hovering. Whether the pair makes sense
        // is decided only on drop.
        if (e->mimeData()->hasFormat(kMime)) {
            e->setDropAction(Qt::MoveAction);
            e->accept();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (e->mimeData()->hasFormat(kMime) && drop(source, e->position().toPoint(), e->mimeData()->data(kMime))) {
            e->setDropAction(Qt::MoveAction);
            e->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
