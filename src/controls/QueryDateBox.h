#pragma once
#include <QDate>
#include <QFrame>

class QCheckBox;
class QDateEdit;
class TDatePicker;

// A date box with a tick: the tick at the left says whether the date counts. The date
// is typed while the box is ticked (it is greyed otherwise) or picked from the
// calendar (TDatePicker at the right), which ticks the box.
class TQueryDateBox : public QFrame {
    Q_OBJECT
public:
    explicit TQueryDateBox(QWidget* parent = nullptr);

    QDate Date() const;
    void SetDate(const QDate& date);  // the tick stays as it is
    bool Ticked() const;
    void SetTicked(bool ticked);
    // "yyyy-MM-dd" when ticked, else nothing.
    QString Text() const;

    QCheckBox* Tick() const { return FTick; }
    QDateEdit* Edit() const { return FEdit; }
    TDatePicker* Picker() const { return FPicker; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    QCheckBox* FTick;
    QDateEdit* FEdit;
    TDatePicker* FPicker;
    bool FSetting = false;
};
