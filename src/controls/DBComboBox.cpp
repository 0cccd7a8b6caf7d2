/*
 * Implements the list drop-down that mirrors a hidden TDBEdit. SyncFromEdit maps the edit's text
 * to an item, stored value first and then display text, and onUserChange maps the user's typing or
 * choice back to a value and writes it through the edit. FSyncing is set around each programmatic
 * change on either side, so the signals these cause do not feed back the other way. The colour
 * list uses a delegate and its own paintEvent to fill items with their colour, and a shared event
 * filter keeps unfocused drop-downs from taking the mouse wheel.
 */
#include "controls/DBComboBox.h"

#include "controls/DBEdit.h"
#include "controls/FieldDataLink.h"
#include "core/QData.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

// Row height of the colour list in pixels, used in place of the style's height.
constexpr int kColourItemHeight = 18;

// Indexed by list position 0 to 15; ListColour gives white outside that range.
const QRgb kListColours[16] = {0x00FFFF, 0x000000, 0x0000FF, 0xFF00FF, 0x808080, 0x008000, 0x00FF00, 0x800000,
                               0x000080, 0x808000, 0x800080, 0xFF0000, 0xC0C0C0, 0x008080, 0xFFFFFF, 0xFFFF00};

// Shared by the delegate and paintEvent so popup rows and the closed box look alike; the selection
// frame is dashed in the text colour and shrunk by one pixel at right and bottom to stay inside
// the rect.
void paintColourItem(QPainter* p, const QRect& rect, int index, const QString& text, const QFont& font, bool selected)
{
    p->save();
    p->fillRect(rect, TDBComboBox::ListColour(index));
    if (selected) {
        QPen pen(Qt::DashLine);
        pen.setColor(TDBComboBox::DarkTextOn(index) ? Qt::black : Qt::white);
        p->setPen(pen);
        p->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    p->setFont(font);
    p->setPen(TDBComboBox::DarkTextOn(index) ? Qt::black : Qt::white);
    p->drawText(rect.adjusted(1, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    p->restore();
}

// Items of the colour list: filled with their colour, fixed height.
class TColourDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        paintColourItem(p, option.rect, index.row(), index.data().toString(), option.font,
                        option.state & QStyle::State_Selected);
    }
    // Keeps the style's width so the popup can still fit the text, but gives every row the fixed
    // colour height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kColourItemHeight);
    }
};

// Passes the wheel on to the parent while the drop-down has no focus.
class TWheelGuard : public QObject {
public:
    explicit TWheelGuard(QComboBox* box) : QObject(box), FBox(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only wheel events on the box itself and only while it is unfocused; a focused box
        // changes items by wheel as usual.
        if (event->type() == QEvent::Wheel && watched == FBox && !FBox->hasFocus()) {
            event->ignore();  // not taken: the parents (the form's scroll area) get it
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QComboBox* FBox;
};

}  // namespace

void TDBComboBox::KeepWheelForFocused(QComboBox* box)
{
    // The property marks a box already guarded, so repeated calls install a single filter.
    if (!box || box->property("norvaleWheelGuard").toBool())
        return;
    box->setProperty("norvaleWheelGuard", true);
    // StrongFocus leaves out focus by wheel, so the wheel can never focus the box and get past the
    // guard.
    box->setFocusPolicy(Qt::StrongFocus);
    // The guard is parented to the box and is deleted with it.
    box->installEventFilter(new TWheelGuard(box));
}

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent)
{
    KeepWheelForFocused(this);
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);  // typed numbers must stay as typed
    setProperty("tag", 0);
    setMaxVisibleItems(20);
    // Editable boxes are handled through their text and pick-only ones through their index, so
    // each change is handled once.
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (isEditable())
            onUserChange();
    });
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!isEditable())
            onUserChange();
    });
}

void TDBComboBox::SetListCode(int code)
{
    setProperty("tag", code);
}

int TDBComboBox::ListCode() const
{
    return property("tag").toInt();
}

void TDBComboBox::SetLists(const QStringList& items, const QStringList& values)
{
    // Rebuilding the items fires change signals; FSyncing keeps them from writing, and the typed
    // text is put back before SyncFromEdit selects the item matching the field.
    FSyncing = true;
    const QString text = currentText();
    FValues = values;
    clear();
    addItems(items);
    // Adding items to an empty box selects the first one; -1 starts with no choice.
    setCurrentIndex(-1);
    if (isEditable())
        setEditText(text);
    FSyncing = false;
    SyncFromEdit();
}

void TDBComboBox::SetPickOnly(bool pickOnly)
{
    FSyncing = true;
    // Switching editability emits change signals, which FSyncing keeps from writing; the completer
    // is cleared again after each switch to editable, as in the constructor.
    setEditable(!pickOnly);
    if (!pickOnly) {
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr);  // typed numbers must stay as typed
    }
    FSyncing = false;
}

void TDBComboBox::SetColourList(bool colours)
{
    FColours = colours;
    if (colours) {
        // A colour list is made pick-only, so its items are chosen rather than typed.
        SetPickOnly(true);
        setItemDelegate(new TColourDelegate(this));
    }
}

QColor TDBComboBox::ListColour(int index)
{
    // Out-of-range indexes, including -1 for no choice, give white.
    return (index >= 0 && index < 16) ? QColor(kListColours[index]) : QColor(Qt::white);
}

bool TDBComboBox::DarkTextOn(int index)
{
    // Black on yellow, light blue and white; white on the others.
    return index == 15 || index == 0 || index == 14 || index < 0 || index >= 16;
}

void TDBComboBox::SetEdit(TDBEdit* hiddenEdit)
{
    // Drops only this box's connections from the old edit; other receivers keep theirs.
    if (FEdit)
        disconnect(FEdit, nullptr, this, nullptr);
    FEdit = hiddenEdit;
    if (FEdit)
        connect(FEdit, &QLineEdit::textChanged, this, [this] {
            // Changes caused by this box's own write are ignored, so the user's text is not
            // replaced mid-typing.
            if (!FSyncing)
                SyncFromEdit();
        });
    // Shows the new edit's value at once; with no edit it does nothing.
    SyncFromEdit();
}

QStringList TDBComboBox::Items() const
{
    QStringList items;
    items.reserve(count());
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

QStringList TDBComboBox::Values() const
{
    // Without a data module the values given to SetLists are used.
    if (!FData)
        return FValues;
    const QString text = FData->GetListValues(ListCode());
    // Splits on any line-break style; an empty text gives no values rather than one empty value.
    return text.isEmpty() ? QStringList() : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

int TDBComboBox::indexOfText(const QString& text) const
{
    // Exact, case-sensitive match of a whole item text.
    return findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
}

void TDBComboBox::SyncFromEdit()
{
    if (!FEdit)
        return;
    const QString value = FEdit->text();
    FSyncing = true;
    // Stored value first: with values ["A","B"] and items ["Apple","Banana"], a field of "B"
    // selects "Banana"; no match, or a value index past the item count, falls back to matching the
    // display text.
    int i = value.isEmpty() ? -1 : Values().indexOf(value);
    if (i < 0 || i >= count())
        i = value.isEmpty() ? -1 : indexOfText(value);
    if (i >= 0) {
        // A pick-only box shows an unmatched value as its placeholder, so it is cleared once an
        // item matches.
        if (!isEditable())
            setPlaceholderText(QString());
        setCurrentIndex(i);
        // Makes sure the line edit shows the item's exact text.
        if (isEditable() && currentText() != itemText(i))
            setEditText(itemText(i));
    } else {
        // No item matches: an editable box shows the raw value as its text, a pick-only box as its
        // placeholder.
        setCurrentIndex(-1);
        if (isEditable())
            setEditText(value);
        else
            setPlaceholderText(value);
    }
    FSyncing = false;
}

void TDBComboBox::ApplyText()
{
    onUserChange();
}

void TDBComboBox::onUserChange()
{
    // Ignored while the box itself is changing its items or text, and when no edit is bound.
    if (FSyncing || !FEdit)
        return;
    TFieldDataLink* link = FEdit->DataLink();
    if (!link->Active())
        return;
    // A change the field cannot take is undone by showing the field's value again.
    if (FEdit->isReadOnly() || !link->CanModify()) {
        SyncFromEdit();
        return;
    }

    // Saved before writing so that typing can go on where it was.
    QLineEdit* line = lineEdit();
    const int cursor = line ? line->cursorPosition() : 0;
    const int selStart = line ? line->selectionStart() : -1;
    const int selLength = line ? line->selectedText().size() : 0;

    const QString text = currentText();
    const int items = count();
    QString value;
    bool ok = false;
    const int n = text.toInt(&ok);
    // With 12 items, typing "1" writes nothing, since 1 digit needs fewer than 11 items, while
    // "10" chooses item 10, since 2 digits allow up to 100; with 5 items "3" chooses item 3 at
    // once.
    if (ListCode() > 0 && ok && n >= 0 && n < items) {
        const int digits = text.size();
        const bool choose = (digits == 1 && items < 11) || (digits == 2 && items <= 100) || (digits == 3 && items <= 1000);
        // Returning without a write leaves room to type a longer number.
        if (!choose)
            return;
        // The shown text becomes the item's; FSyncing keeps that from re-entering this handler.
        FSyncing = true;
        setCurrentIndex(n);
        if (isEditable())
            setEditText(itemText(n));
        FSyncing = false;
        value = itemText(n);
    } else {
        // Editable: the item whose text equals the typed text; pick-only: the chosen index.
        const int i = isEditable() ? indexOfText(text) : currentIndex();
        const QStringList values = Values();
        const bool useValue = i >= 0 && i < values.size()
            && link->Field().compare(QLatin1String("cm_zgname"), Qt::CaseInsensitive) != 0;
        // A text matching no item (i = -1) is written as typed.
        value = useValue ? values.at(i) : text;
    }

    // The edit's textChanged from this write must not call SyncFromEdit back.
    FSyncing = true;
    FEdit->WriteValue(value);
    FSyncing = false;

    // Restored only while the box still shows the text the user typed; otherwise the positions
    // would not fit it.
    if (line && line->text() == text) {
        if (selStart >= 0)
            line->setSelection(selStart, selLength);
        else
            line->setCursorPosition(cursor);
    }
}

void TDBComboBox::showPopup()
{
    // Widens the popup list, never the box, to the widest item plus 20 pixels when the box is
    // narrower; a 180-pixel item in a 150-pixel box gives a list at least 200 pixels wide.
    int widest = 0;
    const QFontMetrics fm(view()->font());
    for (int i = 0; i < count(); ++i)
        widest = qMax(widest, fm.horizontalAdvance(itemText(i)));
    if (widest + 20 > width())
        view()->setMinimumWidth(widest + 20);
    QComboBox::showPopup();
}

void TDBComboBox::paintEvent(QPaintEvent* event)
{
    if (!FColours) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // With the text cleared the style draws only frame and arrow; the chosen item is then painted
    // into the edit field area.
    opt.currentText.clear();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // With no choice the field stays as the style drew it.
    if (currentIndex() >= 0)
        paintColourItem(&p, field, currentIndex(), currentText(), font(), false);
}
