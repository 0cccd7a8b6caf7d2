#pragma once
#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

// The SMS gateway for tests: an HTTP server in the test process. The handler turns each
// request into status and body; a handler that returns status 0 never answers (a slow
// gateway), and a body sent with status -1 is cut off after the headers' promise.
class TFakeGateway : public QObject {
public:
    struct TAnswer {
        int Status = 200;
        QByteArray Body;
    };
    using THandler = std::function<TAnswer(const QUrl& url)>;

    TFakeGateway()
    {
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = FServer.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(FServer.serverPort()); }
    void SetHandler(THandler h) { FHandler = std::move(h); }
    QList<QUrl> Requests;
    QList<QByteArray> Agents;

private:
    void read(QTcpSocket* s)
    {
        QByteArray& buffer = FBuffers[s];
        buffer += s->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QByteArray target = lines.value(0).split(' ').value(1);
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("user-agent:"))
                Agents << line.mid(11).trimmed();
        FBuffers.remove(s);
        const QUrl url = QUrl::fromEncoded("http://gateway" + target);
        Requests << url;
        const TAnswer a = FHandler ? FHandler(url) : TAnswer{};
        if (a.Status == 0)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.Status < 0 ? 200 : a.Status) + " X\r\n"
                        + "Content-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: "
                        + QByteArray::number(a.Status < 0 ? a.Body.size() + 100 : a.Body.size()) + "\r\n\r\n";
        s->write(head + a.Body);
        s->flush();
        s->disconnectFromHost();
    }
    QTcpServer FServer;
    THandler FHandler;
    QHash<QTcpSocket*, QByteArray> FBuffers;
};
