/*
 * Manages text messages in five tabs: sending, downloaded replies, delivery reports, account
 * settings and help. The gateway work and the number list belong to TSmsWindowModel, which owns
 * the TSMSClient. The window collects input from the pages and shows the model's results there.
 * Every network call runs inside withProgress, which connects the progress dialog's cancel and the
 * client's progress callback for the duration of one call. Instance keeps a single window, and
 * showing it fills the account fields and then requests the balance.
 */
#include "messaging/Form_SMS.h"

#include "controls/BusyCursor.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/ToolLib.h"
#include "messaging/Form_SMSPages.h"
#include "messaging/SMSClient.h"
#include "messaging/SmsHttp.h"
#include "messaging/SmsRules.h"
#include "messaging/SmsWindowModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// These values are tab indexes, so they must follow the order of the addTab calls in the
// constructor.
enum TPage { PageSend, PageReply, PageReport, PageSettings, PageHelp };

QString helpText()
{
    return QStringLiteral(
        "1．管理员在“短信系统设置”页设置短信帐号和密码，按“激活帐号”保存。\n\n"
        "2．在“短信发送”页输入接收手机号码（每行一个）和短信内容，按“发送”发送短信。\n\n"
        "3．发送结果不能立即得到，请稍后在“发送状态”页按“下载发送状态”查看。发送状态有“正在转发”、"
        "“已被接收”和“发送失败”；部分运营商的手机的状态会一直是“正在转发”。\n\n"
        "4．在“回复管理”页按“下载回复”下载客户回复的短信；下载回复需要使用自己单独的短信帐号。\n\n"
        "5．同一天内已经成功发送到某个号码的短信，相同的内容不会再次发送（“重复未发送”）；"
        "稍微修改短信内容即可再次发送。\n");
}

// Label texts keep the line break of the message as one break.
QString labelText(const QString& text)
{
    // Turns each CRLF pair into one LF. For example, "a\r\nb" becomes "a\nb".
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

TForm_SMS::TForm_SMS(TQData* data, QWidget* parent)
    : QDialog(parent),
      FData(data),
      FModel(std::make_unique<TSmsWindowModel>(data->adocMain(), data->LoginName)),
      FPages(new QTabWidget(this)),
      FSendPage(new TSmsSendPage(this)),
      FReplyPage(new TSmsQueryPage(true, data->adocMain(), data->Dialect(), this)),
      FReportPage(new TSmsQueryPage(false, data->adocMain(), data->Dialect(), this)),
      FSettingsPage(new TSmsSettingsPage(this)),
      FHelp(new QPlainTextEdit(this)),
      FClose(new QPushButton(QStringLiteral("关闭"), this))
{
    TBusyCursor busy;
    setObjectName(QStringLiteral("Form_SMS"));
    setWindowTitle(QStringLiteral("短信管理"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(780, 540);

    FPages->setObjectName(QStringLiteral("PageControl_SMS"));
    FPages->addTab(FSendPage, QStringLiteral("短信发送"));
    FPages->addTab(FReplyPage, QStringLiteral("回复管理"));
    FPages->addTab(FReportPage, QStringLiteral("发送状态"));
    FPages->addTab(FSettingsPage, QStringLiteral("短信系统设置"));
    auto* help = new QWidget(this);
    help->setObjectName(QStringLiteral("TabSheet_Help"));
    auto* helpTitle = new QLabel(QStringLiteral("短信管理使用说明"), help);
    QFont bold = helpTitle->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    helpTitle->setFont(bold);
    auto* helpLayout = new QVBoxLayout(help);
    helpLayout->addWidget(helpTitle);
    helpLayout->addWidget(FHelp, 1);
    FPages->addTab(help, QStringLiteral("使用说明"));
    FHelp->setObjectName(QStringLiteral("Memo_Help"));
    FHelp->setReadOnly(true);
    FHelp->setPlainText(helpText());
    FClose->setObjectName(QStringLiteral("Button_Close"));

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(FClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages, 1);
    layout->addLayout(bottom);

    // Only administrators may activate an account. The button and the page's own flag are both set
    // from this one check.
    const bool admin = FData->HasOtherRight(TOtherRight::Administrator);
    FSettingsPage->ActivateButton()->setEnabled(admin);
    FSettingsPage->SetMayActivate(admin);

    connect(FClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(FSendPage->SendButton(), &QPushButton::clicked, this, &TForm_SMS::SendClick);
    connect(FSettingsPage->ActivateButton(), &QPushButton::clicked, this, &TForm_SMS::ActivateClick);
    connect(FReplyPage, &TSmsQueryPage::DownloadClicked, this, &TForm_SMS::DownloadReplyClick);
    connect(FReportPage, &TSmsQueryPage::DownloadClicked, this, &TForm_SMS::DownloadReportClick);
    connect(FPages, &QTabWidget::currentChanged, this, &TForm_SMS::pageChanged);
}

TForm_SMS::~TForm_SMS() = default;

TForm_SMS* TForm_SMS::Instance(TQData* data, QWidget* parent)
{
    // QPointer becomes null when the window is deleted elsewhere, so a closed and destroyed window
    // is rebuilt on the next call.
    static QPointer<TForm_SMS> instance;
    // A window made for another data object or parent is destroyed and replaced. Calls with the
    // same pair get the same window back.
    if (instance && (instance->FData != data || instance->parentWidget() != parent))
        delete instance.data();
    if (!instance)
        instance = new TForm_SMS(data, parent);
    return instance;
}

// ---------------------------------------------------------------------------
// recipients

void TForm_SMS::ResetNumbers()
{
    FModel->ResetNumbers();
    FSendPage->SetNumbers({});
}

void TForm_SMS::AddNumbers(const QString& text, const QVariant& recordId)
{
    // The model returns only the numbers it newly took in. When it returns none, the page keeps
    // its list untouched.
    const QStringList added = FModel->AddNumbers(text, recordId);
    if (!added.isEmpty())
        FSendPage->SetNumbers(Numbers() + added);
}

QStringList TForm_SMS::Numbers() const
{
    return FSendPage->Numbers();
}

// ---------------------------------------------------------------------------
// opening and closing

void TForm_SMS::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    TBusyCursor busy;
    TSMSClient* client = FModel->Client();
    FSettingsPage->SetAccount(client->UserCode, client->Password);
    FPages->setCurrentIndex(PageSend);
    // the balance is asked once the window is up (the request waits in an event loop)
    QTimer::singleShot(0, this, [this] {
        // The window may have been closed before the timer fires, and then no request is made.
        if (isVisible())
            RefreshBalance();
    });
}

void TForm_SMS::done(int result)
{
    // done is the path for both accept and reject, so every close empties the phone numbers and
    // the hints.
    FSendPage->PhoneMemo()->clear();
    FSendPage->HintMemo()->clear();
    QDialog::done(result);
}

void TForm_SMS::pageChanged(int index)
{
    // Each query page runs its query the first time its tab is shown, and again after a download.
    if (index == PageReply && !FReplyPage->Opened())
        FReplyPage->RunQuery();
    else if (index == PageReport && !FReportPage->Opened())
        FReportPage->RunQuery();
}

QString TForm_SMS::userCode() const
{
    return FSettingsPage->UserCodeEdit()->text().trimmed();
}

QString TForm_SMS::password() const
{
    // The edit is read after DigestPassword has run on it, so the value sent is whatever that
    // leaves in the edit.
    FSettingsPage->DigestPassword();
    return FSettingsPage->PasswordEdit()->text();
}

// ---------------------------------------------------------------------------
// the gateway

void TForm_SMS::withProgress(const QString& label, int total, const std::function<void()>& work)
{
    TSMSClient* client = FModel->Client();
    // The maximum is at least 1, so a total of 0 still gives a determinate dialog.
    QProgressDialog progress(label, QStringLiteral("取消"), 0, std::max(total, 1), this);
    progress.setObjectName(QStringLiteral("ProgressDialog_SMS"));
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Auto reset and auto close are off so that reaching the maximum in mid-work does not hide the
    // dialog. It is filled explicitly at the end.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setValue(0);
    connect(&progress, &QProgressDialog::canceled, client, &TSMSBaseClass::Cancel);
    client->Http()->SetUserInput(true);
    client->OnProgress = [&progress, total](TSMSBaseClass*, const QString& numbers, int first) {
        // The batch size is the number of commas plus one. For example, "a,b,c" with first 10
        // shows 11–13 of the total and sets the bar to 10.
        const int count = int(numbers.count(QLatin1Char(',')) + 1);
        progress.setLabelText(QStringLiteral("正在发送第%1－%2个号码，共%3个……").arg(first + 1).arg(first + count).arg(total));
        progress.setValue(first);
    };
    work();
    // Cleared after the work because the callback holds a reference to the local progress dialog.
    client->OnProgress = nullptr;
    client->Http()->SetUserInput(false);
    progress.setValue(progress.maximum());
}

bool TForm_SMS::RefreshBalance()
{
    const TSmsWindowModel::TBalance balance = FModel->RefreshBalance(userCode(), password());
    // A missing account is reported, and the label is still updated with whatever text the model
    // returned.
    if (balance.NoAccount)
        Messages::ShowInfo(TSmsWindowModel::NoAccountText());
    FSendPage->CountLabel()->setText(labelText(balance.Label));
    return balance.Ok;
}

void TForm_SMS::SendClick()
{
    if (userCode().isEmpty()) {
        Messages::ShowInfo(TSmsWindowModel::NoAccountText());
        return;
    }
    TBusyCursor busy;
    const QString numbers = FSendPage->PhoneMemo()->toPlainText();
    // The total is counted with the same DealMobiles rule and switches as the send, so the
    // progress labels match the numbers actually sent.
    const int total = int(SmsRules::DealMobiles(numbers, FModel->Client()->AcceptSwitches).size());
    TSmsWindowModel::TSendOutcome outcome;
    withProgress(QStringLiteral("正在发送短信……"), total, [&] {
        outcome = FModel->Send(numbers, FSendPage->MessageMemo()->toPlainText(), userCode(), password(),
                               ToolLib::LocalIPAddress(), FData->LoginName);
    });
    // On error the hints, the number list and the balance are left untouched.
    if (!outcome.Error.isEmpty()) {
        Messages::ShowError(outcome.Error);
        return;
    }
    for (const QString& line : outcome.Hint)
        FSendPage->HintMemo()->appendPlainText(line);
    if (outcome.Reported)
        FSendPage->SetNumbers(outcome.Remaining);
    RefreshBalance();
}

void TForm_SMS::ActivateClick()
{
    TBusyCursor busy;
    TSmsWindowModel::TBalance balance;
    const bool ok = FModel->Activate(FModel->Client()->BaseAddress, userCode(), password(), &balance);
    // The button is disabled after each attempt, whether it succeeded or failed.
    FSettingsPage->ActivateButton()->setEnabled(false);
    FSendPage->CountLabel()->setText(labelText(balance.Label));
    if (ok)
        Messages::ShowInfo(QStringLiteral("保存成功"));
    else
        Messages::ShowError(QStringLiteral("帐号或密码错误，无法激活短信帐号。"));
}

void TForm_SMS::DownloadReplyClick()
{
    download(QStringLiteral("正在下载回复……"), [this] { return FModel->DownloadReplies(); }, FReplyPage);
}

void TForm_SMS::DownloadReportClick()
{
    download(QStringLiteral("正在下载发送状态……"), [this] { return FModel->DownloadReports(); }, FReportPage);
}

void TForm_SMS::download(const QString& label, const std::function<QStringList()>& work, TSmsQueryPage* page)
{
    TBusyCursor busy;
    QStringList lines;
    // A download counts as one step. Its lines are appended to the settings page's info box.
    withProgress(label, 1, [&] { lines = work(); });
    for (const QString& line : lines)
        FSettingsPage->InfoMemo()->appendPlainText(line);
    // the page's grid shows what came in
    page->RunQuery();
}
