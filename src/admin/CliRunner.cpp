/*
 * Runs the norvale-cli front end. The global options before the command word are parsed and
 * checked into a TCliContext (database, user, password source). Then the first command whose name
 * matches the lower-cased word runs on the remaining arguments. The command list is rebuilt on
 * every call from the built-in commands plus the factories registered through AddCommand, so the
 * usage text and the dispatch see the same set. The default devices are unbuffered standard
 * streams made once per runner. A failed command that met a database lock ends with ExitFailed and
 * the lock message.
 */
#include "CliRunner.h"

#include "admin/CliBackupCommand.h"
#include "admin/CliContext.h"
#include "admin/CliCopyCommand.h"
#include "admin/CliDemoCommand.h"
#include "admin/CliFindCommand.h"
#include "admin/CliInitCommand.h"
#include "admin/CliListCommand.h"
#include "admin/CliQueryCommand.h"
#include "admin/CliRecomputeCommand.h"
#include "admin/CliImportCommand.h"
#include "admin/CliSheetCommand.h"
#include "admin/CliSqlCommand.h"
#include "admin/CliOptionCommand.h"
#include "admin/CliUnlockLoginCommand.h"
#include "admin/CliUserCommand.h"
#include "core/DatabaseBusy.h"
#include "core/Log.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Startup.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

const QString kDb = QStringLiteral("db");
const QString kPg = QStringLiteral("pg");
const QString kUser = QStringLiteral("user");
const QString kPassword = QStringLiteral("password");
const QString kPasswordFile = QStringLiteral("password-file");
const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");

// Reads one line from the terminal with echo switched off.
QString promptWithoutEcho(const QString& prompt, bool* ok)
{
    *ok = false;
    // Without a terminal on standard input nobody can answer, so *ok stays false.
    if (!isatty(STDIN_FILENO))
        return QString();
    std::fputs(prompt.toUtf8().constData(), stderr);
    std::fflush(stderr);
    termios old {};
    // If the terminal settings cannot be read, the line is still read, only with echo left on.
    const bool haveTerm = tcgetattr(STDIN_FILENO, &old) == 0;
    if (haveTerm) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also discards input typed before the prompt, so it cannot become part of the
        // password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = bool(std::getline(std::cin, line));
    // The old settings come back whether or not a line was read.
    if (haveTerm)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // The Enter key was not echoed, so this newline keeps the next message off the prompt line.
    std::fputs("\n", stderr);
    std::fflush(stderr);
    if (!got)
        return QString();
    *ok = true;
    QString text = QString::fromUtf8(line.data(), qsizetype(line.size()));
    // A line ended by CR LF loses its CR too, since getline strips only the LF.
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

// The global options stand before the command; everything after it belongs to the command.
void addGlobalOptions(QCommandLineParser& parser)
{
    // In this mode, in `--db x list --user y` the --user after the command word stays a positional
    // argument for list rather than a global option.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.addOption({{QStringLiteral("h"), kHelp}, QStringLiteral("显示用法")});
    parser.addOption({kVersion, QStringLiteral("显示版本")});
    parser.addOption({kDb, QStringLiteral("SQLite 数据库文件"), QStringLiteral("文件")});
    parser.addOption({kPg, QStringLiteral("PostgreSQL 数据库，libpq 连接串"), QStringLiteral("连接串")});
    parser.addOption({kUser, QStringLiteral("登录名（缺省 manager）"), QStringLiteral("用户名")});
    parser.addOption({kPassword, QStringLiteral("密码（其他用户可在进程列表中看到，不推荐）"), QStringLiteral("密码")});
    parser.addOption({kPasswordFile, QStringLiteral("从文件读密码（权限须为 0600 或更严）"), QStringLiteral("文件")});
    parser.addPositionalArgument(QStringLiteral("命令"), QStringLiteral("要执行的命令及其参数"));
}

// The parse error of the global options as a message.
QString globalParseError(const QCommandLineParser& parser, const QStringList& arguments)
{
    const TCliCommand::TParseFailure failure = TCliCommand::FailureOf(parser, arguments);
    switch (failure.Kind) {
    case TCliCommand::TParseFailure::MissingValue:
        return QStringLiteral("选项 %1 缺少值。").arg(failure.Argument);
    case TCliCommand::TParseFailure::UnknownOption:
        // For `--colour=red`, only `--colour` is named: the text before the first '='.
        return QStringLiteral("未知的选项：%1").arg(failure.Argument.section(QLatin1Char('='), 0, 0));
    default:
        return QStringLiteral("未知的选项：%1").arg(failure.Argument);
    }
}

// The database and the login of the global options; an empty result means success,
// else the message.
QString readGlobalOptions(const QCommandLineParser& parser, TCliContext* context)
{
    const QStringList files = parser.values(kDb);
    const QStringList conninfos = parser.values(kPg);
    // Two --db, two --pg, or one of each are refused alike.
    if (files.size() + conninfos.size() > 1)
        return QStringLiteral("--db 和 --pg 只能给出一个。");
    if (!files.isEmpty() || !conninfos.isEmpty()) {
        const bool file = !files.isEmpty();
        const QString value = file ? files.constFirst() : conninfos.constFirst();
        if (value.isEmpty())
            return QStringLiteral("选项 %1 的值不能为空。").arg(file ? QStringLiteral("--db") : QStringLiteral("--pg"));
        context->Params = file ? TConnectionParams::SQLite(value) : TConnectionParams::Postgres(value);
    } else {
        // the database the program itself uses ([Database] of the settings file)
        context->Params = TStartup::ConnectionFromSettings(TIniFile(Paths::IniFile()));
    }
    // Every --user value is checked and the last one is kept; an empty one anywhere fails.
    for (const QString& user : parser.values(kUser)) {
        context->User = user.trimmed();
        if (context->User.isEmpty())
            return QStringLiteral("用户名不能为空。");
    }
    if (parser.isSet(kPassword) && parser.isSet(kPasswordFile))
        return QStringLiteral("--password 和 --password-file 只能给出一个。");
    // HavePassword separates `--password ""` from no --password at all, since both leave Password
    // empty.
    context->HavePassword = parser.isSet(kPassword);
    context->Password = parser.value(kPassword);
    if (parser.isSet(kPasswordFile)) {
        context->PasswordFile = parser.value(kPasswordFile);
        const QString error = TCliContext::PasswordFileError(context->PasswordFile);
        if (!error.isEmpty())
            return error;
    }
    return QString();
}

// Commands of the layers above, in the order they were added.
std::vector<TCliRunner::TCommandFactory>& addedCommands()
{
    // A function-local static, so factories added before the first Commands() call are seen
    // whatever the order of static initialisation.
    static std::vector<TCliRunner::TCommandFactory> factories;
    return factories;
}

}  // namespace

const QString TCliRunner::PasswordOptionWarning = QStringLiteral(
    "警告：--password 给出的密码在进程列表中对本机其他用户可见。请改用 --password-file 文件"
    "（权限 0600）、环境变量 NORVALE_PASSWORD，或不给出密码而在终端上输入。");

TCliRunner::TCliRunner()
{
    // Callers may replace PasswordPrompt before Run, which copies it into the context.
    PasswordPrompt = promptWithoutEcho;
}

TCliRunner::~TCliRunner() = default;

void TCliRunner::SetStreams(QIODevice* in, QIODevice* out, QIODevice* err)
{
    if (in)
        FIn = in;
    if (out)
        FOut = out;
    if (err)
        FErr = err;
}

std::vector<std::unique_ptr<TCliCommand>> TCliRunner::Commands()
{
    std::vector<std::unique_ptr<TCliCommand>> commands;
    commands.push_back(std::make_unique<TCliInitCommand>());
    commands.push_back(std::make_unique<TCliDemoCommand>());
    commands.push_back(std::make_unique<TCliSqlCommand>());
    commands.push_back(std::make_unique<TCliBackupCommand>());
    commands.push_back(std::make_unique<TCliCopyCommand>());
    commands.push_back(std::make_unique<TCliRecomputeCommand>());
    commands.push_back(std::make_unique<TCliListCommand>());
    commands.push_back(std::make_unique<TCliFindCommand>());
    commands.push_back(std::make_unique<TCliQueryCommand>());
    commands.push_back(std::make_unique<TCliSheetCommand>());
    commands.push_back(std::make_unique<TCliImportCommand>());
    // Added commands sit between import and unlock-login, and they appear there in the usage text
    // too.
    for (const TCommandFactory& factory : addedCommands())
        commands.push_back(factory());
    commands.push_back(std::make_unique<TCliUnlockLoginCommand>());
    commands.push_back(std::make_unique<TCliUserCommand>());
    commands.push_back(std::make_unique<TCliOptionCommand>());
    return commands;
}

void TCliRunner::AddCommand(TCommandFactory factory)
{
    addedCommands().push_back(std::move(factory));
}

QString TCliRunner::UsageText()
{
    QString commands;
    // Each call builds fresh command objects and calls every registered factory again.
    for (const auto& command : Commands())
        commands += command->Usage();
    return QStringLiteral(
               "用法：norvale-cli [--db 文件 | --pg 连接串] [--user 用户名] [--password-file 文件] 命令 …\n"
               "\n"
               "数据库：\n"
               "  --db 文件        SQLite 数据库文件\n"
               "  --pg 连接串      PostgreSQL 数据库，libpq 连接串，例如 \"host=db1 dbname=norvale user=crm\"\n"
               "  两者都没有时用程序自己的数据库：设置文件 %1 的 [Database]（缺省：%2）\n"
               "登录（init 以外的命令都要登录）：\n"
               "  --user 用户名    登录名（缺省 manager）\n"
               "  --password-file 文件\n"
               "                   从文件读密码（末尾的一个换行不算；文件权限须为 0600 或更严，\n"
               "                   即只有所有者可读写）\n"
               "  --password 密码  密码；同一台机器上的其他用户可在进程列表中看到它，请改用\n"
               "                   --password-file、环境变量 NORVALE_PASSWORD 或终端上的询问\n"
               "  都没有给出时取环境变量 NORVALE_PASSWORD，再没有就在终端上询问（不回显）\n"
               "\n"
               "命令：\n")
               .arg(Paths::IniFile(), Paths::DefaultDatabase())
           + commands
           + QStringLiteral("\n"
                            "退出码：0 成功，1 命令失败，2 参数错误，3 登录或权限被拒绝。\n");
}

void TCliRunner::openStandardDevices()
{
    // When SetStreams supplied all three devices, no standard device is opened.
    if (FOut && FErr && FIn)
        return;
    // The standard devices are made once per runner; a later Run reuses them and only fills the
    // slots that are still null.
    if (!FStdOut) {
        auto* o = new QFile;
        // Unbuffered, so results and messages reach stdout and stderr in the order they were
        // written.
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

int TCliRunner::Run(const QStringList& arguments)
{
    openStandardDevices();
    // The last argument is true only when messages go to this runner's own stderr device and that
    // is a terminal; a device from SetStreams gives false.
    TCliContext context(FIn, FOut, FErr, FErr == FStdErr.get() && isatty(STDERR_FILENO));
    context.PasswordPrompt = PasswordPrompt;
    auto usageError = [&](const QString& message) {
        context.Err(message + QStringLiteral("\n\n") + UsageText());
        return int(TCliCommand::ExitUsage);
    };

    QCommandLineParser parser;
    addGlobalOptions(parser);
    // parse() takes the first entry as the program name, so one is put in front. The error text is
    // worked out from `arguments` without it.
    if (!parser.parse(QStringList{QStringLiteral("norvale-cli")} + arguments))
        return usageError(globalParseError(parser, arguments));
    // --help and --version answer before the other global options are checked, so they work even
    // beside two database options.
    if (parser.isSet(kHelp)) {
        context.Out(UsageText());
        return TCliCommand::ExitOk;
    }
    if (parser.isSet(kVersion)) {
        context.Out(QStringLiteral("norvale-cli %1\n").arg(Log::ProgramVersion()));
        return TCliCommand::ExitOk;
    }
    if (parser.isSet(kPassword))
        context.Err(PasswordOptionWarning + QLatin1Char('\n'));
    const QString optionError = readGlobalOptions(parser, &context);
    if (!optionError.isEmpty())
        return usageError(optionError);
    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return usageError(QStringLiteral("没有给出命令。"));

    // The word is lower-cased, so `LIST` matches a command named list; `help` as the word prints
    // the same text as --help.
    const QString name = words.constFirst().toLower();
    if (name == QLatin1String("help")) {
        context.Out(UsageText());
        return TCliCommand::ExitOk;
    }
    for (const auto& command : Commands()) {
        if (command->Name() != name)
            continue;
        // The busy flag is reset first, so only a lock met during this command counts.
        DatabaseBusy::Clear();
        const int code = command->Run(context, words.mid(1));
        // A command stopped by another program's lock says so, whatever its own
        // message was, and fails.
        if (code == TCliCommand::ExitOk || !DatabaseBusy::Seen())
            return code;
        // The lock message is printed unless the context already showed it. A command that
        // returned ExitUsage after meeting a lock still ends with ExitFailed.
        if (!context.BusyShown())
            context.Err(DatabaseBusy::Message + QLatin1Char('\n'));
        return TCliCommand::ExitFailed;
    }
    // The word is reported as it was typed, before lower-casing.
    return usageError(QStringLiteral("未知的命令：%1").arg(words.constFirst()));
}
