#pragma once
#include <QDate>
#include <QToolButton>

class QCalendarWidget;

// A small drop-down button that holds a date and lets the user pick another one from
// a calendar. SetDate() changes the date quietly; a date the user picks is announced
// by datePicked().
class TDatePicker : public QToolButton {
    Q_OBJECT
public:
    explicit TDatePicker(QWidget* parent = nullptr);

    QDate Date() const { return FDate; }
    void SetDate(const QDate& date);
    // What a click on a day of the calendar does: SetDate() and datePicked().
    void Pick(const QDate& date);
    void ShowCalendar();

Q_SIGNALS:
    void datePicked(const QDate& date);

private:
    QDate FDate;
    QCalendarWidget* FCalendar = nullptr;
};
