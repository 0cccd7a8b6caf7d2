/*
 * Tests TControlMover on a 400×300 page holding one 60×20 child at (40,40). send() builds mouse
 * events and delivers them straight to a widget, and drag() is one press, one move and one
 * release. In the rows below, handle 0 moves the top-left corner, 4 the bottom-right, 5 the bottom
 * edge and 7 the left edge.
 */
#include "controls/ControlMover.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

// Dragging a control moves it; dragging a handle resizes it; the grid, the parent's
// bounds and the lock are respected; an inactive mover leaves the mouse to the controls.
class TestControlMover : public QObject {
    Q_OBJECT

    static void send(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
    {
        const QPointF global = w->mapToGlobal(QPointF(local));
        // A move reports NoButton as the event's button but LeftButton in the held buttons, the
        // way a drag is reported. A release passes no held buttons.
        QMouseEvent e(type, QPointF(local), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Press at `from`, move by `delta`, release (all in w's coordinates at the press).
    static void drag(QWidget* w, QPoint from, QPoint delta)
    {
        send(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(w, QEvent::MouseMove, from + delta, Qt::LeftButton);
        send(w, QEvent::MouseButtonRelease, from + delta, Qt::NoButton);
    }

    // Page owns Item as its parent. Mover is declared after Page, so it is destroyed while Item
    // still exists.
    struct TSurface {
        QWidget Page;
        QWidget* Item;
        TControlMover Mover;
        TSurface()
        {
            Page.resize(400, 300);
            Item = new QWidget(&Page);
            Item->setGeometry(40, 40, 60, 20);
            Mover.AddControl(Item);
            Mover.SetActive(true);
            Page.show();
        }
    };

private slots:
    void dragMoves_data()
    {
        QTest::addColumn<int>("grid");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("expected");
        // 40+13=53 and 40+7=47.
        QTest::newRow("free") << 1 << QPoint(13, 7) << QRect(53, 47, 60, 20);
        // On an 8-pixel grid, 53 goes to 56 and 47 to 48, the nearest multiples of 8.
        QTest::newRow("grid 8") << 8 << QPoint(13, 7) << QRect(56, 48, 60, 20);
        QTest::newRow("kept inside, left/top") << 1 << QPoint(-100, -100) << QRect(0, 0, 60, 20);
        // The far corner is kept inside the page: 400−60=340 and 300−20=280.
        QTest::newRow("kept inside, right/bottom") << 1 << QPoint(1000, 1000) << QRect(340, 280, 60, 20);
    }
    void dragMoves()
    {
        QFETCH(int, grid);
        QFETCH(QPoint, delta);
        TSurface s;
        s.Mover.SetGrid(grid);
        QSignalSpy finished(&s.Mover, &TControlMover::DragFinished);
        drag(s.Item, QPoint(5, 5), delta);
        QCOMPARE(s.Mover.Selected(), s.Item);
        QTEST(s.Item->geometry(), "expected");
        QCOMPARE(finished.count(), 1);
    }

    void handlesResize_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("expected");
        // Only the right and bottom edges move, giving a size of 70×25.
        QTest::newRow("bottom-right") << 4 << QPoint(10, 5) << QRect(40, 40, 70, 25);
        // The right and bottom edges stay put, so the top-left corner reaches (30,35) with a size
        // of 70×25.
        QTest::newRow("top-left") << 0 << QPoint(-10, -5) << QRect(30, 35, 70, 25);
        // The right edge stays at 100 while the width stops at a minimum of 4, so the left edge
        // ends at 96 rather than 140.
        QTest::newRow("left, not below the minimum") << 7 << QPoint(100, 0) << QRect(96, 40, 4, 20);
        // The bottom handle ignores horizontal movement, so only the height grows, from 20 to 32.
        QTest::newRow("bottom") << 5 << QPoint(30, 12) << QRect(40, 40, 60, 32);
    }
    void handlesResize()
    {
        QFETCH(int, handle);
        QFETCH(QPoint, delta);
        TSurface s;
        s.Mover.Select(s.Item);
        QWidget* h = s.Mover.Handle(handle);
        QVERIFY(h && h->isVisible());
        drag(h, QPoint(2, 2), delta);
        QTEST(s.Item->geometry(), "expected");
        // the handles follow the control
        const QRect r = s.Item->geometry();
        // left+width is the first column past the rectangle, since QRect::right() is one less. The
        // handle sits 3 pixels up and left of that corner.
        QCOMPARE(s.Mover.Handle(4)->pos(), QPoint(r.left() + r.width(), r.top() + r.height()) - QPoint(3, 3));
    }

    void lockedSelectsButKeepsPlace()
    {
        TSurface s;
        s.Mover.SetLocked(true);
        // A locked mover still selects on press but ignores the drag.
        drag(s.Item, QPoint(5, 5), QPoint(20, 20));
        QCOMPARE(s.Mover.Selected(), s.Item);
        QCOMPARE(s.Item->geometry(), QRect(40, 40, 60, 20));
    }

    void inactiveLeavesMouse()
    {
        TSurface s;
        s.Mover.SetActive(false);
        drag(s.Item, QPoint(5, 5), QPoint(20, 20));
        // An inactive mover neither selects nor shows handles.
        QCOMPARE(s.Mover.Selected(), nullptr);
        QCOMPARE(s.Item->geometry(), QRect(40, 40, 60, 20));
        QVERIFY(!s.Mover.Handle(0) || !s.Mover.Handle(0)->isVisible());
    }

    void doubleClickReported()
    {
        TSurface s;
        QSignalSpy clicked(&s.Mover, &TControlMover::DoubleClicked);
        send(s.Item, QEvent::MouseButtonDblClick, QPoint(3, 3), Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // The signal's first argument is the control that was double-clicked.
        QCOMPARE(clicked.first().first().value<QWidget*>(), s.Item);
    }

    void keyboardMoveAndResize()
    {
        TSurface s;
        s.Mover.Select(s.Item);
        s.Mover.MoveBy(1, 2);
        s.Mover.ResizeBy(5, -4);
        // MoveBy shifts the position to (41,42). ResizeBy changes the size to 65×16 while keeping
        // the position.
        QCOMPARE(s.Item->geometry(), QRect(41, 42, 65, 16));
    }

    void removedControlIsLeftAlone()
    {
        TSurface s;
        s.Mover.Select(s.Item);
        s.Mover.RemoveControl(s.Item);
        // Removing the selected control also clears the selection, and later drags on it are
        // ignored.
        QCOMPARE(s.Mover.Selected(), nullptr);
        drag(s.Item, QPoint(5, 5), QPoint(20, 20));
        QCOMPARE(s.Item->geometry(), QRect(40, 40, 60, 20));
    }
};

QTEST_MAIN(TestControlMover)
#include "tst_controlmover.moc"
