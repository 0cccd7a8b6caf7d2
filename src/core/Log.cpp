#include "Log.h"
#include "LogText.h"
#include "Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>


#include <syslog.h>

namespace {
QMutex& logMutex()
{
    static QMutex m;
    return m;
}

// Callers hold logMutex().
QString& dailyFile()
{
    static QString f;
    if (f.isEmpty())
        f = Paths::DataDir() + QStringLiteral("/Error") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
            + QStringLiteral(".Log");
    return f;
}

Log::TSyslogSink& syslogSink()
{
    static Log::TSyslogSink sink;
    return sink;
}

void systemSyslog(Log::TSyslogLevel level, const QString& message)
{
    static const bool opened = [] {
        // The ident must outlive the process's use of syslog: a literal.
        openlog("norvale", LOG_PID, LOG_AUTHPRIV);
        return true;
    }();
    Q_UNUSED(opened);
    const int priority = level == Log::TSyslogLevel::Warning ? LOG_WARNING : LOG_NOTICE;
    syslog(LOG_AUTHPRIV | priority, "%s", message.toUtf8().constData());
}

QString programName()
{
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    return path.isEmpty() ? QStringLiteral("norvale") : QFileInfo(path).fileName();
}
}  // namespace

namespace Log {

QString DailyLogFile()
{
    const QMutexLocker lock(&logMutex());
    return dailyFile();
}

void SetDailyLogFile(const QString& f)
{
    const QMutexLocker lock(&logMutex());
    dailyFile() = f;
}

QString ProgramVersion()
{
    QStringList parts = QStringLiteral(NORVALE_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts.mid(0, 4).join(QLatin1Char('.'));
}

void SetSyslogSink(TSyslogSink sink)
{
    const QMutexLocker lock(&logMutex());
    syslogSink() = std::move(sink);
}

// One call is one line of the system log: control characters are escaped.
void WriteSyslog(TSyslogLevel level, const QString& message)
{
    const QString line = Escaped(message);
    TSyslogSink sink;
    {
        const QMutexLocker lock(&logMutex());
        sink = syslogSink();
    }
    if (sink)
        sink(level, line);
    else
        systemSyslog(level, line);
}

}  // namespace Log

// Every entry is one line: the control characters of the message are escaped.
void WriteLog(const QString& message, const QString& file)
{
    const QMutexLocker lock(&logMutex());
    const QString target = file.isEmpty() ? dailyFile() : file;
    const QFileInfo info(target);
    // The log names customers and users: its folder and file are the owner's alone.
    const QString folder = info.absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))  // a failure shows when the file does not open
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile f(target);
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    if (info.exists() && info.size() < Log::MaxLogSize)
        mode |= QIODevice::Append;
    else
        mode |= QIODevice::Truncate;  // new, or grown too large: start it anew
    const bool created = !QFileInfo::exists(target);
    if (!f.open(mode))
        return;
    if (created)
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QDateTime now = QDateTime::currentDateTime();
    const QString line = now.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
        + now.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + programName() + QLatin1Char(' ')
        + Log::ProgramVersion() + QLatin1Char(' ') + Log::Escaped(message) + QLatin1Char('\n');
    f.write(line.toUtf8());
    f.flush();
}
