#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// HTTP GET to the SMS gateway, agent "Quillon_App". Get() waits in a local event loop,
// so a window stays painted and a command line tool simply blocks; a request ends with
// the gateway's answer, a failure, the time limit or Cancel().
//
// Like the gateway's original client, the body of any answer the server gave is the
// response (an error page with status 500 is parsed as the error text it holds); a
// connection that fails, times out or is cancelled gives an empty response.
class TSmsHttp : public QObject {
    Q_OBJECT
public:
    // bytes received and expected (-1 when unknown)
    using TProgress = std::function<void(qint64 received, qint64 total)>;

    explicit TSmsHttp(QObject* parent = nullptr);
    ~TSmsHttp() override;

    static QString AgentName() { return QStringLiteral("Quillon_App"); }

    void SetTimeoutMs(int ms) { FTimeoutMs = ms; }
    int TimeoutMs() const { return FTimeoutMs; }
    void SetProgress(TProgress progress) { FProgress = std::move(progress); }
    // Whether clicks and keys reach the windows while a request waits (off: they wait
    // for its end). A window turns it on while a modal progress dialog offers Cancel.
    void SetUserInput(bool on) { FUserInput = on; }

    // The response text (UTF-8, or GB18030 when it is not valid UTF-8) or empty.
    QString Get(const QUrl& url);
    // Why the last Get() gave nothing ("" when the server answered).
    QString LastError() const { return FLastError; }
    bool Cancelled() const { return FCancelled; }

public slots:
    // Aborts the request under way; its Get() returns empty.
    void Cancel();

private:
    QNetworkAccessManager* FManager;
    QPointer<QNetworkReply> FReply;
    TProgress FProgress;
    int FTimeoutMs = 30000;
    bool FCancelled = false;
    bool FUserInput = false;
    QString FLastError;
};
