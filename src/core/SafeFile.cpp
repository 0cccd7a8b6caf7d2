/*
 * Guards the files the program writes: targets are checked by name, canonical path and device plus
 * inode against protected files and the files this process holds open, and output goes through a
 * temporary file that is only renamed over the target once it is synced. Open checks the target,
 * removes old temporaries and creates a new one; Write or HandOver fill it; Commit syncs it,
 * checks the target again, renames the file and syncs the folder; Cancel or the destructor remove
 * it. The one shared state is the static device factory, which tests use to send every writer
 * opened while it is set through another device.
 */
#include "SafeFile.h"

#include "Log.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QUuid>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Function-local static shared by every writer; it starts as an empty function, so Open uses the
// ordinary temporary file until a test sets one.
TSafeFileWriter::TDeviceFactory& deviceFactory()
{
    static TSafeFileWriter::TDeviceFactory factory;
    return factory;
}

// Suffixes of SQLite's write-ahead log, shared-memory and rollback-journal files, which sit beside
// a database file under its name plus the suffix.
const QStringList kCompanions{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

QString nativeError(int error)
{
    return qt_error_string(error);
}

// fsync of an open descriptor; false with errno set.
bool syncDescriptor(int fd)
{
    // A descriptor below zero (a failed open) counts as a failure without calling fsync, so the
    // errno of that open is what the caller sees.
    return fd >= 0 && ::fsync(fd) == 0;
}

// After a rename the folder's entry must reach the disk too; failures here lose
// nothing that a crash would not lose anyway, so they are not reported.
void syncFolder(const QString& folder)
{
    // O_DIRECTORY makes the open fail on anything but a folder; the folder is only read, so
    // O_RDONLY is enough for fsync.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Device and inode of a file (following links); false when it cannot be reached.
bool fileIdentity(const QString& file, dev_t* device, ino_t* inode)
{
    if (file.isEmpty())
        return false;
    struct stat st {};
    // stat follows links, so a symbolic link and the file it points to give the same identity, and
    // a dangling link gives none.
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    *device = st.st_dev;
    *inode = st.st_ino;
    return true;
}

// The files of the SQLite databases open in this process: the main files, or with
// their companions. Both the name the connection was given and its resolved form, as
// SQLite names the companions after the resolved file.
QStringList openDatabaseNames(bool withCompanions)
{
    QStringList names;
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        // database(name, false) does not open a closed connection; only open QSQLITE connections
        // name files on disk.
        if (!db.isValid() || !db.isOpen() || db.driverName() != QLatin1String("QSQLITE"))
            continue;
        const QString file = db.databaseName();
        // In-memory databases and "file:" URI names are not plain paths and are skipped.
        if (file.isEmpty() || file == QLatin1String(":memory:") || file.startsWith(QLatin1String("file:")))
            continue;
        // Empty when the file does not exist; the empty name is then skipped below, as is any name
        // already listed.
        const QString resolved = QFileInfo(file).canonicalFilePath();
        for (const QString& main : {file, resolved}) {
            if (main.isEmpty() || names.contains(main))
                continue;
            names << (withCompanions ? SafeFile::DatabaseFiles(main) : QStringList{main});
        }
    }
    return names;
}

using TIdentity = QPair<dev_t, ino_t>;

// Device and inode of every regular file this process holds open, whichever thread or
// library opened it; false when the system does not list them (/proc/self/fd).
bool heldOpen(QList<TIdentity>* files)
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return false;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Entries that are not whole numbers ("." and "..") fail the parse, and the descriptor of
        // this directory listing is skipped, being itself open.
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        struct stat st {};
        // Only regular files are kept, so sockets, pipes and terminals never match a target.
        if (::fstat(int(fd), &st) == 0 && S_ISREG(st.st_mode))
            files->append({st.st_dev, st.st_ino});
    }
    ::closedir(dir);
    return true;
}

bool isAmong(const QString& file, const QStringList& files)
{
    dev_t device = 0;
    ino_t inode = 0;
    if (!fileIdentity(file, &device, &inode))
        return false;
    for (const QString& other : files) {
        dev_t d = 0;
        ino_t i = 0;
        if (fileIdentity(other, &d, &i) && d == device && i == inode)
            return true;
    }
    return false;
}

// `file` is held open by this process: by its descriptors where the system lists them,
// else by the SQLite connections of this thread.
bool isHeldOpen(const QString& file, bool withCompanions)
{
    dev_t device = 0;
    ino_t inode = 0;
    if (!fileIdentity(file, &device, &inode))
        return false;
    QList<TIdentity> held;
    // Without /proc the fallback compares against the names of the open SQLite connections
    // instead.
    if (!heldOpen(&held))
        return isAmong(file, openDatabaseNames(withCompanions));
    return held.contains(TIdentity(device, inode));
}

bool isCompanionName(const QString& file)
{
    for (const QString& suffix : kCompanions)
        if (file.endsWith(suffix))
            return true;
    return false;
}

}  // namespace

namespace SafeFile {

bool IsOpenDatabase(const QString& file)
{
    // A companion name is refused at once, before any stat, so "x.db-wal" is never reported as an
    // open database.
    return !isCompanionName(file) && isHeldOpen(file, false);
}

bool IsOpenDatabaseFile(const QString& file)
{
    return isHeldOpen(file, true);
}

QString ReadRefusal(const QString& file)
{
    // Empty when the file is not held open, so callers can show the result only when it is
    // non-empty.
    if (!IsOpenDatabaseFile(file))
        return QString();
    return QStringLiteral("%1 是本程序正在使用的文件（打开的数据库），不能作为要读取的文件。").arg(QDir::toNativeSeparators(file));
}

bool SameFile(const QString& a, const QString& b)
{
    dev_t da = 0, db = 0;
    ino_t ia = 0, ib = 0;
    return fileIdentity(a, &da, &ia) && fileIdentity(b, &db, &ib) && da == db && ia == ib;
}

int RemoveLeftovers(const QString& folder, const QRegularExpression& pattern, const QDateTime& before)
{
    int removed = 0;
    // Hidden is needed because the temporary names begin with a dot.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        // The pattern is matched against the file name alone, not the path.
        if (!pattern.match(it.fileName()).hasMatch())
            continue;
        struct stat st {};
        // lstat: a link is never followed, and only a regular file goes.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Last change at millisecond precision; with before at 10:00:00.000 a file changed at
        // 09:59:59.999 goes, one changed at 10:00:00.000 stays.
        if (QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).addMSecs(st.st_mtim.tv_nsec / 1000000) >= before)
            continue;
        // A file this process holds open (a writer of its own at work) stays.
        if (IsOpenDatabaseFile(path))
            continue;
        // A failed unlink is passed over silently and not counted.
        if (::unlink(QFile::encodeName(path).constData()) == 0) {
            ++removed;
            WriteLog(QStringLiteral("SafeFile.RemoveLeftovers: ") + path);
        }
    }
    return removed;
}

QStringList DatabaseFiles(const QString& databaseFile)
{
    // An empty name yields an empty list, so bare "-wal" names are never produced; "a.db" yields
    // "a.db", "a.db-wal", "a.db-shm" and "a.db-journal".
    if (databaseFile.isEmpty())
        return {};
    QStringList files{databaseFile};
    for (const QString& suffix : kCompanions)
        files << databaseFile + suffix;
    return files;
}

QStringList OpenDatabaseFiles()
{
    return openDatabaseNames(true);
}

QString CanonicalPath(const QString& file)
{
    if (file.isEmpty())
        return QString();
    const QFileInfo info(file);
    if (info.exists())
        return info.canonicalFilePath();
    // For a missing file the folder is resolved and the name appended: "/x/../y/new.csv" with /y
    // an ordinary folder gives "/y/new.csv". If the folder is missing too, the absolute path is
    // only cleaned.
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
    // lstat succeeds whenever the name exists, a dangling link included; stat then tells a
    // dangling link apart, and the mode checked is that of the file the link leads to.
    if (::lstat(path.constData(), &link) == 0) {
        struct stat st {};
        if (::stat(path.constData(), &st) != 0)
            return refuse(QStringLiteral("%1 是一个指向不存在的文件的链接，不能写入。").arg(target));
        if (S_ISDIR(st.st_mode))
            return refuse(QStringLiteral("%1 是一个文件夹，不能作为输出文件。").arg(target));
        if (!S_ISREG(st.st_mode))
            return refuse(QStringLiteral("%1 不是普通文件（设备、管道或套接字），不能作为输出文件。").arg(target));
    } else if (errno != ENOENT) {
        // Any failure other than "does not exist" (a folder without access, for instance) is
        // refused; a missing target is allowed and will be created.
        return refuse(QStringLiteral("无法访问 %1：%2").arg(target, nativeError(errno)));
    }
    const QString canonical = CanonicalPath(target);
    const QString folder = QFileInfo(canonical).absolutePath();
    if (!QFileInfo(folder).isDir())
        return refuse(QStringLiteral("文件夹 %1 不存在。").arg(QFileInfo(target).absolutePath()));
    // Compared both by canonical path and by device and inode, so a symbolic link, a ".." detour
    // or a hard link to a protected file is refused alike.
    for (const QString& file : protectedFiles) {
        if (!file.isEmpty() && (CanonicalPath(file) == canonical || SameFile(file, target)))
            return refuse(QStringLiteral("%1 是正在使用的数据库文件，不能写入。").arg(target));
    }
    // Catches any other file this process holds open, also one opened by a library.
    if (IsOpenDatabaseFile(target))
        return refuse(QStringLiteral("%1 正被本程序使用，不能写入。").arg(target));
    // Written only on success, so a failed check leaves *resolved untouched.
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
    // Both Commit and Cancel set FFinished, so only a writer still in progress is cancelled here.
    if (!FFinished)
        Cancel();
}

const QRegularExpression& TSafeFileWriter::LeftoverPattern()
{
    // Lowercase hex matches QUuid::toString(QUuid::Id128), which Open uses to name the temporary
    // file.
    static const QRegularExpression pattern(QStringLiteral(R"(^\..+\.[0-9a-f]{32}\.tmp(-wal|-shm|-journal)?$)"));
    return pattern;
}

void TSafeFileWriter::SetDeviceFactoryForTests(TDeviceFactory factory)
{
    deviceFactory() = std::move(factory);
}

bool TSafeFileWriter::fail(const QString& operation, const QString& message)
{
    // Only the first message is kept, as later failures usually follow from it; each one is still
    // logged. Always false, so callers can return the result directly.
    if (FError.isEmpty())
        FError = message;
    WriteLog(QStringLiteral("TSafeFileWriter.") + operation + QStringLiteral(": ") + message);
    return false;
}

bool TSafeFileWriter::Open()
{
    // Clearing the error and FFinished lets a writer be opened again after a failure.
    FError.clear();
    FFinished = false;
    const QDateTime started = QDateTime::currentDateTime();
    QString error;
    // Open databases are listed anew at each Open, so a connection opened after the writer was
    // made is still protected.
    if (!SafeFile::CheckTarget(FTarget, FProtected + SafeFile::OpenDatabaseFiles(), &FResolved, &error))
        return fail(QStringLiteral("Open"), error);
    const QFileInfo resolved(FResolved);
    // Only temporaries changed before this writer started go, so those of writers still at work in
    // the same folder stay.
    SafeFile::RemoveLeftovers(resolved.absolutePath(), LeftoverPattern(), started);
    const QString temp = resolved.absolutePath() + QStringLiteral("/.") + resolved.fileName() + QLatin1Char('.')
        + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    auto file = std::make_unique<QFile>(temp);
    // NewOnly fails if the name already exists, so an existing file is never written into.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(QStringLiteral("Open"),
                    QStringLiteral("无法在文件夹 %1 中创建文件：%2").arg(resolved.absolutePath(), file->errorString()));
    FTemp = temp;
    FFile = std::move(file);
    // An existing target's permissions are copied so the rename does not change them; owner-only
    // applies only to a file that is new.
    if (resolved.exists())
        FFile->setPermissions(QFile::permissions(FResolved));
    else if (FOwnerOnly)
        FFile->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // With a factory set, writes go to the injected device, which is opened for writing if it
    // comes closed; the temporary file is still created and is what Commit renames.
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
    // QIODevice::write may take less than asked, so it is repeated until all bytes are in; empty
    // data writes nothing and succeeds.
    while (done < data.size()) {
        const qint64 n = device->write(data.constData() + done, data.size() - done);
        // Zero counts as a failure too, as otherwise a device that takes no bytes would loop for
        // ever.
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
    // Closing releases this writer's descriptor before another one opens the file by name; a close
    // error is recorded but the name is still returned.
    FFile->close();
    if (FFile->error() != QFileDevice::NoError)
        fail(QStringLiteral("HandOver"), QStringLiteral("写入 %1 失败：%2").arg(FTarget, FFile->errorString()));
    return FTemp;
}

bool TSafeFileWriter::syncTemp()
{
    if (FFile && FFile->isOpen()) {
        // flush moves Qt's buffer to the system; fsync then moves the system's cache to the disk,
        // so a crash after the rename cannot leave an empty or partial target.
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
    // lstat, so a link put in the temporary file's place is refused rather than followed.
    if (::lstat(temp.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(QStringLiteral("Commit"), QStringLiteral("写入 %1 失败：临时文件不见了。").arg(FTarget));
    const int fd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = syncDescriptor(fd);
    // errno is saved before close, which may change it.
    const int syncError = errno;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        return fail(QStringLiteral("Commit"), QStringLiteral("写入 %1 失败：%2").arg(FTarget, nativeError(syncError)));
    return true;
}

bool TSafeFileWriter::Commit()
{
    // A finished writer or one never opened has nothing to commit.
    if (FFinished || FTemp.isEmpty()) {
        fail(QStringLiteral("Commit"), QStringLiteral("文件 %1 没有打开。").arg(FTarget));
        return false;
    }
    bool ok = !Failed();
    // Closing the injected device can fail like a full disk, so the error state is read again
    // after it.
    if (ok && FInjected) {
        FInjected->close();
        ok = !Failed();
    }
    ok = ok && syncTemp();
    if (ok) {
        // The target may have changed while the file was being written.
        QString now;
        QString error;
        // The target is checked again after writing: if it now resolves to another file (a link
        // repointed, say) or has become protected or held open, nothing is replaced.
        if (!SafeFile::CheckTarget(FTarget, FProtected + SafeFile::OpenDatabaseFiles(), &now, &error))
            ok = fail(QStringLiteral("Commit"), error);
        else if (now != FResolved)
            ok = fail(QStringLiteral("Commit"), QStringLiteral("%1 在写入期间被改变了。").arg(FTarget));
    }
    // rename replaces the target in one step on the same file system, so readers see either the
    // old file or the new one, never a mix.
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
    // Syncs the folder so the renamed entry also reaches the disk.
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
        // A handed-over writer such as SQLite may leave its companions beside the temporary file;
        // they are removed with it.
        for (const QString& suffix : kCompanions)
            QFile::remove(FTemp + suffix);
    }
    FTemp.clear();
    // Marks the writer finished so the destructor does not cancel again; FError is left as it was.
    FFinished = true;
}
