/*
 * Runs one blocking GET at a time. Get starts the request and spins a local QEventLoop until the
 * reply finishes. A timeout, a Cancel or a connection failure gives an empty result, with its
 * reason in FLastError. FReply holds the reply only while Get waits, so a Cancel that arrives from
 * an event handled inside that loop can abort it.
 */
#include "SmsHttp.h"

#include "core/IniFile.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

TSmsHttp::TSmsHttp(QObject* parent) : QObject(parent), FManager(new QNetworkAccessManager(this)) {}

TSmsHttp::~TSmsHttp() = default;

QString TSmsHttp::Get(const QUrl& url)
{
    FCancelled = false;
    FLastError.clear();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, AgentName());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = FManager->get(request);
    FReply = reply;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    // The timer aborts the reply, which emits finished and ends the loop; timedOut then tells this
    // abort apart from one made by Cancel.
    connect(&timer, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    // Each chunk of data restarts the single-shot timer, so a slow but steady download is not cut
    // off.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, &timer](qint64 received, qint64 total) {
        if (FTimeoutMs > 0)
            timer.start(FTimeoutMs);  // the limit counts from the last data received
        if (FProgress)
            FProgress(received, total);
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (FTimeoutMs > 0)
        timer.start(FTimeoutMs);
    // The loop is entered only while the reply is still running, since a finish already past would
    // never quit it.
    if (!reply->isFinished())
        loop.exec(FUserInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    QByteArray body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    // A status code means the server answered, so an HTTP error such as 500 still returns its body
    // as the response.
    const bool serverAnswered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (timedOut)
        FLastError = QStringLiteral("timeout");
    else if (FCancelled)
        FLastError = QStringLiteral("cancelled");
    else if (error != QNetworkReply::NoError && !serverAnswered)
        FLastError = reply->errorString();
    reply->deleteLater();
    FReply = nullptr;
    if (!FLastError.isEmpty())
        return QString();
    // NUL bytes are removed from the body before it is decoded.
    body.replace('\0', QByteArray());
    return TIniFile::DecodeText(body);
}

void TSmsHttp::Cancel()
{
    FCancelled = true;
    if (FReply)
        FReply->abort();
}
