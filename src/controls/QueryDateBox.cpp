/*
 * Puts a tick box, a date edit and a TDatePicker side by side in a frame, placed by hand in
 * arrange on every resize. The edit and the picker are kept on the same date. The FSetting flag
 * lets the edit's change handler ignore changes made by SetDate, so only a typed or picked date
 * ticks the box.
 */
#include "controls/QueryDateBox.h"

#include "controls/DatePicker.h"
#include "controls/QueryPanelModel.h"

#include <QCheckBox>
#include <QDateEdit>

namespace {
constexpr int kTickWidth = 18;
constexpr int kPickerWidth = 18;
}  // namespace

TQueryDateBox::TQueryDateBox(QWidget* parent)
    : QFrame(parent), FTick(new QCheckBox(this)), FEdit(new QDateEdit(this)), FPicker(new TDatePicker(this))
{
    setFrameShape(QFrame::NoFrame);
    FTick->setObjectName(QStringLiteral("Tick"));
    FTick->setToolTip(QStringLiteral("按此日期查询"));
    FEdit->setObjectName(QStringLiteral("DateEdit"));
    FEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    FEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    FEdit->setCalendarPopup(false);
    FPicker->setObjectName(QStringLiteral("Picker"));
    // This runs before the connections below, so setting the starting date cannot tick the box.
    SetDate(QDate::currentDate());

    connect(FEdit, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        // FSetting is true only inside SetDate, where the picker is updated directly and the tick
        // must stay as it is.
        if (FSetting)
            return;
        FPicker->SetDate(d);
        FTick->setChecked(true);
    });
    // Without its tick the date is greyed, as it does not count; the calendar still
    // offers a date, which ticks the box.
    connect(FTick, &QCheckBox::toggled, FEdit, &QWidget::setEnabled);
    // toggled fires only on a change, and the box starts unticked, so the edit's starting state is
    // set by hand.
    FEdit->setEnabled(false);
    connect(FPicker, &TDatePicker::datePicked, this, [this](const QDate& d) {
        // SetDate alone would leave the tick as it is, so picking from the calendar ticks the box
        // explicitly.
        SetDate(d);
        FTick->setChecked(true);
    });
    arrange();
}

QDate TQueryDateBox::Date() const
{
    return FEdit->date();
}

void TQueryDateBox::SetDate(const QDate& date)
{
    FSetting = true;
    FEdit->setDate(date);
    FPicker->SetDate(date);
    FSetting = false;
}

bool TQueryDateBox::Ticked() const
{
    return FTick->isChecked();
}

void TQueryDateBox::SetTicked(bool ticked)
{
    FTick->setChecked(ticked);
}

QString TQueryDateBox::Text() const
{
    return TQueryPanelModel::DateBoxText(Date(), Ticked());
}

void TQueryDateBox::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    arrange();
}

void TQueryDateBox::arrange()
{
    const int h = height();
    FTick->setGeometry(0, 0, kTickWidth, h);
    // At width 120 the tick takes 0–18, the edit 18–102 (84 wide) and the picker 102–120; below 36
    // pixels the edit's width is 0.
    FEdit->setGeometry(kTickWidth, 0, qMax(0, width() - kTickWidth - kPickerWidth), h);
    FPicker->setGeometry(width() - kPickerWidth, 0, kPickerWidth, h);
}
