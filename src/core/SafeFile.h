#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QDateTime;
class QFile;
class QRegularExpression;
class QIODevice;

// Where the program may write a file of its own (exports, backups, settings).
//
// A target is refused before anything is written when
//  - it is the file of an SQLite database open in this process or one of its "-wal",
//    "-shm" and "-journal" companions, or one of the files the caller protects —
//    compared by canonical path, so a link or a detour through ".." does not get
//    around it;
//    the comparison is by device and inode too, so a hard link does not get around it,
//    and a file this process holds open is refused as well;
//  - it exists and is not a regular file: a folder, a device, a FIFO, a socket, or a
//    symbolic link to one of these or to nothing;
//  - its folder does not exist.
// A symbolic link to a regular file is followed: the file it points to is replaced.
namespace SafeFile {

// A database file and the companions SQLite keeps beside it.
QStringList DatabaseFiles(const QString& databaseFile);
// The files (with companions) of every SQLite connection open in this process.
QStringList OpenDatabaseFiles();
// SQLite's locks are POSIX locks, which belong to the process: closing any other
// descriptor of a database file or of its companions, even one opened only to read a
// few bytes, drops every lock SQLite holds on it. So nothing but SQLite may open a file
// this process holds open. IsOpenDatabaseFile: `file` is, by device and inode, a file
// this process holds open (the files of its SQLite connections among them; where the
// system does not list a process's files, the files of the SQLite connections of this
// thread). IsOpenDatabase: the same for a name that is not a companion's ("-wal",
// "-shm", "-journal"). Both use stat() alone: nothing is opened.
bool IsOpenDatabase(const QString& file);
bool IsOpenDatabaseFile(const QString& file);
// For code that reads a file the user names (imports, scripts, attachments, pictures):
// empty, or the message refusing a file of an open database.
QString ReadRefusal(const QString& file);
// Whether two names lead to the same file (device and inode, by stat()); false when
// either does not exist.
bool SameFile(const QString& a, const QString& b);
// Removes what an interrupted writer left in `folder`: regular files (links are left
// alone) whose name matches `pattern` and whose last change is before `before`.
// Returns how many were removed.
int RemoveLeftovers(const QString& folder, const QRegularExpression& pattern, const QDateTime& before);
// The absolute path with links and "." / ".." resolved, also for a file that does not
// exist yet (its folder is resolved then).
QString CanonicalPath(const QString& file);
// Checks `target` against the rules above. True with *resolved = the file that will be
// replaced or created; false with a message for the user in *error.
bool CheckTarget(const QString& target, const QStringList& protectedFiles, QString* resolved, QString* error);

}  // namespace SafeFile

// Writes a file wholly or not at all: the data goes to a temporary file beside the
// target (same folder, so the rename stays on one file system); every write is checked;
// Commit() flushes the data to the disk, closes the file and only then renames it over
// the target. Any failure — also a folder that vanished or a full disk — removes the
// temporary file and leaves the target as it was. Opening a writer first removes the
// temporary files of writers that were killed before they finished (LeftoverPattern()
// in the target's folder, regular files last changed before this writer started). A writer that is neither committed nor
// cancelled cancels when it goes. Failures are written to the daily log
// ("TSafeFileWriter." + operation + ": " + message) and kept in ErrorString().
class TSafeFileWriter {
public:
    explicit TSafeFileWriter(const QString& target);
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    // Files besides the open databases that must not be written over (with their
    // companions when they are database files: pass SafeFile::DatabaseFiles).
    void Protect(const QStringList& files) { FProtected += files; }
    // A new file gets owner-only permissions (an existing target keeps its own).
    void SetOwnerOnly(bool ownerOnly) { FOwnerOnly = ownerOnly; }

    // Checks the target and creates the temporary file. False with ErrorString().
    bool Open();
    // Appends `data`; false once any write has failed (later writes are ignored).
    bool Write(const QByteArray& data);
    // For a writer that opens the file by name itself (a library, another program):
    // closes this writer's handle and returns the temporary file's name to write to.
    // Commit() then takes what that writer left there.
    QString HandOver();
    // Flushes, syncs and closes the temporary file and renames it over the target.
    bool Commit();
    // Removes the temporary file (also its SQLite companions); the target stays as it was.
    void Cancel();

    bool Failed() const { return !FError.isEmpty(); }
    QString ErrorString() const { return FError; }
    QString Target() const { return FTarget; }      // as given
    QString Resolved() const { return FResolved; }  // the file that is written (after Open)
    QString TempFile() const { return FTemp; }

    // The names of this writer's temporary files: ".<name>.<32 hex digits>.tmp" and the
    // "-wal", "-shm" and "-journal" companions SQLite may leave beside one.
    static const QRegularExpression& LeftoverPattern();

    // Tests: every writer opened while the factory is set writes through the device it
    // returns for the target (for instance one that fails like a full disk); null means
    // the ordinary file. An empty function switches it off.
    using TDeviceFactory = std::function<std::unique_ptr<QIODevice>(const QString& target)>;
    static void SetDeviceFactoryForTests(TDeviceFactory factory);

private:
    bool fail(const QString& operation, const QString& message);
    bool syncTemp();

    QString FTarget;
    QString FResolved;
    QString FTemp;
    QStringList FProtected;
    bool FOwnerOnly = false;
    bool FFinished = false;
    std::unique_ptr<QFile> FFile;
    std::unique_ptr<QIODevice> FInjected;
    QString FError;
};
