#pragma once
#include <QDateTime>
#include <QFrame>

#include <functional>

class QComboBox;
class TDataSet;
class TDatePicker;
class TDBEdit;

// A date bound to one field of a TDataSet: a borderless panel holding an edit and a
// calendar drop-down button, and for lunar dates two drop-downs with the lunar month
// and day of the date.
//
//   date:  the edit fills the panel but for an 18-pixel area at the right that holds
//          the picker (not a tab stop);
//   lunar: edit at x 0 (93 pixels), picker at x 93 (20), lunar month at x 113 and
//          lunar day at x 207 (94 each).
//
// Text in the edit (typed or loaded) sets the picker's date (today when the text is no
// date after 1900-01-09) and the lunar drop-downs. Leaving the edit after typing a
// date writes it as "yyyy-MM-dd" (with " HH:mm:ss" when a time was typed); typed text
// that is no date shows "错误的日期格式。" and stays in the edit, unwritten, so the
// field keeps its date until the text is corrected. A date picked from the calendar
// goes into the edit and the field as "yyyy-MM-dd" unless the field is read-only.
class TDBDateEdit : public QFrame {
    Q_OBJECT
public:
    enum TKind { dkDate, dkLunar };
    explicit TDBDateEdit(TKind kind, QWidget* parent = nullptr);

    TKind Kind() const { return FKind; }
    TDBEdit* Edit() const { return FEdit; }
    TDatePicker* Picker() const { return FPicker; }
    QComboBox* LunarMonth() const { return FMonth; }  // lunar kind only
    QComboBox* LunarDay() const { return FDay; }

    // Names the parts after the field's control name: the edit `name`, the drop-downs
    // name + "_LunarMONTH" and name + "_LunarDAY", the panel name + "_PANEL".
    void SetControlName(const QString& name);
    void SetDataSource(TDataSet* dataset);
    void SetDataField(const QString& field);

    // month × 100 + day of the lunar drop-downs; 0 when either is blank.
    int LunarDate() const;
    // Selects the month and day of a lunar date (0: both blank) without announcing it.
    void SetLunarDate(int lunarDate);

    // Runs when the user chose a lunar month or day and both are set: the lunar date.
    std::function<void(int lunarDate)> OnLunarPicked;

    // Places the parts for the panel's size (also done on every resize).
    void Arrange();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onTextChanged(const QString& text);
    void onExit();
    void onPicked(const QDate& date);
    void onLunarActivated();
    bool fieldReadOnly() const;

    TKind FKind;
    TDBEdit* FEdit;
    QWidget* FPickerPanel = nullptr;
    TDatePicker* FPicker;
    QComboBox* FMonth = nullptr;
    QComboBox* FDay = nullptr;
    bool FSettingLunar = false;
};
