/*
 * Drives the database side of a run. It picks connection params from the command line or the
 * [Database] settings, connects in a loop steered by the optional KeepWaiting, ChooseDatabase and
 * SetUpServerDatabase callbacks, then brings the schema up to date, loads settings and runs the
 * upkeep steps while reporting splash progress. At the end of the run, a file database is backed
 * up to the day's file and compacted. Disconnect renews the upkeep object before closing, so
 * nothing built on an old connection reaches a later Create. CreateAsUser reuses Create with the
 * prompting callbacks switched off.
 */
#include "Startup.h"

#include "ConnectionInfo.h"
#include "IniFile.h"
#include "Log.h"
#include "Messages.h"
#include "Paths.h"
#include "PgSQLClass.h"
#include "QData.h"
#include "SchemaInstaller.h"
#include "SchemaUpkeep.h"
#include "Splash.h"
#include "core/DatabaseBackup.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <utility>

namespace {

// This is the section of the settings file that holds every database key read here.
const QString kDatabase = QStringLiteral("Database");

// Log lines carry the progress value of the step that failed, so a schema failure is logged as
// "TQData.Create: 20 …".
void logCreateError(int progressValue, const QString& error)
{
    WriteLog(QStringLiteral("TQData.Create: ") + QString::number(progressValue) + QLatin1Char(' ') + error);
}

}  // namespace

// The upkeep object is built at once against the same data object, so Create can use it directly.
TStartup::TStartup(TQData* data)
    : FData(data)
    , FUpkeep(std::make_unique<TSchemaUpkeep>(data))
{
}

TStartup::~TStartup() = default;

// The value is kept so later failures can be logged with their step, then passed on to the splash.
// A value of 0 also restarts the run's start time there.
void TStartup::progress(const QString& text, int value)
{
    FLastProgress = value;
    Splash::SplashProgress(text, value);
}

namespace {
// This is declared ahead because connectLoop uses it before its definition further down.
bool serverMode(const TIniFile& ini);  // [Database] Mode names the server
}  // namespace

// Repeats until a connected database has a readable, complete and (on a server) non-empty schema.
// Each failed round hands the error and the params to the chooser, which may change them; the loop
// returns false when there is no chooser or it declines.
bool TStartup::connectLoop(const TConnectionParams& params)
{
    TConnectionParams p = params;
    bool chosen = false;
    for (;;) {
        QString error;
        // For a server, the loop first waits while KeepWaiting is set, so an unreachable server is
        // reported by WaitForServer and the error goes straight to the chooser without a connect
        // attempt.
        if (!p.FileMode && KeepWaiting && !TPgSQLClass::WaitForServer(WithConnInfoDefaults(p.ConnInfo), KeepWaiting, &error)) {
            WriteLog(QStringLiteral("TQData.Connect: ") + error);
        } else if (FData->Connect(p)) {
            // A database an interrupted set-up left without users cannot be logged in
            // to: it is named as such instead of failing at the login. An empty server
            // database is set up only when the user says so (a typo in its name is the
            // likelier cause).
            QSqlError unreadable;
            const int version = TSchemaInstaller::InstalledVersion(FData->adocMain(), &unreadable);
            const bool lost = version == TSchemaInstaller::Unreadable;  // the server went away just now
            const bool incomplete = !lost && TSchemaInstaller::IsIncomplete(FData->adocMain());
            // In file mode, version 0 does not count as empty, so a new empty file passes through
            // to the schema step in Create.
            const bool empty = !lost && !p.FileMode && version == 0;
            if (!lost && !incomplete && !empty)
                break;
            error = lost ? ConnectionInfo::OpenFailure(FData->adocMain(), QStringLiteral("无法读取数据库中的数据表"), unreadable)
                : empty  ? EmptyServerDatabaseText(p.Describe())
                         : TSchemaInstaller::IncompleteText(p.Describe());
            // The connection is closed before any set-up or new choice, so the next round starts
            // from nothing.
            FData->Disconnect();
            // A successful set-up retries the same params with continue and skips the chooser. A
            // failed one replaces the error with its reason when it gives one.
            if (!lost && !p.FileMode && SetUpServerDatabase) {
                QString why;
                if (SetUpServerDatabase(p, incomplete, &why))
                    continue;
                if (!why.isEmpty())
                    error = why;
            }
            WriteLog(QStringLiteral("TQData.Connect: ") + error);
        } else {
            error = FData->LastError();
        }
        // Without a chooser, the first failure ends the loop with false.
        if (!ChooseDatabase || !ChooseDatabase(&p, error))
            return false;
        chosen = true;
    }
    // Settings are touched only in file mode, and only when asked to write the file back or when
    // the user chose a database in this run; a server connection leaves them alone.
    if (p.FileMode && (WriteBackDBFile || chosen)) {
        TIniFile ini(Paths::IniFile());
        // A file chosen on a server workstation makes it a file-mode one (the chooser
        // asked first).
        if (chosen && serverMode(ini))
            ini.WriteString(kDatabase, QStringLiteral("Mode"), QStringLiteral("file"));
        // The value is written only when it differs, so an unchanged setting leaves the file as it
        // is.
        if (ini.ReadString(kDatabase, QStringLiteral("DBFile")) != p.File)
            ini.WriteString(kDatabase, QStringLiteral("DBFile"), p.File);
    }
    return true;
}

// This is the message for a server database with no schema; %1 receives the described params.
QString TStartup::EmptyServerDatabaseText(const QString& database)
{
    return QStringLiteral("这个数据库是空的，还不是星岚数据库：%1\n"
                          "如果数据库名写错了，请改正设置文件中的数据库名；"
                          "要在其中建立星岚数据库，请运行 norvale-cli init。")
        .arg(database);
}

// Runs the start steps in a fixed order, with progress from 0 to 65. Only the connection can make
// it return false; later failures are logged with their progress value, and the start goes on.
bool TStartup::Create(const TConnectionParams& params)
{
    progress(QStringLiteral("正在初始化系统"), 0);

    progress(QStringLiteral("正在连接数据库"), 10);
    if (!connectLoop(params))
        return false;

    progress(QStringLiteral("正在检查数据库结构"), 20);
    {
        QList<TSchemaStep> steps;
        QString error;
        const int before = TSchemaInstaller::InstalledVersion(FData->adocMain());
        // A failure to read or apply the resource steps is logged under progress 20 and does not
        // stop the start.
        if (!TSchemaInstaller::ResourceSteps(*FData->Dialect(), &steps, &error)
            || !TSchemaInstaller::ApplySteps(FData->adocMain(), steps, &error))
            logCreateError(FLastProgress, error);
        // The version is compared before and after, so only a database that was actually changed
        // makes the data object reload its schema.
        if (TSchemaInstaller::InstalledVersion(FData->adocMain()) != before)
            FData->ReloadSchema();
    }

    // The settings log their own failures and fall back to their defaults.
    progress(QStringLiteral("正在读取系统设置"), 30);
    FData->LoadSettings();
    progress(QStringLiteral("正在读取积分设置"), 40);
    FData->LoadMemberScoreSettings();
    progress(QStringLiteral("正在建立数据表列表"), 50);
    {
        QString error;
        if (!FUpkeep->BuildTableList(&error))
            logCreateError(FLastProgress, error);
        // Notes gathered while building are shown even when building the list failed.
        ShowUpkeepNotes(FUpkeep->TakeNotes());
    }

    progress(QStringLiteral("正在创建数据对象"), 55);
    FUpkeep->ApplySchemaFixes();
    progress(QStringLiteral("正在创建数据对象"), 60);
    FUpkeep->RepairUserTypes();
    progress(QStringLiteral("正在创建数据对象"), 65);
    // This is sent a second time at 65 so the closing text appears without moving the value.
    progress(QStringLiteral("数据对象创建完成"), 65);
    return true;
}

// Connects with the params turned into the given login's role and runs Create without asking
// anything. refused is set only when Create fails, not when the server wait fails, so the caller
// can tell these two cases apart.
bool TStartup::CreateAsUser(const TConnectionParams& params, const QString& login, const QString& password,
                            bool* refused, QString* error)
{
    *refused = false;
    // An open connection is closed through Disconnect so the upkeep object is renewed as well.
    if (FData->Connected())
        Disconnect();
    const TConnectionParams p = params.AsUserRole(login, password);
    // Unlike connectLoop, this waits even when KeepWaiting is empty. A failure returns at once
    // with error filled and refused still false.
    if (!TPgSQLClass::WaitForServer(WithConnInfoDefaults(p.ConnInfo), KeepWaiting, error)) {
        WriteLog(QStringLiteral("TStartup.CreateAsUser: ") + *error);
        return false;
    }
    // Nothing is asked: a failure goes back to the login.
    const auto choose = std::exchange(ChooseDatabase, {});
    // Both callbacks are emptied for this call, so connectLoop neither offers another database nor
    // a set-up. They are restored after Create whatever its result.
    const auto setUp = std::exchange(SetUpServerDatabase, {});
    const bool created = Create(p);
    ChooseDatabase = choose;
    SetUpServerDatabase = setUp;
    if (!created) {
        *refused = true;
        *error = FData->LastError();
    }
    return created;
}

// Each note is shown in turn in the message box that matches its kind.
void TStartup::ShowUpkeepNotes(const QList<TSchemaUpkeep::TUpkeepNote>& notes)
{
    for (const TSchemaUpkeep::TUpkeepNote& note : notes) {
        switch (note.Kind) {
        case TSchemaUpkeep::TUpkeepNote::TKind::Info:
            Messages::ShowInfo(note.Text);
            break;
        case TSchemaUpkeep::TUpkeepNote::TKind::Warning:
            Messages::ShowWarning(note.Text);
            break;
        case TSchemaUpkeep::TUpkeepNote::TKind::Error:
            Messages::ShowError(note.Text);
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// end of the run

QString TStartup::DailyBackupFile(const QString& databaseFile, const QDate& day)
{
    // For example, shop.db gives "shop" followed by the day as yyyyMMdd and ".bak", so there is
    // one name per day. An empty path, or a name like ".db" with no base, falls back to "norvale".
    QString name = QFileInfo(databaseFile).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("norvale");
    return Paths::BackupDir() + QLatin1Char('/') + name + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".bak");
}

bool TStartup::BackupAndCompact(const QString& databaseFile, const QString& backupFile, int busyTimeoutMs,
                                QString* error, const std::function<void(int)>& progress)
{
    // A fresh unique connection name keeps this connection apart from the main one. It is removed
    // only after the block below, once no QSqlDatabase handle for it is alive.
    const QString name = QStringLiteral("endofrun_") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    QString message;
    {
        QSqlDatabase db = OpenConnection(TConnectionParams::SQLite(databaseFile), name, &message);
        if (db.isOpen()) {
            QSqlQuery q(db);
            // busy_timeout makes SQLite wait up to this many milliseconds for other locks before
            // failing; a negative timeout becomes 0.
            q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(qMax(0, busyTimeoutMs)));
            q.finish();
            TDatabaseBackup backup;
            backup.Progress = progress;
            // VACUUM runs only after a successful backup, so a failed copy leaves the database
            // uncompacted. When VACUUM itself fails, the backup has already been made.
            if (!backup.BackupSQLite(db, backupFile)) {
                message = QStringLiteral("备份失败，没有压缩数据库：") + backup.LastError();
            } else if (!q.exec(QStringLiteral("VACUUM"))) {
                message = QStringLiteral("压缩数据库失败（数据库保持原样）：") + q.lastError().text();
            } else {
                ok = true;
            }
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // error may be null; the message is then dropped.
    if (!ok && error)
        *error = message;
    return ok;
}

// Always closes the connection; only a file-mode database is then backed up and compacted. Returns
// false, with the reason logged, when the backup folder cannot be made or the backup or VACUUM
// fails.
bool TStartup::EndOfRun(const QDate& today)
{
    // Mode and file are taken before Disconnect. A data object that is not connected counts as not
    // file mode, so nothing is backed up.
    const bool fileMode = FData->Connected() && FData->FileMode();
    const QString file = FData->Params().File;
    // Our connection is closed first so the file is copied and vacuumed through a separate
    // connection only.
    Disconnect();
    if (!fileMode)
        return true;
    QString error;
    if (!QDir().mkpath(Paths::BackupDir())) {
        WriteLog(QStringLiteral("TStartup.EndOfRun: 备份失败，没有压缩数据库：无法创建文件夹 ") + Paths::BackupDir());
        return false;
    }
    if (!BackupAndCompact(file, DailyBackupFile(file, today), EndOfRunBusyTimeoutMs, &error, BackupProgress)) {
        WriteLog(QStringLiteral("TStartup.EndOfRun: ") + error);
        return false;
    }
    return true;
}

// Dropping the upkeep object first means its table data never outlives the connection it was read
// from.
void TStartup::Disconnect()
{
    // TableInfos go with the table list, then the connection closes.
    FUpkeep = std::make_unique<TSchemaUpkeep>(FData);
    FData->Disconnect();
}

// Backs up the connected database, server or file, through TDatabaseBackup with optional progress.
// error may be null, and only the not-connected case is logged here.
bool TStartup::BackupTo(TQData* data, const QString& file, QString* error, const std::function<void(int)>& progress)
{
    if (!data || !data->Connected()) {
        if (error)
            *error = QStringLiteral("没有连接数据库。");
        WriteLog(QStringLiteral("TStartup.BackupTo: 没有连接数据库。"));
        return false;
    }
    TDatabaseBackup backup;
    backup.Progress = progress;
    if (!backup.Backup(data->adocMain(), data->Params(), file)) {
        if (error)
            *error = backup.LastError();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// which database

QString TStartup::ServerConnInfo(const TIniFile& ini)
{
    // These map settings keys to connection-info keywords; only these reach the server, in this
    // order.
    static const QList<QPair<QString, QString>> keys{{QStringLiteral("Host"), QStringLiteral("host")},
                                                     {QStringLiteral("Port"), QStringLiteral("port")},
                                                     {QStringLiteral("Database"), QStringLiteral("dbname")},
                                                     {QStringLiteral("User"), QStringLiteral("user")},
                                                     {QStringLiteral("SSLMode"), QStringLiteral("sslmode")},
                                                     {QStringLiteral("SSLRootCert"), QStringLiteral("sslrootcert")},
                                                     {QStringLiteral("ConnectTimeout"), QStringLiteral("connect_timeout")},
                                                     {QStringLiteral("ApplicationName"), QStringLiteral("application_name")}};
    // These keys are handled elsewhere or deliberately ignored (Password), and are listed only so
    // they are not reported as unknown.
    static const QStringList otherKeys{QStringLiteral("Mode"), QStringLiteral("DBFile"), QStringLiteral("Password"),
                                       QStringLiteral("StatementTimeout"), QStringLiteral("LockTimeout"),
                                       QStringLiteral("UserRoles")};
    QStringList parts;
    // Empty values are left out so the driver's defaults apply. Host and Port, for example, give
    // "host=… port=…" joined by spaces, each value quoted.
    for (const auto& k : keys) {
        const QString value = ini.ReadString(kDatabase, k.first).trimmed();
        if (!value.isEmpty())
            parts << k.second + QLatin1Char('=') + QuoteConnInfoValue(value);
    }
    // The password is never taken into the string; its presence only produces a warning.
    if (ini.ValueExists(kDatabase, QStringLiteral("Password")))
        WriteLog(QStringLiteral("TStartup.ServerConnInfo: 设置文件中的 [Database] Password 不被读取；"
                                "数据库服务器的密码请写在 ~/.pgpass 或环境变量 PGPASSWORD 中。"));
    // Any other key in the section, compared without case, is logged as unknown and otherwise
    // ignored.
    for (const QString& key : ini.ReadSection(kDatabase)) {
        const bool known = otherKeys.contains(key, Qt::CaseInsensitive)
            || std::any_of(keys.begin(), keys.end(), [&](const auto& k) { return k.first.compare(key, Qt::CaseInsensitive) == 0; });
        if (!known)
            WriteLog(QStringLiteral("TStartup.ServerConnInfo: 设置文件的 [Database] 中有未知的项 %1，没有使用。").arg(key));
    }
    return parts.join(QLatin1Char(' '));
}

namespace {
// A number of seconds of [Database] in milliseconds; `defaultMs` when missing or not a
// number (logged).
int timeoutMs(const TIniFile& ini, const QString& key, int defaultMs)
{
    const QString text = ini.ReadString(kDatabase, key).trimmed();
    if (text.isEmpty())
        return defaultMs;
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // "2.5" gives 2500 ms. "-1", "abc" or more than 86400 seconds (one day) is logged and falls
    // back to defaultMs.
    if (!ok || seconds < 0 || seconds > 86400) {
        WriteLog(QStringLiteral("TStartup.ConnectionFromSettings: [Database] %1=%2 不是秒数，使用缺省值。").arg(key, text));
        return defaultMs;
    }
    return qRound(seconds * 1000);
}
}  // namespace

// An empty password leaves connInfo unchanged; an empty connInfo gets no leading space before
// password=.
QString TStartup::WithPassword(const QString& connInfo, const QString& password)
{
    if (password.isEmpty())
        return connInfo;
    return (connInfo.isEmpty() ? QString() : connInfo + QLatin1Char(' ')) + QStringLiteral("password=")
        + QuoteConnInfoValue(password);
}

namespace {
bool serverMode(const TIniFile& ini)
{
    // Mode is trimmed and lower-cased, so " PostgreSQL " counts as server mode. Any other value,
    // or none, means file mode.
    const QString mode = ini.ReadString(kDatabase, QStringLiteral("Mode")).trimmed().toLower();
    return mode == QLatin1String("server") || mode == QLatin1String("postgres") || mode == QLatin1String("postgresql");
}

QString absoluteDatabaseFile(const QString& file)
{
    // An empty DBFile means the default database.
    if (file.isEmpty())
        return Paths::DefaultDatabase();
    const QFileInfo info(file);
    // A relative DBFile is taken from the folder of the settings file.
    return info.isAbsolute() ? info.absoluteFilePath() : QDir(Paths::ConfigDir()).absoluteFilePath(file);
}
}  // namespace

// Precedence: a connection string on the command line, then a file on the command line, then
// server mode in the settings, otherwise the settings' DBFile or the default file.
TConnectionParams TStartup::ConnectionFromSettings(const TIniFile& ini, const QString& fileFromCommandLine,
                                                   const QString& connInfoFromCommandLine)
{
    if (!connInfoFromCommandLine.isEmpty())
        return TConnectionParams::Postgres(connInfoFromCommandLine);
    // A command-line file is made absolute against the current directory, whereas DBFile is
    // resolved against the settings folder.
    if (!fileFromCommandLine.isEmpty())
        return TConnectionParams::SQLite(QFileInfo(fileFromCommandLine).absoluteFilePath());
    if (serverMode(ini)) {
        TConnectionParams p = TConnectionParams::Postgres(ServerConnInfo(ini));
        // Timeouts keep the params' own defaults unless the settings hold a valid number of
        // seconds.
        p.StatementTimeoutMs = timeoutMs(ini, QStringLiteral("StatementTimeout"), p.StatementTimeoutMs);
        p.LockTimeoutMs = timeoutMs(ini, QStringLiteral("LockTimeout"), p.LockTimeoutMs);
        p.UserRoles = ini.ReadBool(kDatabase, QStringLiteral("UserRoles"), false);
        return p;
    }
    return TConnectionParams::SQLite(absoluteDatabaseFile(ini.ReadString(kDatabase, QStringLiteral("DBFile")).trimmed()));
}

// True only in file mode with no DBFile set, when the default database is missing or is an SQLite
// (or empty) file without a version or with an incomplete schema.
bool TStartup::IsFirstStart(const TIniFile& ini)
{
    if (serverMode(ini) || !ini.ReadString(kDatabase, QStringLiteral("DBFile")).trimmed().isEmpty())
        return false;
    const QString file = Paths::DefaultDatabase();
    if (!QFileInfo::exists(file))
        return true;
    // A first start that was cut short left the default database without anything of
    // ours (or, in older versions, without users): it is set up again. Looked at
    // read-only, so that a file of another kind stays as it is.
    if (QFileInfo(file).size() > 0 && !LooksLikeSQLiteFile(file))
        return false;
    const QString name = QStringLiteral("firststart_") + QUuid::createUuid().toString(QUuid::Id128);
    bool unfinished = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // The file is opened read-only so the check never creates or changes it.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // A file that cannot be opened counts as finished, so set-up is not run over it.
        if (db.open()) {
            const int version = TSchemaInstaller::InstalledVersion(db);
            unfinished = version == 0 || TSchemaInstaller::IsIncomplete(db);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return unfinished;
}
