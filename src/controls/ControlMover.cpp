/*
 * Lets the user select, drag and resize registered child widgets at run time by filtering their
 * mouse events. The controls and eight handle widgets placed on the selected control's parent all
 * report to eventFilter, which passes every event on while inactive. A press records the start
 * geometry and global press point and sets FDrag to a handle index, or to HandleCount for a move.
 * Each mouse move recomputes the rectangle from that start, snaps it to FGrid, optionally clamps
 * it to the parent, and applies it. Release ends the drag, and DragFinished fires only when the
 * geometry changed; FLocked still allows selection but blocks moving.
 */
#include "ControlMover.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

TControlMover::TControlMover(QObject* parent)
    : QObject(parent)
{
}

TControlMover::~TControlMover()
{
    // The handles are children of the control's parent, not of the mover, so the mover deletes
    // them itself; a QPointer to a handle already destroyed yields null, which delete ignores.
    for (const QPointer<QWidget>& h : FHandles)
        delete h.data();
}

void TControlMover::AddControl(QWidget* control)
{
    // Null or already registered controls are ignored, so the filter is installed only once.
    if (!control || FControls.contains(control))
        return;
    FControls << control;
    control->installEventFilter(this);
}

void TControlMover::RemoveControl(QWidget* control)
{
    if (!control)
        return;
    control->removeEventFilter(this);
    FControls.removeAll(control);
    // Removing the selected control clears the selection, which hides the handles.
    if (FSelected == control)
        Select(nullptr);
}

QVector<QWidget*> TControlMover::Controls() const
{
    QVector<QWidget*> list;
    // A control destroyed elsewhere leaves a null QPointer, and those entries are skipped.
    for (const QPointer<QWidget>& c : FControls)
        if (c)
            list << c;
    return list;
}

void TControlMover::SetActive(bool active)
{
    FActive = active;
    FDrag = None;
    if (!active)
        Select(nullptr);
}

QWidget* TControlMover::Handle(int index) const
{
    return index >= 0 && index < FHandles.size() ? FHandles.at(index) : nullptr;
}

void TControlMover::createHandles(QWidget* parent)
{
    // The handles are reused while the selected control has the same parent. A new parent gets a
    // fresh set, since the handles must be siblings of the control to share its coordinates.
    if (!FHandles.isEmpty() && FHandles.first() && FHandles.first()->parentWidget() == parent)
        return;
    for (const QPointer<QWidget>& h : FHandles)
        delete h.data();
    FHandles.clear();
    // The cursors follow the clockwise order used in placeHandles: top-left, top, top-right,
    // right, bottom-right, bottom, bottom-left, left.
    static const Qt::CursorShape cursors[HandleCount] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                                         Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                         Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    for (int i = 0; i < HandleCount; ++i) {
        auto* h = new QWidget(parent);
        h->setObjectName(QStringLiteral("moverHandle%1").arg(i));
        h->setFixedSize(HandleSize, HandleSize);
        h->setAutoFillBackground(true);
        QPalette p = h->palette();
        p.setColor(QPalette::Window, Qt::black);
        h->setPalette(p);
        h->setCursor(cursors[i]);
        h->installEventFilter(this);
        h->hide();
        FHandles << h;
    }
}

void TControlMover::Select(QWidget* control)
{
    // An unregistered control selects nothing; choosing the current selection again emits no
    // signal.
    if (control && !FControls.contains(control))
        control = nullptr;
    if (control == FSelected)
        return;
    FSelected = control;
    if (control && control->parentWidget())
        createHandles(control->parentWidget());
    placeHandles();
    emit SelectionChanged(control);
}

void TControlMover::placeHandles()
{
    const bool show = FSelected && FActive;
    for (const QPointer<QWidget>& h : FHandles)
        if (h)
            h->setVisible(show);
    if (!show)
        return;
    const QRect r = FSelected->geometry();
    const int half = HandleSize / 2;
    // The handles are centred on the edges and corners; right()+1 is the exclusive edge. For
    // QRect(10,10,100,50), the x centres are 10, 59 and 110, each less half.
    const int xs[3] = {r.left() - half, r.center().x() - half, r.right() + 1 - half};
    const int ys[3] = {r.top() - half, r.center().y() - half, r.bottom() + 1 - half};
    const QPoint at[HandleCount] = {{xs[0], ys[0]}, {xs[1], ys[0]}, {xs[2], ys[0]}, {xs[2], ys[1]},
                                    {xs[2], ys[2]}, {xs[1], ys[2]}, {xs[0], ys[2]}, {xs[0], ys[1]}};
    for (int i = 0; i < HandleCount && i < FHandles.size(); ++i) {
        if (!FHandles[i])
            continue;
        FHandles[i]->move(at[i]);
        // Raising keeps the handles above the control and its siblings.
        FHandles[i]->raise();
    }
}

QRect TControlMover::snapped(QRect r, bool keepSize) const
{
    // This rounds to the nearest grid multiple, with halves rounded away from zero. With FGrid 8,
    // 13 becomes 16, 11 becomes 8 and -5 becomes -8; a grid of 1 or less leaves values unchanged.
    auto snap = [this](int v) { return FGrid <= 1 ? v : (v + (v >= 0 ? FGrid / 2 : -FGrid / 2)) / FGrid * FGrid; };
    // A move snaps only the top-left corner and keeps the size; a resize snaps all four edges and
    // keeps at least MinimumSize.
    if (keepSize) {
        r.moveTo(snap(r.left()), snap(r.top()));
    } else {
        const int left = snap(r.left());
        const int top = snap(r.top());
        const int right = snap(r.left() + r.width());
        const int bottom = snap(r.top() + r.height());
        r = QRect(left, top, std::max(MinimumSize, right - left), std::max(MinimumSize, bottom - top));
    }
    // To keep the control inside, it is first shrunk to the parent's size and then shifted so it
    // lies entirely within it.
    if (FKeepInside && FSelected && FSelected->parentWidget()) {
        const QSize area = FSelected->parentWidget()->size();
        r.setWidth(std::min(r.width(), area.width()));
        r.setHeight(std::min(r.height(), area.height()));
        r.moveLeft(std::clamp(r.left(), 0, std::max(0, area.width() - r.width())));
        r.moveTop(std::clamp(r.top(), 0, std::max(0, area.height() - r.height())));
    }
    return r;
}

QRect TControlMover::resized(const QRect& start, int handle, const QPoint& d) const
{
    int left = start.left(), top = start.top();
    int right = start.left() + start.width(), bottom = start.top() + start.height();
    // Each handle moves only its own edges while the opposite edge stays fixed, and never makes
    // the control narrower or shorter than MinimumSize.
    if (handle == TopLeft || handle == Left || handle == BottomLeft)
        left = std::min(left + d.x(), right - MinimumSize);
    if (handle == TopRight || handle == Right || handle == BottomRight)
        right = std::max(right + d.x(), left + MinimumSize);
    if (handle == TopLeft || handle == Top || handle == TopRight)
        top = std::min(top + d.y(), bottom - MinimumSize);
    if (handle == BottomLeft || handle == Bottom || handle == BottomRight)
        bottom = std::max(bottom + d.y(), top + MinimumSize);
    return QRect(left, top, right - left, bottom - top);
}

void TControlMover::apply(QRect geometry)
{
    // An unchanged geometry emits nothing.
    if (!FSelected || geometry == FSelected->geometry())
        return;
    FSelected->setGeometry(geometry);
    placeHandles();
    emit GeometryChanged(FSelected);
}

void TControlMover::MoveBy(int dx, int dy)
{
    if (FSelected && !FLocked)
        apply(snapped(FSelected->geometry().translated(dx, dy), true));
}

void TControlMover::ResizeBy(int dw, int dh)
{
    // ResizeBy grows the control from its bottom-right corner through the same snapping and
    // clamping as a drag.
    if (FSelected && !FLocked)
        apply(snapped(resized(FSelected->geometry(), BottomRight, QPoint(dw, dh)), false));
}

void TControlMover::finishDrag()
{
    if (FDrag == None)
        return;
    FDrag = None;
    if (FSelected && FSelected->geometry() != FStart)
        emit DragFinished(FSelected);
}

bool TControlMover::controlEvent(QWidget* control, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        // Presses with other buttons are consumed without selecting, so a registered control never
        // sees a mouse press while the mover is active.
        if (m->button() != Qt::LeftButton)
            return true;
        Select(control);
        // HandleCount marks a whole-control move, distinct from handle indexes 0 to 7.
        FDrag = FLocked ? None : int(HandleCount);
        FPress = m->globalPosition().toPoint();
        FStart = control->geometry();
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (FDrag == HandleCount && FSelected == control && (m->buttons() & Qt::LeftButton))
            apply(snapped(FStart.translated(m->globalPosition().toPoint() - FPress), true));
        return true;
    }
    case QEvent::MouseButtonRelease:
        finishDrag();
        return true;
    case QEvent::MouseButtonDblClick:
        Select(control);
        FDrag = None;
        emit DoubleClicked(control);
        return true;
    case QEvent::Move:
    case QEvent::Resize:
        // Returning false lets the control still process its own Move and Resize events, and the
        // handles follow geometry changes made in code as well.
        if (control == FSelected)
            placeHandles();
        return false;
    default:
        return false;
    }
}

bool TControlMover::handleEvent(int handle, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() != Qt::LeftButton || !FSelected)
            return true;
        FDrag = FLocked ? None : handle;
        FPress = m->globalPosition().toPoint();
        FStart = FSelected->geometry();
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (FDrag == handle && FSelected && (m->buttons() & Qt::LeftButton))
            apply(snapped(resized(FStart, handle, m->globalPosition().toPoint() - FPress), false));
        return true;
    }
    case QEvent::MouseButtonRelease:
        finishDrag();
        return true;
    default:
        return false;
    }
}

bool TControlMover::eventFilter(QObject* watched, QEvent* event)
{
    if (!FActive)
        return false;
    int handle = -1;
    // The watched object is checked against the handles first, then against the controls.
    for (int i = 0; i < FHandles.size(); ++i)
        if (FHandles[i] && FHandles[i] == watched)
            handle = i;
    if (handle >= 0)
        return handleEvent(handle, event);
    for (const QPointer<QWidget>& c : FControls)
        if (c == watched)
            return controlEvent(c, event);
    return false;
}
