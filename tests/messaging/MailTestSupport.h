#pragma once
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

// Messages read back by Python's email package (tests/messaging/mail_summary.py), so the
// checks see what a mail reader sees.
namespace MailTestSupport {

inline QString Python()
{
    return QStringLiteral("/usr/bin/python3");
}

inline QString Script(const QString& name)
{
    return qEnvironmentVariable("NORVALE_SOURCE_DIR") + QStringLiteral("/tests/messaging/") + name;
}

inline bool HasAiosmtpd()
{
    return QProcess::execute(Python(), {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")}) == 0;
}

// One JSON object per file, empty when Python failed.
inline QJsonArray Summaries(const QStringList& files)
{
    QProcess p;
    p.start(Python(), QStringList{Script(QStringLiteral("mail_summary.py"))} + files);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("mail_summary.py: %s", p.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

inline QJsonObject Summary(const QByteArray& message, const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(message) != message.size())
        return {};
    f.close();
    return Summaries({file}).at(0).toObject();
}

// smtp_sink.py as a server of the test: writes what arrives to Folder()/N.eml (and the
// envelope recipients to N.rcpt), refuses the RCPT of the addresses given.
class TSmtpSink {
public:
    bool Start(const QString& folder, const QStringList& refused = QStringList())
    {
        FFolder = folder;
        QDir().mkpath(folder);
        FServer.start(Python(), QStringList{Script(QStringLiteral("smtp_sink.py")), folder} + refused);
        if (!FServer.waitForReadyRead(30000))
            return false;
        FPort = FServer.readLine().trimmed().toInt();
        return FPort > 0;
    }
    ~TSmtpSink()
    {
        FServer.closeWriteChannel();
        if (FServer.state() != QProcess::NotRunning && !FServer.waitForFinished(10000))
            FServer.kill();
    }
    int Port() const { return FPort; }
    QString Message(int n) const { return FFolder + QStringLiteral("/%1.eml").arg(n); }
    // The envelope recipients of message n.
    QStringList Envelope(int n) const
    {
        QFile f(FFolder + QStringLiteral("/%1.rcpt").arg(n));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')) : QStringList();
    }
    int Count() const { return int(QDir(FFolder).entryList({QStringLiteral("*.eml")}, QDir::Files).size()); }

private:
    QProcess FServer;
    QString FFolder;
    int FPort = 0;
};

}  // namespace MailTestSupport
