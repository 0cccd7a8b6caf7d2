#include "Log.h"
#include "Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {
QString& dailyFile()
{
    static QString f;
    return f;
}
}  // namespace

namespace Log {

QString DailyLogFile()
{
    QString& f = dailyFile();
    if (f.isEmpty())
        f = Paths::DataDir() + QStringLiteral("/Error") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
            + QStringLiteral(".Log");
    return f;
}

void SetDailyLogFile(const QString& f)
{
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
    const QString target = file.isEmpty() ? Log::DailyLogFile() : file;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile f(target);
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    const QFileInfo info(target);
    if (info.exists() && info.size() < Log::MaxLogSize)
        mode |= QIODevice::Append;
    else
        mode |= QIODevice::Truncate;
    if (!f.open(mode))
        return;
    const QDateTime now = QDateTime::currentDateTime();
    QString program = QCoreApplication::applicationFilePath();
    program = program.isEmpty() ? QStringLiteral("norvale") : QFileInfo(program).fileName();
    const QString line = now.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
        + QLocale::system().toString(now.time(), QLocale::LongFormat) + QLatin1Char(' ') + program + QLatin1Char(' ')
        + Log::ProgramVersion() + QLatin1Char(' ') + message + QLatin1Char('\n');
    f.write(line.toUtf8());
    f.flush();
}
