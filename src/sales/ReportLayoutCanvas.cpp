/*
 * Lets the user arrange a report on screen. Each band named in FBands becomes a tinted strip
 * stacked down the page, and each direct child of a band becomes a TReportItemWidget inside it,
 * handed to TControlMover for dragging and resizing. Moves and resizes come back through
 * geometryChanged into the element's Geometry. A double click opens an in-place editor that writes
 * label or memo text as it is typed, and arrow keys move or resize the selection. Items and
 * editors hold pointers into the layout's element list, so the layout must not gain elements while
 * they are shown.
 */
#include "ReportLayoutCanvas.h"

#include "controls/ControlMover.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

namespace {

constexpr int kMargin = 40;
constexpr int kBandGap = 18;

// One element on the design surface: its text (or its name for a field without sample
// data) in a dotted box.
class TReportItemWidget : public QWidget {
public:
    TReportItemWidget(TReportElement* element, const ReportLayoutPainter::TTextOf& textOf, QWidget* parent)
        : QWidget(parent)
        , FElement(element)
        , FTextOf(textOf)
    {
        setObjectName(element->Name);
        setGeometry(element->Geometry);
        setToolTip(element->Name);
    }
    TReportElement* Element() const { return FElement; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        // An image always shows LOGO; a field whose sample text is empty shows its name in
        // brackets.
        QString text = FTextOf(*FElement);
        if (FElement->Kind == TReportElement::Image)
            text = QStringLiteral("LOGO");
        else if (text.isEmpty() && FElement->Kind == TReportElement::Field)
            text = QLatin1Char('[') + FElement->Name + QLatin1Char(']');
        p.setPen(FElement->Kind == TReportElement::Field ? QColor(0, 0, 0x99) : QColor(Qt::black));
        p.setFont(ReportLayoutPainter::FontOf(*FElement));
        QTextOption o(FElement->Align);
        if (FElement->Kind == TReportElement::Memo)
            o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        else
            o.setWrapMode(QTextOption::NoWrap);
        // Three pixels in from each side, so the text keeps clear of the dotted box.
        p.drawText(QRectF(rect().adjusted(3, 0, -3, 0)), text, o);
    }

private:
    TReportElement* FElement;
    ReportLayoutPainter::TTextOf FTextOf;
};

}  // namespace

TReportLayoutCanvas::TReportLayoutCanvas(TReportLayout* layout, const QStringList& bands, int pageWidth,
                                         ReportLayoutPainter::TTextOf sampleText, QWidget* parent)
    : QWidget(parent)
    , FLayout(layout)
    , FBands(bands)
    , FPageWidth(pageWidth)
    , FSampleText(std::move(sampleText))
    , FMover(new TControlMover(this))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);  // not the dark ground of a scroll area around it
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    connect(FMover, &TControlMover::GeometryChanged, this, &TReportLayoutCanvas::geometryChanged);
    // Closes the editor when the selection is cleared or moves to an element other than the one
    // being edited; compare is nonzero when the names differ.
    connect(FMover, &TControlMover::SelectionChanged, this, [this](QWidget* w) {
        if (FEditor && (!w || FEditor->property("element").toString().compare(w->objectName(), Qt::CaseInsensitive)))
            CloseEditor();
    });
    setFocusPolicy(Qt::StrongFocus);
    // Takes the focus so arrow keys reach keyPressEvent, but not while an editor is open, so the
    // editor keeps its focus.
    connect(FMover, &TControlMover::SelectionChanged, this, [this](QWidget* w) {
        if (w && !FEditor)
            setFocus();
    });
    connect(FMover, &TControlMover::DoubleClicked, this, [this](QWidget* w) { EditText(w->objectName()); });
    Rebuild();
}

TReportLayoutCanvas::~TReportLayoutCanvas() = default;

// The editor is closed first because its handlers hold pointers to item widgets deleted below.
// Deleting a band widget deletes its items with it.
void TReportLayoutCanvas::Rebuild()
{
    CloseEditor();
    FMover->SetActive(false);
    for (QWidget* item : std::as_const(FItems))
        FMover->RemoveControl(item);
    qDeleteAll(FBandWidgets);
    FBandWidgets.clear();
    FItems.clear();
    // Example: bands 100 and 50 high sit at y 18 and 136, and the canvas becomes 204 high. A band
    // named in FBands but missing from the layout takes no room.
    int y = kBandGap;
    for (const QString& bandName : FBands) {
        TReportElement* band = FLayout->Find(bandName);
        if (!band)
            continue;
        auto* w = new QWidget(this);
        w->setObjectName(band->Name);
        // Only the band's width and height are used; its place comes from kMargin and the running
        // y.
        w->setGeometry(kMargin, y, band->Geometry.width(), band->Geometry.height());
        w->setAutoFillBackground(true);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, QColor(0xf4, 0xf8, 0xff));
        w->setPalette(p);
        w->show();
        FBandWidgets << w;
        for (const TReportElement* child : FLayout->Children(band->Name)) {
            // Find gives a writable pointer to the first element of that name for the widget to
            // hold.
            auto* item = new TReportItemWidget(FLayout->Find(child->Name), FSampleText, w);
            item->show();
            FItems.insert(child->Name.toLower(), item);
            FMover->AddControl(item);
        }
        y += band->Geometry.height() + kBandGap;
    }
    setMinimumSize(FPageWidth, y);
    resize(FPageWidth, y);
    FMover->SetActive(true);
}

// An item's geometry is relative to its band widget, which matches Geometry being relative to the
// parent. An open editor for the moved element is closed, since it no longer sits over the
// element.
void TReportLayoutCanvas::geometryChanged(QWidget* item)
{
    if (TReportElement* e = FLayout->Find(item->objectName())) {
        e->Geometry = item->geometry();
        emit Changed();
    }
    if (FEditor && FEditor->property("element").toString().compare(item->objectName(), Qt::CaseInsensitive) == 0)
        CloseEditor();
}

bool TReportLayoutCanvas::EditText(const QString& name)
{
    CloseEditor();
    TReportElement* e = FLayout->Find(name);
    QWidget* item = ItemWidget(name);
    if (!e || !item || !e->HasText())
        return false;
    const QPoint at = item->mapTo(this, QPoint(0, 0));
    // The editor covers the item but is at least 100 by 20, so a small item can still be edited.
    const QSize size(std::max(100, item->width()), std::max(20, item->height()));
    if (e->Kind == TReportElement::Label) {
        auto* edit = new QLineEdit(e->Text, this);
        // textEdited fires only for user edits, so the initial text does not mark the layout
        // changed; every keystroke after that does.
        connect(edit, &QLineEdit::textEdited, this, [this, e, item](const QString& text) {
            e->Text = text;
            item->update();
            emit Changed();
        });
        connect(edit, &QLineEdit::returnPressed, this, &TReportLayoutCanvas::CloseEditor);
        FEditor = edit;
    } else {
        auto* edit = new QPlainTextEdit(e->Text, this);
        connect(edit, &QPlainTextEdit::textChanged, this, [this, e, item, edit] {
            e->Text = edit->toPlainText();
            item->update();
            emit Changed();
        });
        FEditor = edit;
    }
    FEditor->setObjectName(QStringLiteral("reportTextEditor"));
    FEditor->setProperty("element", e->Name);
    FEditor->setGeometry(QRect(at, size));
    FEditor->installEventFilter(this);
    FEditor->show();
    FEditor->raise();
    FEditor->setFocus();
    return true;
}

void TReportLayoutCanvas::CloseEditor()
{
    if (!FEditor)
        return;
    // FEditor is cleared and the filter removed before hiding, because hiding can send a focus-out
    // that would reach eventFilter and close the editor a second time. deleteLater lets this run
    // from inside the editor's own event.
    QWidget* editor = FEditor;
    FEditor = nullptr;
    editor->removeEventFilter(this);
    editor->hide();
    editor->deleteLater();
}

void TReportLayoutCanvas::keyPressEvent(QKeyEvent* event)
{
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default: QWidget::keyPressEvent(event); return;
    }
    if (!FMover->Selected()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Shift with an arrow resizes by one step; an arrow alone moves by one step.
    if (event->modifiers() & Qt::ShiftModifier)
        FMover->ResizeBy(dx, dy);
    else
        FMover->MoveBy(dx, dy);
}

bool TReportLayoutCanvas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FEditor) {
        // Focus-out closes the editor without consuming the event; Escape closes it and is
        // consumed. Text was written as it was typed, so closing keeps it either way.
        if (event->type() == QEvent::FocusOut)
            CloseEditor();
        else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            CloseEditor();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
