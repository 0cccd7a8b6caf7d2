#include "CliRunner.h"

#include "admin/CliListCommand.h"
#include "admin/DemoGenerator.h"
#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/DatabaseBackup.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Login.h"
#include "core/MemberScore.h"
#include "core/PasswordHash.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/SchemaInstaller.h"
#include "core/SqlText.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QSqlRecord>
#include <QUuid>

#include <sqlite3.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Reads one line from the terminal with echo switched off.
QString promptWithoutEcho(const QString& prompt, bool* ok)
{
    *ok = false;
    if (!isatty(STDIN_FILENO))
        return QString();
    std::fputs(prompt.toUtf8().constData(), stderr);
    std::fflush(stderr);
    termios old {};
    const bool haveTerm = tcgetattr(STDIN_FILENO, &old) == 0;
    if (haveTerm) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = bool(std::getline(std::cin, line));
    if (haveTerm)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    if (!got)
        return QString();
    *ok = true;
    QString text = QString::fromUtf8(line.data(), qsizetype(line.size()));
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

// The first keyword of a statement, lower case, after blanks and comments.
QString firstKeyword(const QString& sql)
{
    int i = 0;
    const int n = sql.size();
    while (i < n) {
        if (sql[i].isSpace()) {
            ++i;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    int j = i;
    while (j < n && (sql[j].isLetter() || sql[j] == QLatin1Char('_')))
        ++j;
    return sql.mid(i, j - i).toLower();
}

bool changesRows(const QString& keyword)
{
    return keyword == QLatin1String("insert") || keyword == QLatin1String("update")
           || keyword == QLatin1String("delete") || keyword == QLatin1String("replace")
           || keyword == QLatin1String("merge");
}

// SQLite runs one statement per prepare: a batch is cut into its complete statements.
QStringList sqliteStatements(const QString& batch)
{
    QStringList out;
    const QByteArray utf8 = batch.toUtf8();
    QByteArray current;
    for (char c : utf8) {
        current.append(c);
        if (c == ';' && sqlite3_complete(current.constData())) {
            const QString text = QString::fromUtf8(current).trimmed();
            if (!text.isEmpty() && text != QLatin1String(";"))
                out << text;
            current.clear();
        }
    }
    const QString rest = QString::fromUtf8(current).trimmed();
    // What is left holds only blanks or comments, or a last statement without ";".
    if (!rest.isEmpty() && !firstKeyword(rest).isEmpty())
        out << rest;
    return out;
}

}  // namespace

TCliRunner::TCliRunner()
{
    PasswordPrompt = promptWithoutEcho;
}

TCliRunner::~TCliRunner()
{
    if (FData)
        FData->Disconnect();
}

void TCliRunner::SetStreams(QIODevice* in, QIODevice* out, QIODevice* err)
{
    if (in)
        FIn = in;
    if (out)
        FOut = out;
    if (err)
        FErr = err;
}

QString TCliRunner::UsageText()
{
    return QStringLiteral(
        "用法：norvale-cli [--db 文件 | --pg 连接串] [--user 用户名] [--password 密码] 命令 …\n"
        "\n"
        "数据库：\n"
        "  --db 文件        SQLite 数据库文件（缺省：%1）\n"
        "  --pg 连接串      PostgreSQL 数据库，libpq 连接串，例如 \"host=db1 dbname=norvale user=crm\"\n"
        "登录（init 以外的命令都要登录）：\n"
        "  --user 用户名    登录名（缺省 manager）\n"
        "  --password 密码  密码；没有给出时取环境变量 NORVALE_PASSWORD，再没有就在终端上询问\n"
        "\n"
        "命令：\n"
        "  init [--admin-password 密码]\n"
        "        建立新的数据库：表、索引、基础资料、农历表和管理员 manager。\n"
        "        管理员密码没有给出时取 NORVALE_PASSWORD 或在终端上询问；空密码须明确写 --admin-password \"\"。\n"
        "  demo --customers N [--seed S]   （也可写 demo N）\n"
        "        生成 N 个演示顾客（地区、员工、家庭成员、消费记录、跟踪记录），同一种子得到同样的数据。\n"
        "        需要管理员权限；只能用于还没有顾客资料的数据库。\n"
        "  sql [--file 文件 | SQL 文本]\n"
        "        执行 SQL 脚本，以单独一行的 GO 分批；没有文本也没有文件时从标准输入读取。\n"
        "        每个结果集输出一行列名和以制表符分隔的各行；出错的批次报告在标准错误上。需要管理员权限。\n"
        "  backup 文件\n"
        "        备份数据库：SQLite 用在线备份（使用中也得到一致的副本），PostgreSQL 用 pg_dump -Fc。\n"
        "        需要管理员权限。\n"
        "  recompute [--region 地区编码] [--customer 客户编码]\n"
        "        重新统计累计金额、积分和会员等级（与主菜单“重新统计”相同）；不给出地区时统计全公司。需要管理员权限。\n"
        "%2"
        "        列出主窗口会显示的行（同样的地区、查询范围和行数上限），第一行是列名。\n"
        "\n"
        "退出码：0 成功，1 命令失败，2 参数错误，3 登录或权限被拒绝。\n")
        .arg(Paths::DefaultDatabase(), TCliListCommand::UsageText());
}

// ---------------------------------------------------------------------------
// output

void TCliRunner::out(const QString& text)
{
    FOut->write(text.toUtf8());
}

void TCliRunner::err(const QString& text)
{
    FErr->write(text.toUtf8());
}

bool TCliRunner::errIsTerminal() const
{
    return FErr == FStdErr.get() && isatty(STDERR_FILENO);
}

void TCliRunner::progress(const QString& label, int percent)
{
    if (percent == FLastPercent)
        return;
    if (errIsTerminal()) {
        err(QStringLiteral("\r%1：%2%").arg(label).arg(percent));
        if (percent >= 100)
            err(QStringLiteral("\n"));
    } else if (percent >= 100 || FLastPercent < 0 || percent / 10 != FLastPercent / 10) {
        // Not a terminal (a log file, a pipe): one line every ten percent.
        err(QStringLiteral("%1：%2%\n").arg(label).arg(percent));
    }
    FLastPercent = percent;
}

// ---------------------------------------------------------------------------
// arguments

int TCliRunner::Run(const QStringList& arguments)
{
    if (!FOut || !FErr || !FIn) {
        if (!FStdOut) {
            auto* o = new QFile;
            o->open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
            FStdOut.reset(o);
            auto* e = new QFile;
            e->open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
            FStdErr.reset(e);
            auto* i = new QFile;
            i->open(stdin, QIODevice::ReadOnly);
            FStdIn.reset(i);
        }
        if (!FOut)
            FOut = FStdOut.get();
        if (!FErr)
            FErr = FStdErr.get();
        if (!FIn)
            FIn = FStdIn.get();
    }

    TGlobal g;
    int i = 0;
    auto usageError = [&](const QString& message) {
        err(message + QStringLiteral("\n\n") + UsageText());
        return int(ExitUsage);
    };
    // Global options stand before the command; "--name=value" is accepted too.
    while (i < arguments.size() && arguments[i].startsWith(QLatin1Char('-'))) {
        QString name = arguments[i];
        QString value;
        bool inlineValue = false;
        const int eq = name.indexOf(QLatin1Char('='));
        if (name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            inlineValue = true;
        }
        if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
            out(UsageText());
            return ExitOk;
        }
        if (name == QLatin1String("--version")) {
            out(QStringLiteral("norvale-cli %1\n").arg(Log::ProgramVersion()));
            return ExitOk;
        }
        const bool known = name == QLatin1String("--db") || name == QLatin1String("--pg")
                           || name == QLatin1String("--user") || name == QLatin1String("--password");
        if (!known)
            return usageError(QStringLiteral("未知的选项：%1").arg(name));
        if (!inlineValue) {
            if (i + 1 >= arguments.size())
                return usageError(QStringLiteral("选项 %1 缺少值。").arg(name));
            value = arguments[++i];
        }
        ++i;
        if (name == QLatin1String("--db") || name == QLatin1String("--pg")) {
            if (g.HaveDb)
                return usageError(QStringLiteral("--db 和 --pg 只能给出一个。"));
            if (value.isEmpty())
                return usageError(QStringLiteral("选项 %1 的值不能为空。").arg(name));
            g.Params = name == QLatin1String("--db") ? TConnectionParams::SQLite(value) : TConnectionParams::Postgres(value);
            g.HaveDb = true;
        } else if (name == QLatin1String("--user")) {
            g.User = value.trimmed();
            if (g.User.isEmpty())
                return usageError(QStringLiteral("用户名不能为空。"));
        } else {
            g.Password = value;
            g.HavePassword = true;
        }
    }
    if (i >= arguments.size())
        return usageError(QStringLiteral("没有给出命令。"));
    if (!g.HaveDb)
        g.Params = TConnectionParams::SQLite(Paths::DefaultDatabase());

    const QString command = arguments[i].toLower();
    const QStringList rest = arguments.mid(i + 1);
    FLastPercent = -1;
    int code;
    if (command == QLatin1String("init"))
        code = runInit(g, rest);
    else if (command == QLatin1String("demo"))
        code = runDemo(g, rest);
    else if (command == QLatin1String("sql"))
        code = runSql(g, rest);
    else if (command == QLatin1String("backup"))
        code = runBackup(g, rest);
    else if (command == QLatin1String("list") || command == QLatin1String("find"))
        code = runListOrFind(g, command, rest);
    else if (command == QLatin1String("recompute"))
        code = runRecompute(g, rest);
    else if (command == QLatin1String("help")) {
        out(UsageText());
        code = ExitOk;
    } else
        return usageError(QStringLiteral("未知的命令：%1").arg(arguments[i]));
    if (FData)
        FData->Disconnect();
    FData.reset();
    return code;
}

// ---------------------------------------------------------------------------
// init

int TCliRunner::runInit(const TGlobal& g, const QStringList& args)
{
    QString adminPassword;
    bool haveAdminPassword = false;
    for (int i = 0; i < args.size(); ++i) {
        QString name = args[i];
        if (name.startsWith(QLatin1String("--admin-password="))) {
            adminPassword = name.mid(name.indexOf(QLatin1Char('=')) + 1);
            haveAdminPassword = true;
        } else if (name == QLatin1String("--admin-password")) {
            if (i + 1 >= args.size()) {
                err(QStringLiteral("选项 --admin-password 缺少值。\n"));
                return ExitUsage;
            }
            adminPassword = args[++i];
            haveAdminPassword = true;
        } else {
            err(QStringLiteral("init：未知的参数 %1\n").arg(name));
            return ExitUsage;
        }
    }
    if (!haveAdminPassword) {
        adminPassword = qEnvironmentVariable("NORVALE_PASSWORD");
        haveAdminPassword = !adminPassword.isEmpty();
    }
    if (!haveAdminPassword) {
        bool ok = false;
        adminPassword = PasswordPrompt ? PasswordPrompt(QStringLiteral("管理员 manager 的密码："), &ok) : QString();
        if (!ok) {
            err(QStringLiteral("没有给出管理员密码：请用 --admin-password 或环境变量 NORVALE_PASSWORD。\n"));
            return ExitUsage;
        }
        if (adminPassword.isEmpty()) {
            err(QStringLiteral("管理员密码不能为空（确实需要空密码时请写 --admin-password \"\"）。\n"));
            return ExitUsage;
        }
        const QString again = PasswordPrompt(QStringLiteral("再输入一次："), &ok);
        if (!ok || again != adminPassword) {
            err(QStringLiteral("两次输入的密码不一致。\n"));
            return ExitUsage;
        }
    }

    const TConnectionParams& params = g.Params;
    bool createdFile = false;
    if (params.FileMode) {
        const QFileInfo info(params.File);
        if (info.isDir()) {
            err(QStringLiteral("%1 是一个文件夹，不是数据库文件。\n").arg(params.File));
            return ExitFailed;
        }
        if (info.exists() && info.size() > 0) {
            if (!LooksLikeSQLiteFile(params.File)) {
                err(QStringLiteral("%1 不是 SQLite 数据库文件，不能在上面建立星岚数据库；文件没有改动。\n")
                        .arg(params.File));
                return ExitFailed;
            }
            // Look at the file read-only first: a foreign database stays byte for byte as it was.
            const QString probeName = QStringLiteral("cli_probe_") + QUuid::createUuid().toString(QUuid::Id128);
            int version = -2;
            QString probeError;
            {
                QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), probeName);
                probe.setDatabaseName(params.File);
                probe.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
                if (probe.open()) {
                    QSqlQuery q(probe);
                    if (q.exec(QStringLiteral("PRAGMA schema_version")) && q.next())
                        version = TSchemaInstaller::InstalledVersion(probe);
                    else
                        probeError = q.lastError().text();
                } else {
                    probeError = probe.lastError().text();
                }
                probe.close();
            }
            QSqlDatabase::removeDatabase(probeName);
            if (version == -2) {
                err(QStringLiteral("无法读取 %1：%2；文件没有改动。\n").arg(params.File, probeError));
                return ExitFailed;
            }
            if (version < 0) {
                err(QStringLiteral("%1 已经存放着其他程序的数据表，不是星岚数据库；文件没有改动。\n").arg(params.File));
                return ExitFailed;
            }
            if (version > 0) {
                err(QStringLiteral("%1 已经是星岚数据库（版本 %2），没有改动。\n").arg(params.File).arg(version));
                return ExitFailed;
            }
        } else {
            createdFile = !info.exists();
            Paths::EnsureDir(info.absolutePath());
        }
    }

    const QString connectionName = QStringLiteral("cli_init_") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    QString error;
    {
        QSqlDatabase db = OpenConnection(params, connectionName, &error, true);
        if (db.isOpen()) {
            const int version = TSchemaInstaller::InstalledVersion(db);
            if (version != 0) {
                error = version < 0 ? QStringLiteral("数据库中已经有其他程序的数据表，不是星岚数据库；没有改动。")
                                    : QStringLiteral("已经是星岚数据库（版本 %1），没有改动。").arg(version);
            } else {
                std::unique_ptr<TDBClass> dialect(TDBClass::Create(params));
                TInstallOptions options;
                options.AdminPassword = adminPassword;
                options.WithCalendar = true;
                options.Progress = [this](const QString&, int percent) { progress(QStringLiteral("初始化"), percent); };
                ok = TSchemaInstaller::Install(db, dialect.get(), options, &error);
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName);
    if (!ok) {
        WriteLog(QStringLiteral("TCliRunner.Init: ") + error);
        if (createdFile) {
            QFile::remove(params.File);
            QFile::remove(params.File + QStringLiteral("-wal"));
            QFile::remove(params.File + QStringLiteral("-shm"));
        }
        err(QStringLiteral("初始化失败（%1）：%2\n").arg(params.Describe(), error));
        return ExitFailed;
    }
    err(QStringLiteral("已建立星岚数据库（版本 %1）：%2\n").arg(TSchemaInstaller::LatestVersion()).arg(params.Describe()));
    return ExitOk;
}

// ---------------------------------------------------------------------------
// login

bool TCliRunner::obtainPassword(const TGlobal& g, QString* password)
{
    if (g.HavePassword) {
        *password = g.Password;
        return true;
    }
    if (qEnvironmentVariableIsSet("NORVALE_PASSWORD")) {
        *password = qEnvironmentVariable("NORVALE_PASSWORD");
        return true;
    }
    bool ok = false;
    *password = PasswordPrompt ? PasswordPrompt(QStringLiteral("%1 的密码：").arg(g.User), &ok) : QString();
    return ok;
}

int TCliRunner::login(const TGlobal& g, bool needAdmin)
{
    FData = std::make_unique<TQData>();
    if (!FData->Connect(g.Params)) {
        err(QStringLiteral("无法打开数据库：%1\n").arg(FData->LastError()));
        return ExitFailed;
    }
    const int version = TSchemaInstaller::InstalledVersion(FData->adocMain());
    if (version < 0) {
        err(QStringLiteral("%1 不是星岚数据库。\n").arg(g.Params.Describe()));
        return ExitFailed;
    }
    if (version == 0) {
        err(QStringLiteral("数据库还没有初始化，请先运行 norvale-cli init：%1\n").arg(g.Params.Describe()));
        return ExitFailed;
    }

    QString password;
    if (!obtainPassword(g, &password)) {
        err(QStringLiteral("没有给出密码：请用 --password、环境变量 NORVALE_PASSWORD 或在终端上输入。\n"));
        return ExitUsage;
    }
    // The same check and user context as the program's login dialog: password forms,
    // dimissed staff, rights and the customer scope.
    TLoginService service(FData.get());
    QString message;
    if (!service.Login(g.User, password, &message)) {
        WriteLog(QStringLiteral("TCliRunner.Login: ") + g.User + QStringLiteral(": ") + message);
        err(message + QLatin1Char('\n'));
        return ExitRefused;
    }
    if (needAdmin && !FData->HasOtherRight(TOtherRight::Administrator) && !FData->HasOtherRight(TOtherRight::SystemManagement)) {
        err(QStringLiteral("这个命令需要系统管理员权限，用户 %1 没有。\n").arg(g.User));
        return ExitRefused;
    }
    return ExitOk;
}

// ---------------------------------------------------------------------------
// demo

int TCliRunner::runDemo(const TGlobal& g, const QStringList& args)
{
    TDemoOptions options;
    bool haveCount = false;
    for (int i = 0; i < args.size(); ++i) {
        QString name = args[i];
        QString value;
        const bool isOption = name.startsWith(QLatin1String("--"));
        if (isOption) {
            const int eq = name.indexOf(QLatin1Char('='));
            if (eq > 0) {
                value = name.mid(eq + 1);
                name = name.left(eq);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                err(QStringLiteral("选项 %1 缺少值。\n").arg(name));
                return ExitUsage;
            }
        } else {
            value = name;
            name = QStringLiteral("--customers");
        }
        bool ok = false;
        if (name == QLatin1String("--customers")) {
            options.Customers = value.toLongLong(&ok);
            if (!ok || options.Customers < 0) {
                err(QStringLiteral("顾客数必须是不小于 0 的整数：%1\n").arg(value));
                return ExitUsage;
            }
            haveCount = true;
        } else if (name == QLatin1String("--seed")) {
            options.Seed = value.toULongLong(&ok);
            if (!ok) {
                err(QStringLiteral("种子必须是非负整数：%1\n").arg(value));
                return ExitUsage;
            }
        } else {
            err(QStringLiteral("demo：未知的参数 %1\n").arg(name));
            return ExitUsage;
        }
    }
    if (!haveCount) {
        err(QStringLiteral("demo：请用 --customers N 给出顾客数。\n"));
        return ExitUsage;
    }
    const int logged = login(g, true);
    if (logged != ExitOk)
        return logged;

    options.Progress = [this](int percent) { progress(QStringLiteral("生成演示数据"), percent); };
    TDemoGenerator generator(FData->adocMain(), FData->FileMode());
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    if (!generator.Generate(options)) {
        err(QStringLiteral("生成演示数据失败：%1\n").arg(generator.LastError()));
        return ExitFailed;
    }
    const double seconds = double(QDateTime::currentMSecsSinceEpoch() - started) / 1000.0;
    const TDemoCounts c = generator.Counts();
    err(QStringLiteral("已生成：地区 %1 个，员工 %2 人，顾客 %3 人，家庭成员 %4 条，消费记录 %5 条，跟踪记录 %6 条；用时 %7 秒。\n")
            .arg(c.Regions)
            .arg(c.Staff)
            .arg(c.Customers)
            .arg(c.FamilyMembers)
            .arg(c.SalesLines)
            .arg(c.FollowUps)
            .arg(seconds, 0, 'f', 1));
    return ExitOk;
}

// ---------------------------------------------------------------------------
// sql

QList<TCliRunner::TBatch> TCliRunner::SplitBatches(const QString& script, const QString& separator)
{
    QList<TBatch> batches;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = script.split(lineBreak);
    const QString sep = separator.toLower();
    QString current;
    for (int i = 0; i < lines.size(); ++i) {
        const bool isSeparator = lines[i].trimmed().toLower() == sep;
        if (!isSeparator)
            current += lines[i] + CRLF;
        if ((isSeparator || i == lines.size() - 1) && !current.isEmpty()) {
            batches.append({current, i + 1});
            current.clear();
        }
    }
    return batches;
}

void TCliRunner::printResultRow(const QStringList& values)
{
    out(values.join(QLatin1Char('\t')) + QLatin1Char('\n'));
}

bool TCliRunner::runBatch(const QString& batch, QString* error)
{
    const QSqlDatabase db = FData->adocMain();
    const bool fileMode = FData->FileMode();
    // SQLite runs one statement at a time; PostgreSQL takes the whole batch and returns
    // one result per statement.
    const QStringList statements = fileMode ? sqliteStatements(batch) : QStringList{batch};
    for (const QString& statement : statements) {
        QSqlQuery q(db);
        // SQLite streams the rows; PostgreSQL's several results are read in one piece.
        q.setForwardOnly(fileMode);
        if (!q.exec(statement)) {
            *error = q.lastError().text();
            return false;
        }
        const bool single = fileMode;
        do {
            if (q.isSelect()) {
                const QSqlRecord record = q.record();
                QStringList header;
                for (int c = 0; c < record.count(); ++c)
                    header << record.fieldName(c);
                printResultRow(header);
                QStringList cells;
                while (q.next()) {
                    cells.clear();
                    for (int c = 0; c < record.count(); ++c)
                        cells << TCliListCommand::CellText(q.value(c));
                    printResultRow(cells);
                }
                if (q.lastError().isValid()) {
                    *error = q.lastError().text();
                    return false;
                }
            } else {
                // The statement of a PostgreSQL result is not known: a count above 0 shows it changed rows.
                const int affected = q.numRowsAffected();
                if (affected > 0 || (single && affected == 0 && changesRows(firstKeyword(statement))))
                    err(QStringLiteral("所影响的行数为%1。\n").arg(affected));
            }
        } while (!fileMode && q.nextResult());
    }
    return true;
}

int TCliRunner::runSql(const TGlobal& g, const QStringList& args)
{
    QString script;
    QString file;
    QStringList words;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--file") || args[i] == QLatin1String("-f")) {
            if (i + 1 >= args.size()) {
                err(QStringLiteral("选项 --file 缺少文件名。\n"));
                return ExitUsage;
            }
            file = args[++i];
        } else if (args[i].startsWith(QLatin1String("--file="))) {
            file = args[i].mid(7);
        } else {
            words << args.mid(i);
            break;
        }
    }
    if (!file.isEmpty() && !words.isEmpty()) {
        err(QStringLiteral("sql：--file 与 SQL 文本只能给出一个。\n"));
        return ExitUsage;
    }
    if (!file.isEmpty()) {
        QFile f(file);
        if (file == QLatin1String("-")) {
            script = TIniFile::DecodeText(FIn->readAll());
        } else if (!f.open(QIODevice::ReadOnly)) {
            err(QStringLiteral("无法读取脚本文件 %1：%2\n").arg(file, f.errorString()));
            return ExitFailed;
        } else {
            script = TIniFile::DecodeText(f.readAll());
        }
    } else if (!words.isEmpty()) {
        script = words.join(QLatin1Char(' '));
    } else {
        script = TIniFile::DecodeText(FIn->readAll());
    }
    if (script.trimmed().isEmpty()) {
        err(QStringLiteral("sql：没有要执行的语句。\n"));
        return ExitUsage;
    }

    const int logged = login(g, true);
    if (logged != ExitOk)
        return logged;

    const QString separator = FData->Dialect() ? FData->Dialect()->BatchSeparator() : QStringLiteral("GO");
    bool allOk = true;
    for (const TBatch& batch : SplitBatches(script.trimmed(), separator)) {
        if (batch.Text.trimmed().isEmpty())
            continue;
        QString error;
        if (!runBatch(batch.Text, &error)) {
            allOk = false;
            const QString report = QStringLiteral("Line") + QString::number(batch.EndLine) + QStringLiteral(": ") + CRLF
                                   + batch.Text + CRLF + error + CRLF;
            WriteLog(QStringLiteral("TCliRunner.Sql: ") + report);
            err(report);
        }
    }
    return allOk ? ExitOk : ExitFailed;
}

// ---------------------------------------------------------------------------
// backup

int TCliRunner::runBackup(const TGlobal& g, const QStringList& args)
{
    if (args.size() != 1 || args[0].isEmpty()) {
        err(QStringLiteral("backup：请给出一个备份文件名。\n"));
        return ExitUsage;
    }
    const QString file = args[0];
    const int logged = login(g, true);
    if (logged != ExitOk)
        return logged;
    TDatabaseBackup backup;
    backup.Progress = [this](int percent) { progress(QStringLiteral("备份"), percent); };
    if (!backup.Backup(FData->adocMain(), g.Params, file)) {
        err(backup.LastError() + QLatin1Char('\n'));
        return ExitFailed;
    }
    err(QStringLiteral("已备份到 %1\n").arg(QFileInfo(file).absoluteFilePath()));
    return ExitOk;
}

// ---------------------------------------------------------------------------
// list and find

int TCliRunner::runListOrFind(const TGlobal& g, const QString& command, const QStringList& args)
{
    const bool isList = command == QLatin1String("list");
    TCliListCommand::TListOptions listOptions;
    TCliListCommand::TFindOptions findOptions;
    const QString parseError =
        isList ? TCliListCommand::ParseList(args, &listOptions) : TCliListCommand::ParseFind(args, &findOptions);
    if (!parseError.isEmpty()) {
        err(parseError + QLatin1Char('\n'));
        return ExitUsage;
    }
    const int loggedIn = login(g, false);
    if (loggedIn != ExitOk)
        return loggedIn;
    TDataSet list(FData->adocMain());
    QString error;
    const bool ok = isList ? TCliListCommand::RunList(FData.get(), listOptions, &list, &error)
                           : TCliListCommand::RunFind(FData.get(), findOptions, &list, &error);
    if (!ok) {
        err(error + QLatin1Char('\n'));
        return ExitFailed;
    }
    const QString file = isList ? listOptions.Out : findOptions.Out;
    if (!TCliListCommand::Write(&list, file, FOut, &error)) {
        err(error + QLatin1Char('\n'));
        return ExitFailed;
    }
    if (!file.isEmpty())
        err(QStringLiteral("已写入 %1 行：%2\n").arg(list.RecordCount()).arg(file));
    return ExitOk;
}

// ---------------------------------------------------------------------------
// recompute

int TCliRunner::runRecompute(const TGlobal& g, const QStringList& args)
{
    QString region;
    QString customer;
    for (int i = 0; i < args.size(); ++i) {
        const QString name = args[i].section(QLatin1Char('='), 0, 0);
        QString* target = name == QLatin1String("--region") ? &region
            : name == QLatin1String("--customer")           ? &customer
                                                            : nullptr;
        if (!target) {
            err(QStringLiteral("recompute：未知的参数 %1\n").arg(args[i]));
            return ExitUsage;
        }
        if (args[i].contains(QLatin1Char('=')))
            *target = args[i].section(QLatin1Char('='), 1);
        else if (i + 1 < args.size())
            *target = args[++i];
        else {
            err(QStringLiteral("选项 %1 缺少值。\n").arg(name));
            return ExitUsage;
        }
    }
    const int loggedIn = login(g, true);
    if (loggedIn != ExitOk)
        return loggedIn;
    QString text;
    QTextStream stream(&text);
    const int code = RunRecomputeCommand(FData.get(), region, customer, stream);
    stream.flush();
    if (code == 0)
        out(text);
    else
        err(text);
    return code == 0 ? ExitOk : code == 2 ? ExitUsage : ExitFailed;
}
