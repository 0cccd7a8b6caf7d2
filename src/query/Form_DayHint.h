#pragma once
#include "query/DayHints.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// "每日提示": one tip of the day at a time, "<<" and ">>" to turn the tips, and
// "下次不再显示". Closing the window writes DayHint in section WINDOWS of the settings
// file as the opposite of that check box.
class TForm_DayHint : public QDialog {
    Q_OBJECT
public:
    explicit TForm_DayHint(QWidget* parent = nullptr);

    // Shows the tips of the data folder's tip file (put there from the program's own
    // tips when it is missing) modally, starting at a random tip. With no tips nothing
    // is shown; false then.
    static bool Execute(QWidget* parent);
    // At the start of the program: Execute when `dayHint` (the setting) is on.
    static void ShowAtStart(QWidget* parent, bool dayHint);

    // Takes the tips and shows tip `index`.
    void SetHints(const TDayHints& hints, int index);
    TDayHints& Hints() { return FHints; }
    // The settings file written on closing (tests); the program's own by default.
    void SetIniFile(const QString& fileName) { FIniFile = fileName; }

    void ShowPrevious();  // "<<"
    void ShowNext();      // ">>"

    QPlainTextEdit* Memo() const { return FMemo; }
    QCheckBox* DontShow() const { return FDontShow; }

    void done(int result) override;

private:
    void showCurrent();

    TDayHints FHints;
    QString FIniFile;
    QLabel* FTitle;
    QPlainTextEdit* FMemo;
    QPushButton* FPrevious;
    QPushButton* FNext;
    QPushButton* FClose;
    QCheckBox* FDontShow;
};
