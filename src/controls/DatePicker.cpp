/*
 * A tool button that holds a date. A click opens a popup calendar, built on first use. Clicking or
 * activating a day hides the popup and goes through Pick, which stores the date and emits
 * datePicked; SetDate only stores.
 */
#include "controls/DatePicker.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QScreen>

TDatePicker::TDatePicker(QWidget* parent) : QToolButton(parent), FDate(QDate::currentDate())
{
    setArrowType(Qt::DownArrow);
    setAutoRaise(false);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("选择日期"));
    connect(this, &QToolButton::clicked, this, &TDatePicker::ShowCalendar);
}

void TDatePicker::SetDate(const QDate& date)
{
    FDate = date;
}

void TDatePicker::Pick(const QDate& date)
{
    // Invalid dates are ignored, with no change and no signal.
    if (!date.isValid())
        return;
    FDate = date;
    Q_EMIT datePicked(date);
}

void TDatePicker::ShowCalendar()
{
    // The calendar is created once as a child of the button and reused on every click.
    if (!FCalendar) {
        FCalendar = new QCalendarWidget(this);
        FCalendar->setWindowFlags(Qt::Popup);
        FCalendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
        FCalendar->setGridVisible(true);
        connect(FCalendar, &QCalendarWidget::clicked, this, [this](const QDate& d) {
            FCalendar->hide();
            Pick(d);
        });
        connect(FCalendar, &QCalendarWidget::activated, this, [this](const QDate& d) {
            FCalendar->hide();
            Pick(d);
        });
    }
    // With no valid date held, the calendar opens on today.
    FCalendar->setSelectedDate(FDate.isValid() ? FDate : QDate::currentDate());
    FCalendar->adjustSize();
    // Below the button, right-aligned with it, kept on the screen.
    QPoint pos = mapToGlobal(QPoint(width() - FCalendar->width(), height()));
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        if (pos.x() < area.left())
            pos.setX(area.left());
        if (pos.x() + FCalendar->width() > area.right())
            pos.setX(qMax(area.left(), area.right() - FCalendar->width()));
        // If there is no room below, the popup goes above the button's top edge.
        if (pos.y() + FCalendar->height() > area.bottom())
            pos.setY(mapToGlobal(QPoint(0, 0)).y() - FCalendar->height());
    }
    FCalendar->move(pos);
    FCalendar->show();
    FCalendar->setFocus();
}
