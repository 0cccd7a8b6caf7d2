#include "SafeFile.h"

#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TSafeFileWriter::TDeviceFactory& deviceFactory()
{
    static TSafeFileWriter::TDeviceFactory factory;
    return factory;
}

const QStringList kCompanions{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

QString nativeError(int error)
{
    return qt_error_string(error);
}

// fsync of an open descriptor; false with errno set.
bool syncDescriptor(int fd)
{
    return fd >= 0 && ::fsync(fd) == 0;
}

// After a rename the folder's entry must reach the disk too; failures here lose
// nothing that a crash would not lose anyway, so they are not reported.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

namespace SafeFile {

QStringList DatabaseFiles(const QString& databaseFile)
{
    if (databaseFile.isEmpty())
        return {};
    QStringList files{databaseFile};
    for (const QString& suffix : kCompanions)
        files << databaseFile + suffix;
    return files;
}

QStringList OpenDatabaseFiles()
{
    QStringList files;
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!db.isValid() || !db.isOpen() || db.driverName() != QLatin1String("QSQLITE"))
            continue;
        const QString file = db.databaseName();
        if (file.isEmpty() || file == QLatin1String(":memory:") || file.startsWith(QLatin1String("file:")))
            continue;
        files += DatabaseFiles(file);
    }
    return files;
}

QString CanonicalPath(const QString& file)
{
    if (file.isEmpty())
        return QString();
    const QFileInfo info(file);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return QDir::cleanPath(info.absoluteFilePath());
    return folder + QLatin1Char('/') + info.fileName();
}

bool CheckTarget(const QString& target, const QStringList& protectedFiles, QString* resolved, QString* error)
{
    const auto refuse = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (target.trimmed().isEmpty())
        return refuse(QStringLiteral("没有文件名。"));
    const QByteArray path = QFile::encodeName(target);
    struct stat link {};
    if (::lstat(path.constData(), &link) == 0) {
        struct stat st {};
        if (::stat(path.constData(), &st) != 0)
            return refuse(QStringLiteral("%1 是一个指向不存在的文件的链接，不能写入。").arg(target));
        if (S_ISDIR(st.st_mode))
            return refuse(QStringLiteral("%1 是一个文件夹，不能作为输出文件。").arg(target));
        if (!S_ISREG(st.st_mode))
            return refuse(QStringLiteral("%1 不是普通文件（设备、管道或套接字），不能作为输出文件。").arg(target));
    } else if (errno != ENOENT) {
        return refuse(QStringLiteral("无法访问 %1：%2").arg(target, nativeError(errno)));
    }
    const QString canonical = CanonicalPath(target);
    const QString folder = QFileInfo(canonical).absolutePath();
    if (!QFileInfo(folder).isDir())
        return refuse(QStringLiteral("文件夹 %1 不存在。").arg(QFileInfo(target).absolutePath()));
    for (const QString& file : protectedFiles) {
        if (!file.isEmpty() && CanonicalPath(file) == canonical)
            return refuse(QStringLiteral("%1 是正在使用的数据库文件，不能写入。").arg(target));
    }
    if (resolved)
        *resolved = canonical;
    return true;
}

}  // namespace SafeFile

TSafeFileWriter::TSafeFileWriter(const QString& target)
    : FTarget(target)
{
}

TSafeFileWriter::~TSafeFileWriter()
{
    if (!FFinished)
        Cancel();
}

void TSafeFileWriter::SetDeviceFactoryForTests(TDeviceFactory factory)
{
    deviceFactory() = std::move(factory);
}

bool TSafeFileWriter::fail(const QString& operation, const QString& message)
{
    if (FError.isEmpty())
        FError = message;
    WriteLog(QStringLiteral("TSafeFileWriter.") + operation + QStringLiteral(": ") + message);
    return false;
}

bool TSafeFileWriter::Open()
{
    FError.clear();
    FFinished = false;
    QString error;
    if (!SafeFile::CheckTarget(FTarget, FProtected + SafeFile::OpenDatabaseFiles(), &FResolved, &error))
        return fail(QStringLiteral("Open"), error);
    const QFileInfo resolved(FResolved);
    const QString temp = resolved.absolutePath() + QStringLiteral("/.") + resolved.fileName() + QLatin1Char('.')
        + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    auto file = std::make_unique<QFile>(temp);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(QStringLiteral("Open"),
                    QStringLiteral("无法在文件夹 %1 中创建文件：%2").arg(resolved.absolutePath(), file->errorString()));
    FTemp = temp;
    FFile = std::move(file);
    if (resolved.exists())
        FFile->setPermissions(QFile::permissions(FResolved));
    else if (FOwnerOnly)
        FFile->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (deviceFactory()) {
        FInjected = deviceFactory()(FTarget);
        if (FInjected && !FInjected->isOpen())
            FInjected->open(QIODevice::WriteOnly);
    }
    return true;
}

bool TSafeFileWriter::Write(const QByteArray& data)
{
    if (Failed())
        return false;
    QIODevice* device = FInjected ? FInjected.get() : FFile.get();
    if (!device || !device->isOpen())
        return fail(QStringLiteral("Write"), QStringLiteral("文件 %1 没有打开。").arg(FTarget));
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 n = device->write(data.constData() + done, data.size() - done);
        if (n <= 0)
            return fail(QStringLiteral("Write"), QStringLiteral("写入 %1 失败：%2").arg(FTarget, device->errorString()));
        done += n;
    }
    return true;
}

QString TSafeFileWriter::HandOver()
{
    if (!FFile || !FFile->isOpen())
        return FTemp;
    FFile->close();
    if (FFile->error() != QFileDevice::NoError)
        fail(QStringLiteral("HandOver"), QStringLiteral("写入 %1 失败：%2").arg(FTarget, FFile->errorString()));
    return FTemp;
}

bool TSafeFileWriter::syncTemp()
{
    if (FFile && FFile->isOpen()) {
        if (!FFile->flush())
            return fail(QStringLiteral("Commit"), QStringLiteral("写入 %1 失败：%2").arg(FTarget, FFile->errorString()));
        if (!syncDescriptor(FFile->handle()))
            return fail(QStringLiteral("Commit"), QStringLiteral("写入 %1 失败：%2").arg(FTarget, nativeError(errno)));
        FFile->close();
        if (FFile->error() != QFileDevice::NoError)
            return fail(QStringLiteral("Commit"), QStringLiteral("写入 %1 失败：%2").arg(FTarget, FFile->errorString()));
        return true;
    }
    // Handed over: what the other writer left must be a regular file and reach the disk.
    const QByteArray temp = QFile::encodeName(FTemp);
    struct stat st {};
    if (::lstat(temp.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(QStringLiteral("Commit"), QStringLiteral("写入 %1 失败：临时文件不见了。").arg(FTarget));
    const int fd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = syncDescriptor(fd);
    const int syncError = errno;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        return fail(QStringLiteral("Commit"), QStringLiteral("写入 %1 失败：%2").arg(FTarget, nativeError(syncError)));
    return true;
}

bool TSafeFileWriter::Commit()
{
    if (FFinished || FTemp.isEmpty()) {
        fail(QStringLiteral("Commit"), QStringLiteral("文件 %1 没有打开。").arg(FTarget));
        return false;
    }
    bool ok = !Failed();
    if (ok && FInjected) {
        FInjected->close();
        ok = !Failed();
    }
    ok = ok && syncTemp();
    if (ok) {
        // The target may have changed while the file was being written.
        QString now;
        QString error;
        if (!SafeFile::CheckTarget(FTarget, FProtected + SafeFile::OpenDatabaseFiles(), &now, &error))
            ok = fail(QStringLiteral("Commit"), error);
        else if (now != FResolved)
            ok = fail(QStringLiteral("Commit"), QStringLiteral("%1 在写入期间被改变了。").arg(FTarget));
    }
    if (ok && ::rename(QFile::encodeName(FTemp).constData(), QFile::encodeName(FResolved).constData()) != 0)
        ok = fail(QStringLiteral("Commit"), QStringLiteral("无法保存 %1：%2").arg(FTarget, nativeError(errno)));
    if (!ok) {
        const QString error = FError;
        Cancel();
        FError = error;
        return false;
    }
    FFile.reset();
    FInjected.reset();
    FTemp.clear();
    FFinished = true;
    syncFolder(QFileInfo(FResolved).absolutePath());
    return true;
}

void TSafeFileWriter::Cancel()
{
    if (FFile && FFile->isOpen())
        FFile->close();
    FFile.reset();
    FInjected.reset();
    if (!FTemp.isEmpty()) {
        QFile::remove(FTemp);
        for (const QString& suffix : kCompanions)
            QFile::remove(FTemp + suffix);
    }
    FTemp.clear();
    FFinished = true;
}
