/*
 * Runs course attendance in a window, one card at a time or in batch for all enrolled members,
 * with a list of enrollees and their state for the chosen course and date. TForm_Attend only
 * gathers input and shows results; recording, summaries and their texts come from its TAttendance.
 * Start enters attend mode, which locks course, state, date and memo, keeps focus in the card box
 * through a 300 ms timer and refuses closing until Stop. Course and date changes reread the list,
 * as does every recorded card and every batch.
 */
#include "Form_Attend.h"

#include "core/Messages.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "sales/Attendance.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kAttend = QStringLiteral("出勤");
const QString kAbsent = QStringLiteral("旷课");
const int kSubjectList = -20;
const int kListColumns = 5;
// The list's minimum width is 5 × 110 = 550.
const int kListColumnWidth = 110;  // a name of four characters and its state

}  // namespace

// The attendance list: its names in five columns, row by row.
class TColumnList : public QTableWidget {
public:
    // Hidden headers, stretched columns and no grid make the table read as a plain multi-column
    // list; one cell can be selected, none edited.
    explicit TColumnList(QWidget* parent) : QTableWidget(0, kListColumns, parent)
    {
        horizontalHeader()->hide();
        verticalHeader()->hide();
        horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        setShowGrid(false);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setWordWrap(false);
    }
    void SetItems(const QStringList& items)
    {
        clearContents();
        // Rows are rounded up: 12 items give 3 rows, each item at row i / 5 and column i % 5, so
        // the last row holds 2.
        setRowCount(int((items.size() + kListColumns - 1) / kListColumns));
        for (int i = 0; i < items.size(); ++i)
            setItem(i / kListColumns, i % kListColumns, new QTableWidgetItem(items.at(i)));
    }
    // Reads row by row and skips empty cells, so items come back in the order SetItems placed
    // them.
    QStringList Items() const
    {
        QStringList items;
        for (int r = 0; r < rowCount(); ++r)
            for (int c = 0; c < kListColumns; ++c)
                if (const QTableWidgetItem* cell = item(r, c))
                    items << cell->text();
        return items;
    }
};

namespace {

// The items of the drop-down named by the data dictionary for attend.<field>.
QStringList dictionaryList(TQData* data, const QString& field, int fallback)
{
    TTableInfos* infos = data->TableInfos();
    TTableInfo* attend = infos ? infos->GetTableInfo(QStringLiteral("attend")) : nullptr;
    // A field without a dictionary row, or whose display item is 0, uses the fallback; a fallback
    // of 0 yields an empty list.
    int list = attend && attend->HasDictionaryRow(field) ? attend->DisplayItem(field) : 0;
    if (list == 0)
        list = fallback;
    if (list == 0)
        return {};
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    // Any line-break style splits the list; empty entries, such as a trailing one, are dropped.
    QStringList items = data->GetListItems(list).split(breaks);
    items.removeAll(QString());
    return items;
}

}  // namespace

TForm_Attend::TForm_Attend(TQData* data, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , FData(data)
    , FAttendance(std::make_unique<TAttendance>(data))
{
    setObjectName(QStringLiteral("Form_Attend"));
    setWindowTitle(QStringLiteral("考勤管理"));
    resize(1000, 560);

    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl_Attend"));
    pages->addTab(buildAttendPage(), QStringLiteral("考勤登记"));
    auto* usage = new QPlainTextEdit(UsageText(), pages);
    usage->setObjectName(QStringLiteral("Memo_Usage"));
    usage->setReadOnly(true);
    pages->addTab(usage, QStringLiteral("使用说明"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);

    FTimer = new QTimer(this);
    FTimer->setObjectName(QStringLiteral("Timer_Focus"));
    FTimer->setInterval(300);
    // Every 300 ms in attend mode, focus returns to the card box if it has moved, so swiped
    // numbers always land there.
    connect(FTimer, &QTimer::timeout, this, [this] {
        if (FAttendMode && !FCardNo->hasFocus())
            FCardNo->setFocus(Qt::OtherFocusReason);
    });

    // Lists are filled before the first refresh; with no course chosen yet, the list starts empty.
    fillLists();
    RefreshList();
}

TForm_Attend::~TForm_Attend() = default;

QWidget* TForm_Attend::buildAttendPage()
{
    auto* page = new QWidget;
    FCourse = new QComboBox(page);
    FCourse->setObjectName(QStringLiteral("ComboBox_Item"));
    FCourse->setMinimumWidth(200);
    FState = new QComboBox(page);
    FState->setObjectName(QStringLiteral("ComboBox_Attend"));
    FState->setEditable(true);
    FDate = new QDateEdit(QDate::currentDate(), page);
    FDate->setObjectName(QStringLiteral("DateTimePicker"));
    FDate->setCalendarPopup(true);
    FDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    FMemo = new QPlainTextEdit(page);
    FMemo->setObjectName(QStringLiteral("Memo_Memo"));
    FMemo->setMaximumHeight(60);
    FCardNo = new QLineEdit(page);
    FCardNo->setObjectName(QStringLiteral("Edit_Cardno"));

    auto* inputs = new QFormLayout;
    inputs->addRow(QStringLiteral("课程："), FCourse);
    inputs->addRow(QStringLiteral("考勤情况："), FState);
    inputs->addRow(QStringLiteral("日期："), FDate);
    inputs->addRow(QStringLiteral("备注："), FMemo);
    inputs->addRow(QStringLiteral("会员卡号："), FCardNo);

    const auto button = [page](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, page);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    FStart = button(QStringLiteral("开始考勤"), "Button_Start");
    FStop = button(QStringLiteral("终止考勤"), "Button_Stop");
    FAdd = button(QStringLiteral("增加考勤记录"), "Button_Add");
    FBatchAttend = button(QStringLiteral("批量记录出勤"), "Button_BatchAttend");
    FBatchAbsent = button(QStringLiteral("批量记录旷课"), "Button_BatchAbsent");
    FView = button(QStringLiteral("查看出勤情况"), "Button_View");
    FClose = button(QStringLiteral("关闭"), "Button_Close");
    FStop->setEnabled(false);
    auto* buttons = new QGridLayout;
    buttons->addWidget(FStart, 0, 0);
    buttons->addWidget(FStop, 0, 1);
    buttons->addWidget(FAdd, 1, 0, 1, 2);
    buttons->addWidget(FBatchAttend, 2, 0);
    buttons->addWidget(FBatchAbsent, 2, 1);
    buttons->addWidget(FView, 3, 0);
    buttons->addWidget(FClose, 3, 1);

    auto* left = new QVBoxLayout;
    left->addLayout(inputs);
    left->addLayout(buttons);
    left->addStretch(1);

    auto* listBox = new QGroupBox(QStringLiteral("出勤情况列表"), page);
    FList = new TColumnList(listBox);
    FList->setObjectName(QStringLiteral("ListBox_Attend"));
    FList->setMinimumWidth(kListColumns * kListColumnWidth);
    auto* listLayout = new QVBoxLayout(listBox);
    listLayout->addWidget(FList);

    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left, 0);
    layout->addWidget(listBox, 1);

    connect(FStart, &QPushButton::clicked, this, &TForm_Attend::StartAttend);
    connect(FStop, &QPushButton::clicked, this, &TForm_Attend::StopAttend);
    connect(FAdd, &QPushButton::clicked, this, &TForm_Attend::AddRecord);
    connect(FBatchAttend, &QPushButton::clicked, this, [this] { BatchRecord(kAttend); });
    connect(FBatchAbsent, &QPushButton::clicked, this, [this] { BatchRecord(kAbsent); });
    connect(FView, &QPushButton::clicked, this, &TForm_Attend::ShowSummary);
    connect(FClose, &QPushButton::clicked, this, &QWidget::close);
    // Enter in the card box works as the add button.
    connect(FCardNo, &QLineEdit::returnPressed, FAdd, &QPushButton::click);
    // Changing course or date rereads the list.
    connect(FCourse, &QComboBox::currentTextChanged, this, &TForm_Attend::RefreshList);
    connect(FDate, &QDateEdit::dateChanged, this, &TForm_Attend::RefreshList);
    return page;
}

void TForm_Attend::fillLists()
{
    // Blocking the course box's signals keeps clearing and refilling it from refreshing the list;
    // setCurrentIndex(-1) then leaves no course chosen.
    const QSignalBlocker block(FCourse);
    FCourse->clear();
    FCourse->addItems(dictionaryList(FData, QStringLiteral("fitemcode"), kSubjectList));
    FCourse->setCurrentIndex(-1);
    FState->clear();
    // The state list has no fallback; since the box is editable, 出勤 becomes its text even when the
    // list lacks it.
    FState->addItems(dictionaryList(FData, QStringLiteral("fattend"), 0));
    FState->setCurrentText(kAttend);
}

QString TForm_Attend::CourseCode() const
{
    // The combo shows the course text; TAttendance maps it to the stored code.
    return FAttendance->CourseCode(FCourse->currentText());
}

QString TForm_Attend::UsageText()
{
    return QStringLiteral(
        "一、逐个考勤\r\n"
        "1. 选择课程、考勤情况和日期，需要时填写备注。\r\n"
        "2. 按“开始考勤”进入考勤状态：课程、考勤情况、日期和备注不能再改，光标始终停在“会员卡号”框中。\r\n"
        "3. 刷卡或输入会员卡号后按回车（或按“增加考勤记录”），即为该学员记录当天的考勤。"
        "没有报名该课程的学员会自动以“现场参加”报名；同一学员同一天多次刷卡只记录一次。\r\n"
        "4. 全部考勤完毕后按“终止考勤”。考勤状态下不能关闭本窗口。\r\n"
        "\r\n"
        "二、批量考勤\r\n"
        "选择课程和日期后按“批量记录出勤”或“批量记录旷课”，所有报名该课程、当天还没有考勤记录的学员"
        "都记录为出勤或旷课；已有记录的学员保持不变。中途出错时本次批量记录全部撤销。\r\n"
        "\r\n"
        "三、查看\r\n"
        "“查看出勤情况”显示该课程应到人数和尚未考勤的人数；右边的“出勤情况列表”列出报名该课程的学员"
        "及其当天的考勤情况，括号中为空表示尚未考勤。");
}

void TForm_Attend::setAttendMode(bool on)
{
    FAttendMode = on;
    FStart->setEnabled(!on);
    FStop->setEnabled(on);
    FBatchAttend->setEnabled(!on);
    FBatchAbsent->setEnabled(!on);
    // The add, view and close buttons and the card box stay enabled in both modes.
    for (QWidget* input : {static_cast<QWidget*>(FCourse), static_cast<QWidget*>(FState), static_cast<QWidget*>(FMemo),
                           static_cast<QWidget*>(FDate)})
        input->setEnabled(!on);  // disabled inputs are drawn grey by the style
    if (on) {
        // Focus moves to the card box at once, since the timer first fires only after its
        // interval.
        FCardNo->setFocus(Qt::OtherFocusReason);
        FTimer->start();
    } else {
        FTimer->stop();
    }
}

void TForm_Attend::StartAttend()
{
    // Course and state both need nonblank text; the date always has a value.
    if (FCourse->currentText().trimmed().isEmpty() || FState->currentText().trimmed().isEmpty()) {
        Messages::ShowInfo(QStringLiteral("请先选择课程编码和考勤情况。"));
        return;
    }
    setAttendMode(true);
}

void TForm_Attend::StopAttend()
{
    setAttendMode(false);
}

void TForm_Attend::AddRecord()
{
    // Focus goes back to the card box first, so it stays there whatever the outcome.
    FCardNo->setFocus(Qt::OtherFocusReason);
    const QString cardNo = FCardNo->text().trimmed();
    if (cardNo.isEmpty()) {
        Messages::ShowInfo(QStringLiteral("请输入会员卡号。"));
        return;
    }
    const TAttendance::TCardResult result =
        FAttendance->RecordCard(cardNo, FState->currentText(), CourseCode(), FDate->date());
    // Only a recorded card clears the box and refreshes the list; the message is shown either way,
    // so a rejected number stays in the box to be corrected.
    if (result.Recorded) {
        FCardNo->clear();
        RefreshList();
    }
    Messages::ShowInfo(result.Message);
}

QStringList TForm_Attend::ListItems() const
{
    return FList->Items();
}

void TForm_Attend::CardSwiped(const QString& cardNo)
{
    // Feeds a number through the same path as typing it and pressing Enter.
    FCardNo->setText(cardNo);
    AddRecord();
}

void TForm_Attend::RefreshList()
{
    // No course chosen gives an empty list without asking TAttendance.
    FList->SetItems(FCourse->currentText().isEmpty() ? QStringList()
                                                     : FAttendance->ListRows(CourseCode(), FDate->date()));
}

// Fills text and complete only on success; a missing course or an invalid summary shows its
// message and returns false.
bool TForm_Attend::summary(QString* text, bool* complete)
{
    if (FCourse->currentText().trimmed().isEmpty()) {
        Messages::ShowInfo(QStringLiteral("请选择课程编码"));
        return false;
    }
    const TAttendance::TSummary s = FAttendance->Summary(CourseCode(), FDate->date());
    if (!s.Valid) {
        Messages::ShowError(FAttendance->LastError());
        return false;
    }
    *text = TAttendance::SummaryText(FCourse->currentText(), s);
    *complete = s.Complete();
    return true;
}

void TForm_Attend::ShowSummary()
{
    QString text;
    bool complete = false;
    if (summary(&text, &complete))
        Messages::ShowInfo(text);
}

void TForm_Attend::BatchRecord(const QString& state)
{
    QString text;
    bool complete = false;
    if (!summary(&text, &complete))
        return;
    // A complete course has nothing left to record, so only the summary is shown.
    if (complete) {
        Messages::ShowInfo(text);
        return;
    }
    // Nothing is recorded unless the question built from the summary is answered Yes.
    if (Messages::Ask(TAttendance::BatchQuestion(text, state)) != Messages::TAnswer::Yes)
        return;
    int enrolled = 0;
    const bool ok = FAttendance->RecordAll(CourseCode(), FDate->date(), state, &enrolled);
    // The list is reread whether or not recording succeeded; ok and enrolled go into the result
    // text.
    RefreshList();
    Messages::ShowInfo(TAttendance::BatchResultText(ok, enrolled, state));
}

void TForm_Attend::closeEvent(QCloseEvent* event)
{
    // While attending, the close is ignored and the window stays open until Stop.
    if (FAttendMode) {
        event->ignore();
        Messages::ShowInfo(QStringLiteral("正在考勤中，不能关闭本窗口"));
        return;
    }
    QWidget::closeEvent(event);
}
