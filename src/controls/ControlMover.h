#pragma once
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVector>

class QWidget;

// Lets the user move and resize widgets on a design surface: pressing the left button on
// a control selects it and drags it; eight small handles around the selected control
// resize it. Positions and sizes snap to the grid (1: free). While inactive the controls
// get their mouse events as usual and no handle shows. The report designers share it.
class TControlMover : public QObject {
    Q_OBJECT
public:
    static constexpr int HandleSize = 6;
    static constexpr int MinimumSize = 4;

    explicit TControlMover(QObject* parent = nullptr);
    ~TControlMover() override;

    void AddControl(QWidget* control);
    void RemoveControl(QWidget* control);
    QVector<QWidget*> Controls() const;

    void SetActive(bool active);
    bool Active() const { return FActive; }
    // Locked: controls are still selected, but no longer moved or resized.
    void SetLocked(bool locked) { FLocked = locked; }
    bool Locked() const { return FLocked; }
    void SetGrid(int size) { FGrid = size < 1 ? 1 : size; }
    int Grid() const { return FGrid; }
    // Keeps controls inside their parent widget (on by default).
    void SetKeepInside(bool keep) { FKeepInside = keep; }

    void Select(QWidget* control);  // nullptr: none
    QWidget* Selected() const { return FSelected; }
    // Moves or resizes the selected control as a drag would (keyboard, tests).
    void MoveBy(int dx, int dy);
    void ResizeBy(int dw, int dh);
    // The handles' widgets (index: top-left, top, top-right, right, bottom-right, bottom,
    // bottom-left, left); hidden without a selection.
    QWidget* Handle(int index) const;

signals:
    void SelectionChanged(QWidget* control);
    void GeometryChanged(QWidget* control);  // during a drag and after it
    void DragFinished(QWidget* control);
    void DoubleClicked(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum THandle { None = -1, TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, HandleCount };
    void createHandles(QWidget* parent);
    void placeHandles();
    void apply(QRect geometry);
    QRect snapped(QRect r, bool keepSize) const;
    QRect resized(const QRect& start, int handle, const QPoint& delta) const;
    void finishDrag();
    bool controlEvent(QWidget* control, QEvent* event);
    bool handleEvent(int handle, QEvent* event);

    QVector<QPointer<QWidget>> FControls;
    QVector<QPointer<QWidget>> FHandles;
    QPointer<QWidget> FSelected;
    bool FActive = false;
    bool FLocked = false;
    bool FKeepInside = true;
    int FGrid = 1;
    int FDrag = None;  // the handle being dragged; HandleCount while moving
    QPoint FPress;     // global position of the press
    QRect FStart;      // geometry at the press
};
