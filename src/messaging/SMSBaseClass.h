#pragma once
#include "SmsProtocol.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class TIniFile;
class TSmsHttp;

// The protocol skeleton of an SMS gateway client: numbers cleaned and sent in
// batches, responses parsed, outcomes sorted into the sent, failed and duplicate lists
// and handed to the recording operations, delivery reports fetched and applied.
// A concrete gateway (TSMSClient) gives the request addresses, the account and the
// recording. Nothing here raises: failures are written to the daily log and come back
// as empty results or the result codes of SendSMS.
class TSMSBaseClass : public QObject {
    Q_OBJECT
public:
    // Called before each batch is sent: the batch's numbers joined by "," and the
    // index of its first number among all numbers.
    using TProgressEvent = std::function<void(TSMSBaseClass* client, const QString& numbers, int first)>;

    // `db` is the client's own connection (the caller opens it).
    explicit TSMSBaseClass(QSqlDatabase db, QObject* parent = nullptr);
    ~TSMSBaseClass() override;

    // The settings file "vexsms.ini" in the config folder.
    static QString SettingsFile();
    TIniFile* Settings() const { return FSettings.get(); }
    TSmsHttp* Http() const { return FHttp; }
    QSqlDatabase Connection() const { return FDb; }

    // The lists of the last operation.
    const QStringList& SentList() const { return FSentList; }
    const QStringList& FailedList() const { return FFailedList; }
    const QStringList& DuplicateList() const { return FDuplicateList; }

    int MaxSmsLength = 1000;
    int AcceptSwitches = 0;
    TProgressEvent OnProgress;
    QString BaseAddress;  // ends with "/"
    QString UserCode;
    QString Password;  // the stored digest; never written to the log

    virtual QString ClassName() const { return QStringLiteral("TSMSBaseClass"); }
    virtual QUrl MakeSendURL(const QString& numbers, const QString& message) = 0;
    virtual QUrl ReplyURL(const QDateTime& start, const QDateTime& end) = 0;
    virtual QUrl ReportURL(const QDateTime& start, const QDateTime& end) = 0;
    virtual QUrl ReportByIdURL(const QString& ids) = 0;
    virtual void LoadAccount() = 0;
    virtual QString Signature() { return QString(); }
    virtual QDateTime GetLastReportTime();
    virtual void RecordSend(const QString& sender, const QString& number, const QString& outcome,
                            const QString& message, qint64 seqNo, int segments) = 0;
    virtual void RecordReport(bool received, const QString& text, const TReportResult& report,
                              const QString& detail) = 0;
    virtual void RecordReply(const TReplyResult& reply) = 0;
    virtual int BatchSize() { return 5; }
    virtual TSendResults DealSend(const QString& response, QString* error);

    // Fetches `url` (the log gets `name` + the response when `name` is given).
    QString Fetch(const QUrl& url);
    TReplyResults GetReplyResult();
    TReportResults GetReportResult(const QUrl& url);
    TSendResults SendResult(const QString& numbers, const QString& message, QString* error);

    // The send workflow: "100" or "995" followed by one line per number, or the
    // gateway's text alone when the first batch was refused for a sensitive word.
    // An empty sender or message gives an empty result and `error` ("请先登录系统",
    // "发送消息不能为空").
    QString SendSMS(const QString& sender, const QString& numbers, const QString& message, QString* error = nullptr);

    // Aborts the request under way; a send stops after that batch, and the numbers of
    // the later batches are not sent. Cleared when the next send starts.
    void Cancel();
    bool Cancelled() const { return FCancelled; }

    // Delivery reports since the last report time (when more than ten minutes ago).
    void AutoGetReport();
    void BaseGetReport(const QUrl& url);

protected:
    // Called by the concrete constructor (the virtual operations are there by then).
    void Init();
    void ClearLists();
    void WriteLog(const QString& text) const;
    QStringList FSentList;
    QStringList FFailedList;
    QStringList FDuplicateList;

private:
    QString sendBatch(const QString& sender, const QString& numbers, const QString& message);

    QSqlDatabase FDb;
    bool FCancelled = false;
    std::unique_ptr<TIniFile> FSettings;
    TSmsHttp* FHttp;
};
