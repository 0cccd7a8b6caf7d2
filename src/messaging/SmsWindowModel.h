#pragma once
#include <QDate>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class TSMSClient;

// The window-free part of the SMS window: the recipients and the captions of the two
// memos, what a key does in the numbers memo, the send with its report, the balance,
// the account, the downloads of delivery reports and replies, and the history queries
// of the reply and report pages. The window only shows what this class decides.
class TSmsWindowModel {
public:
    // The balance when the gateway refused the account or did not answer.
    static constexpr double FailedBalance = -2147483647.0;
    // Characters per message, for the content counter only.
    static constexpr int CharsPerMessage = 60;

    // `db`: the client's connection; `loginName`: the user (selects a per-user account).
    TSmsWindowModel(QSqlDatabase db, const QString& loginName);
    ~TSmsWindowModel();

    TSMSClient* Client() const { return FClient.get(); }

    // --- recipients ---
    // The mobile numbers of a text: every character that is not a digit separates
    // numbers, and only mobiles (11 characters, first "1", greater than "13") stay.
    static QStringList MobilesOf(const QString& text);
    // Adds the mobiles of `text` as recipients of the record `recordId` (a customer's
    // id; 0 for a region's telephone) and returns them; the memo gets one line each.
    // A number keeps the record it was first added with.
    QStringList AddNumbers(const QString& text, const QVariant& recordId);
    void ResetNumbers() { FNumberMap.clear(); }
    // number -> record id, as AddNumbers filled it
    const QMap<QString, QString>& NumberMap() const { return FNumberMap; }
    // The record id of each line, in order: the map's, or empty for a number typed by hand.
    QStringList RecordIds(const QStringList& lines) const;

    // The lines of a memo's text (a last line break starts no line of its own).
    static QStringList MemoLines(const QString& text);
    // "接收手机号码（共" + lines + "条）"
    static QString NumbersCaption(int lines);
    // "短信内容（字符数：n，目前拆分为k条）：" with n the UTF-16 length and k parts of 60.
    static QString MessageCaption(const QString& message);

    // What a key does in the numbers memo. Backspace and Enter always pass, as do keys
    // that type nothing (moving the caret). Any other key at column 11 or later of
    // its line starts a new line first; before column 11 only digits and Ctrl+C,
    // Ctrl+V, Ctrl+X pass.
    enum class TKeyAction { Pass, Drop, BreakThenPass };
    static TKeyAction NumberKey(int key, const QString& text, bool control, int column);

    // --- balance ---
    struct TBalance {
        bool NoAccount = false;  // the account box is empty: NoAccountText is shown first
        bool Ok = false;
        QString Label;  // Label_Count
    };
    static QString NoAccountText();
    // Asks the gateway for the balance of the account in the boxes.
    TBalance RefreshBalance(const QString& userCode, const QString& password);
    double Balance() const { return FBalance; }
    void SetBalance(double balance) { FBalance = balance; }

    // --- sending ---
    struct TSendOutcome {
        bool NoAccount = false;  // nothing sent: NoAccountText
        QString Error;           // the client refused ("请先登录系统", "发送消息不能为空")
        QString Result;          // the client's result text
        QStringList Hint;        // lines added to the hint memo
        QStringList Remaining;   // the numbers memo afterwards (sent and duplicate numbers removed)
        bool Reported = false;   // the sent and duplicate numbers were taken off the memo
    };
    // "发送": the memo's numbers with their record ids; the report is decided by the
    // balance read before (Balance()). The remote address and the login name go with
    // each message.
    TSendOutcome Send(const QString& numbersText, const QString& message, const QString& userCode,
                      const QString& password, const QString& remoteIp, const QString& loginName);
    // The report of a send, from the balance, the result text and the client's lists.
    static QStringList SendReport(double balance, const QString& result, int sent, int duplicate, int failed);

    // --- account ---
    // Saves the account (the password as its digest), reads it back into the client
    // and asks for the balance: true when the gateway accepted it.
    bool Activate(const QString& host, const QString& userCode, const QString& password, TBalance* balance);

    // --- downloads (lines for the settings page's memo) ---
    QStringList DownloadReplies();
    QStringList DownloadReports();

    // --- history queries ---
    struct TPanelSetup {
        int ColCount = 2;
        QStringList FieldNames, DataTypes, DisplayNames, Conditions, Values;
    };
    // The three boxes of the reply panel (`reply`) or the report panel.
    static TPanelSetup PanelSetup(bool reply, const QDate& today = QDate::currentDate());
    static QStringList StateItems();
    // The condition the state box adds (" and SmsState …"; empty for all).
    static QString StateCondition(int index);
    static QString ReplySql(const QString& filter);
    static QString ReportSql(const QString& filter, int stateIndex);
    static QString ReplyCountText(int rows);
    static QString ReportCountText(int rows, const QString& stateText);

private:
    std::unique_ptr<TSMSClient> FClient;
    QMap<QString, QString> FNumberMap;
    double FBalance = FailedBalance;
};
