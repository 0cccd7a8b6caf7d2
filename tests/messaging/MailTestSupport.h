#pragma once
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

}  // namespace MailTestSupport
