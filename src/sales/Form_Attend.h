#pragma once
#include <QWidget>

#include <memory>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TAttendance;
class TColumnList;
class TQData;

// "考勤管理": records which members attended a course on a day, one card at a time
// (typed, or scanned by a reader that types the number and Enter) or for every
// enrolled member at once, and lists the day's attendance of the course.
//
// In attendance mode ("开始考勤" … "终止考勤") course, state, date and remark are fixed,
// the card box keeps the focus (a timer gives it back) and the window cannot be closed.
class TForm_Attend : public QWidget {
    Q_OBJECT
public:
    explicit TForm_Attend(TQData* data, QWidget* parent = nullptr);
    ~TForm_Attend() override;

    // The buttons' work.
    void StartAttend();                        // "开始考勤"
    void StopAttend();                         // "终止考勤"
    void AddRecord();                          // "增加考勤记录"
    void BatchRecord(const QString& state);    // "批量记录出勤" / "批量记录旷课"
    void ShowSummary();                        // "查看出勤情况"
    // A card read by the serial reader while attendance is taken: as if typed into
    // the card box with Enter.
    void CardSwiped(const QString& cardNo);
    void RefreshList();

    bool InAttendMode() const { return FAttendMode; }
    // The texts of the attendance list, row by row.
    QStringList ListItems() const;
    // The course code of the course box.
    QString CourseCode() const;

    // The usage text of the page "使用说明".
    static QString UsageText();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildAttendPage();
    void fillLists();
    void setAttendMode(bool on);
    // The summary text of the chosen course; empty (after the message) without one.
    bool summary(QString* text, bool* complete);

    TQData* FData;
    std::unique_ptr<TAttendance> FAttendance;
    bool FAttendMode = false;

    QComboBox* FCourse = nullptr;
    QComboBox* FState = nullptr;
    QDateEdit* FDate = nullptr;
    QPlainTextEdit* FMemo = nullptr;
    QLineEdit* FCardNo = nullptr;
    QPushButton* FStart = nullptr;
    QPushButton* FStop = nullptr;
    QPushButton* FAdd = nullptr;
    QPushButton* FBatchAttend = nullptr;
    QPushButton* FBatchAbsent = nullptr;
    QPushButton* FView = nullptr;
    QPushButton* FClose = nullptr;
    TColumnList* FList = nullptr;
    QTimer* FTimer = nullptr;
};
