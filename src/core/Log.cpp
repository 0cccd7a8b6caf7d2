#include "Log.h"
#include "Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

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

}  // namespace Log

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
        + Log::ProgramVersion() + QLatin1Char(' ') + message + QLatin1Char('\n');
    f.write(line.toUtf8());
    f.flush();
}
