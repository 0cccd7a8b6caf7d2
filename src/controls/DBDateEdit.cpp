/*
 * Builds and lays out the panel for a date or lunar-date field and keeps its parts in step with
 * the TDBEdit, the only part bound to the field. Text changes in the edit drive the picker and the
 * lunar drop-downs; leaving the edit rewrites a typed date in canonical form; a calendar pick is
 * written through the edit; a lunar month or day choice is only passed to OnLunarPicked.
 * FSettingLunar marks selections made by code so they are not taken as the user's choice.
 */
#include "controls/DBDateEdit.h"

#include "controls/DBComboBox.h"
#include "controls/DBEdit.h"
#include "controls/DatePicker.h"
#include "controls/FieldDataLink.h"
#include "core/DataSetValues.h"
#include "core/LunarCalendar.h"
#include "core/Messages.h"

#include <QComboBox>

namespace {
// Width of the picker area at the right of a date-kind panel.
constexpr int kPickerArea = 18;
constexpr int kLunarEditWidth = 93;
constexpr int kLunarPickerWidth = 20;
constexpr int kLunarListWidth = 94;
// Caps the height of the picker and of the lunar row; only the date-kind edit takes the full panel
// height.
constexpr int kRowHeight = 21;
}  // namespace

TDBDateEdit::TDBDateEdit(TKind kind, QWidget* parent)
    : QFrame(parent), FKind(kind), FEdit(new TDBEdit(this)), FPicker(nullptr)
{
    setFrameShape(QFrame::NoFrame);
    FEdit->SetDateOnly(true);
    if (kind == dkDate) {
        // The date-kind picker sits on its own panel that takes no focus.
        FPickerPanel = new QWidget(this);
        FPickerPanel->setFocusPolicy(Qt::NoFocus);
        FPicker = new TDatePicker(FPickerPanel);
    } else {
        FPicker = new TDatePicker(this);
        FMonth = new QComboBox(this);
        FDay = new QComboBox(this);
        // Index 0 of each list stands for blank: LunarDate treats it as unset and SetLunarDate
        // uses the month or day number directly as the index.
        FMonth->addItems(TLunarCalendar::MonthItems());
        FDay->addItems(TLunarCalendar::DayItems());
        FMonth->setMaxVisibleItems(13);
        FDay->setMaxVisibleItems(16);
        TDBComboBox::KeepWheelForFocused(FMonth);
        TDBComboBox::KeepWheelForFocused(FDay);
        // activated is emitted only for choices made by the user, not by setCurrentIndex.
        connect(FMonth, &QComboBox::activated, this, &TDBDateEdit::onLunarActivated);
        connect(FDay, &QComboBox::activated, this, &TDBDateEdit::onLunarActivated);
    }
    connect(FEdit, &QLineEdit::textChanged, this, &TDBDateEdit::onTextChanged);
    connect(FPicker, &TDatePicker::datePicked, this, &TDBDateEdit::onPicked);
    // Leaving the edit checks and rewrites a typed date.
    FEdit->OnExit = [this] { onExit(); };
    // Focus given to the panel goes on to the edit.
    setFocusProxy(FEdit);
    // Lays out for the initial size; resizeEvent repeats it.
    Arrange();
}

void TDBDateEdit::SetControlName(const QString& name)
{
    setObjectName(name + QStringLiteral("_PANEL"));
    FEdit->setObjectName(name);
    if (FMonth) {
        FMonth->setObjectName(name + QStringLiteral("_LunarMONTH"));
        FDay->setObjectName(name + QStringLiteral("_LunarDAY"));
    }
}

void TDBDateEdit::SetDataSource(TDataSet* dataset)
{
    FEdit->SetDataSource(dataset);
}

void TDBDateEdit::SetDataField(const QString& field)
{
    FEdit->SetDataField(field);
}

void TDBDateEdit::Arrange()
{
    const int w = width();
    const int h = height();
    if (FKind == dkDate) {
        // qMax keeps the edit width at 0 on a panel narrower than 18 pixels; the picker area then
        // starts left of 0.
        FEdit->setGeometry(0, 0, qMax(0, w - kPickerArea), h);
        FPickerPanel->setGeometry(w - kPickerArea, 0, kPickerArea, h);
        FPicker->setGeometry(0, 0, kPickerArea, qMin(h, kRowHeight));
    } else {
        // Lunar parts keep fixed x and widths whatever the panel's width: 93 + 20 = 113, 113 + 94
        // = 207, ending at 301.
        const int rowHeight = qMin(h, kRowHeight);
        FEdit->setGeometry(0, 0, kLunarEditWidth, rowHeight);
        FPicker->setGeometry(kLunarEditWidth, 0, kLunarPickerWidth, rowHeight);
        FMonth->setGeometry(kLunarEditWidth + kLunarPickerWidth, 0, kLunarListWidth, rowHeight);
        FDay->setGeometry(kLunarEditWidth + kLunarPickerWidth + kLunarListWidth, 0, kLunarListWidth, rowHeight);
    }
}

void TDBDateEdit::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    Arrange();
}

bool TDBDateEdit::fieldReadOnly() const
{
    // Read-only either on the edit itself or on the bound field.
    return FEdit->isReadOnly() || FEdit->DataLink()->FieldReadOnly();
}

int TDBDateEdit::LunarDate() const
{
    // Either list blank gives 0; month 3 and day 15 give 315.
    if (!FMonth || FMonth->currentIndex() <= 0 || FDay->currentIndex() <= 0)
        return 0;
    return FMonth->currentIndex() * 100 + FDay->currentIndex();
}

void TDBDateEdit::SetLunarDate(int lunarDate)
{
    if (!FMonth)
        return;
    // 1105 splits into month 11 and day 5; anything outside months 1 to 12 or days 1 to 30 blanks
    // both lists.
    const int month = lunarDate / 100;
    const int day = lunarDate % 100;
    const bool valid = month >= 1 && month <= 12 && day >= 1 && day <= 30;
    FSettingLunar = true;
    FMonth->setCurrentIndex(valid ? month : 0);
    FDay->setCurrentIndex(valid ? day : 0);
    FSettingLunar = false;
}

void TDBDateEdit::onTextChanged(const QString& text)
{
    const QDateTime dt = TDataSetValues::ParseDateText(text);
    // Unparsable text and dates on or before 1900-01-09 open the picker on today instead.
    FPicker->SetDate(dt.isValid() && dt.date() > QDate(1900, 1, 9) ? dt.date() : QDate::currentDate());
    if (FKind != dkLunar)
        return;
    // Empty text blanks the lunar lists; text that is no date leaves them as they were.
    if (text.trimmed().isEmpty())
        SetLunarDate(0);
    else if (dt.isValid())
        SetLunarDate(TLunarCalendar::LunarOfDate(dt.date()));
}

void TDBDateEdit::onExit()
{
    // Only typed, unwritten text on a writable field is checked; empty text is left as it is.
    if (fieldReadOnly() || !FEdit->IsModified())
        return;
    const QString text = FEdit->text().trimmed();
    if (text.isEmpty())
        return;
    const QDateTime dt = TDataSetValues::ParseDateText(text);
    if (dt.isValid()) {
        FPicker->SetDate(dt.date());
        // Stored in the program's format, so text columns sort and compare as dates.
        const bool hasTime = text.contains(QLatin1Char(':'));
        const QString canonical = dt.toString(hasTime ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd"));
        // Rewriting only a differing text avoids another change for text already in canonical
        // form.
        if (canonical != FEdit->text())
            FEdit->SetModifiedText(canonical);
        return;
    }
    // The text stays (refused by the field) until it is corrected, so the date the
    // record holds is not lost by a slip of the keyboard.
    Messages::ShowWarning(QStringLiteral("错误的日期格式。"));
}

void TDBDateEdit::onPicked(const QDate& date)
{
    // A refused pick puts the picker back on the edit's date, or today when there is none, so it
    // never shows an unwritten date.
    if (fieldReadOnly() || !FEdit->DataLink()->Active()) {
        const QDateTime dt = TDataSetValues::ParseDateText(FEdit->text());
        FPicker->SetDate(dt.isValid() ? dt.date() : QDate::currentDate());
        return;
    }
    // Only the date is written, without a time.
    FEdit->WriteValue(date.toString(QStringLiteral("yyyy-MM-dd")));
}

void TDBDateEdit::onLunarActivated()
{
    if (FSettingLunar)
        return;
    // A refused choice resets the lists from the edit's date.
    if (fieldReadOnly()) {
        const QDateTime dt = TDataSetValues::ParseDateText(FEdit->text());
        SetLunarDate(dt.isValid() ? TLunarCalendar::LunarOfDate(dt.date()) : 0);
        return;
    }
    const int lunar = LunarDate();
    // Choices leaving month or day blank are not reported; the handler alone decides what is
    // written.
    if (lunar > 0 && OnLunarPicked)
        OnLunarPicked(lunar);
}
