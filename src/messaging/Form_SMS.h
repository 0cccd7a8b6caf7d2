#pragma once
#include <QDialog>
#include <QVariant>

#include <functional>
#include <memory>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TQData;
class TSmsQueryPage;
class TSmsSendPage;
class TSmsSettingsPage;
class TSmsWindowModel;

// "短信管理": sending text messages, downloading delivery reports and replies, the
// message history of smsinfo and the gateway account. Callers empty the recipients
// (ResetNumbers), add the telephones of their rows (AddNumbers) and show it modally.
// The decisions are TSmsWindowModel's; this window shows them.
class TForm_SMS : public QDialog {
    Q_OBJECT
public:
    explicit TForm_SMS(TQData* data, QWidget* parent = nullptr);
    ~TForm_SMS() override;

    // The window of the process: made on first use and kept (`parent` owns it).
    static TForm_SMS* Instance(TQData* data, QWidget* parent);

    // --- recipients ---
    void ResetNumbers();
    // The mobiles of `text` as recipients of record `recordId` (a customer's id; none
    // for a region's telephone).
    void AddNumbers(const QString& text, const QVariant& recordId = QVariant());
    QStringList Numbers() const;

    // --- the buttons ---
    bool RefreshBalance();
    void SendClick();            // "发送"
    void ActivateClick();        // "激活帐号"
    void DownloadReplyClick();   // "下载回复"
    void DownloadReportClick();  // "下载发送状态"

    // --- for tests and callers ---
    TSmsWindowModel& Model() const { return *FModel; }
    QTabWidget* Pages() const { return FPages; }
    TSmsSendPage* SendPage() const { return FSendPage; }
    TSmsQueryPage* ReplyPage() const { return FReplyPage; }
    TSmsQueryPage* ReportPage() const { return FReportPage; }
    TSmsSettingsPage* SettingsPage() const { return FSettingsPage; }
    QPlainTextEdit* HelpText() const { return FHelp; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Runs a gateway request with a progress dialog whose Cancel aborts it.
    void withProgress(const QString& label, int total, const std::function<void()>& work);
    // A download; its summary goes to the settings page's memo and `page` queries anew.
    void download(const QString& label, const std::function<QStringList()>& work, TSmsQueryPage* page);
    void pageChanged(int index);
    QString userCode() const;
    QString password() const;

    TQData* FData;
    std::unique_ptr<TSmsWindowModel> FModel;
    QTabWidget* FPages;
    TSmsSendPage* FSendPage;
    TSmsQueryPage* FReplyPage;
    TSmsQueryPage* FReportPage;
    TSmsSettingsPage* FSettingsPage;
    QPlainTextEdit* FHelp;
    QPushButton* FClose;
};
