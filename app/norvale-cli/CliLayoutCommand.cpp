/*
 * Implements the layout command with three actions chosen by the first positional word. export
 * writes the TableInfo and Dictionary files of the database, script turns an edited export folder
 * into an update script for a chosen engine, and apply runs a script file on the database. Each
 * action does its own administrator login, after checking whatever it can without the database.
 * Failures are written to the error stream and return ExitFailed, while wrong words give a usage
 * error.
 */
#include "CliLayoutCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRunner.h"
#include "core/DBClass.h"
#include "core/IniFile.h"
#include "core/SafeFile.h"
#include "customisation/InputOrderDesign.h"
#include "customisation/InputOrderFiles.h"
#include "customisation/InputOrderScript.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>

#include <memory>

namespace {

const QString kEngine = QStringLiteral("engine");
const QString kOut = QStringLiteral("out");

}  // namespace

TCliLayoutCommand::TCliLayoutCommand()
    : TCliCommand(QStringLiteral("layout"),
                  QStringLiteral("录入界面：导出 TableInfo 和 Dictionary（*.tmp），由修改过的导出文件生成更新脚本\n"
                                 "inputorder.sql，或在数据库上执行这个脚本。需要管理员权限。"))
{
}

void TCliLayoutCommand::Register()
{
    TCliRunner::AddCommand([] { return std::make_unique<TCliLayoutCommand>(); });
}

QString TCliLayoutCommand::Synopsis() const
{
    return QStringLiteral(
        "layout export [目录]\n"
        "  layout script 目录 --engine sqlite|postgres [--out 文件]\n"
        "  layout apply 文件");
}

void TCliLayoutCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addPositionalArgument(QStringLiteral("操作"), QStringLiteral("export、script 或 apply"));
    parser.addOption({kEngine, QStringLiteral("script：目标数据库的类型（sqlite 或 postgres）"), QStringLiteral("类型")});
    parser.addOption({kOut, QStringLiteral("script：脚本文件（默认：目录/inputorder.sql；- 为标准输出）"), QStringLiteral("文件")});
}

int TCliLayoutCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QStringList words = parser.positionalArguments();
    const QString action = words.value(0);
    // export accepts the action alone or with one folder, and script and apply need exactly one
    // more word. Anything else falls through to the usage message at the end.
    if (action == QLatin1String("export") && words.size() <= 2)
        return exportFiles(context, words.value(1));
    if (action == QLatin1String("script") && words.size() == 2) {
        if (!parser.isSet(kEngine))
            return UsageError(context, QStringLiteral("layout script：请用 --engine 给出 sqlite 或 postgres。"));
        return script(context, words[1], parser.value(kEngine), parser.value(kOut));
    }
    if (action == QLatin1String("apply") && words.size() == 2)
        return apply(context, words[1]);
    return UsageError(context, QStringLiteral("请给出 export [目录]、script 目录 或 apply 文件。"));
}

int TCliLayoutCommand::exportFiles(TCliContext& context, const QString& folder)
{
    if (const int login = context.Login(true); login != ExitOk)
        return login;
    // An empty folder, which comes from a missing second word, means
    // InputOrderFiles::DefaultFolder.
    const QString dir = folder.isEmpty() ? InputOrderFiles::DefaultFolder() : folder;
    QString error;
    if (!InputOrderFiles::Export(context.Data(), dir, &error)) {
        context.Err(error + QLatin1Char('\n'));
        return ExitFailed;
    }
    context.Out(QStringLiteral("已导出到 %1：TableInfo.tmp、Dictionary.tmp\n").arg(QDir::toNativeSeparators(dir)));
    return ExitOk;
}

int TCliLayoutCommand::script(TCliContext& context, const QString& folder, const QString& engine, const QString& out)
{
    // The dialect is created before the login so that an unknown --engine is a usage error without
    // touching the database. The unique_ptr owns the dialect.
    std::unique_ptr<TDBClass> dialect(InputOrderScript::CreateDialect(engine));
    if (!dialect)
        return UsageError(context, QStringLiteral("layout script：--engine 只能是 sqlite 或 postgres。"));
    if (const int login = context.Login(true); login != ExitOk)
        return login;
    TInputOrderDesign design;
    QString error;
    if (!design.Open(folder, &error)) {
        context.Err(error + QLatin1Char('\n'));
        return ExitFailed;
    }
    QString problems;
    const QString text = InputOrderScript::Build(design.TableInfo(), design.Dictionary(), *dialect, &problems);
    // Problems are reported but do not stop the script by themselves; only an empty text means the
    // layout was refused. A script written despite problems still ends with ExitFailed.
    if (!problems.isEmpty())
        context.Err(QStringLiteral("保存出错\n") + problems + QLatin1Char('\n'));
    if (text.isEmpty())
        return ExitFailed;  // the layout was refused: no script is written
    if (out == QLatin1String("-")) {
        context.Out(text);
        return problems.isEmpty() ? ExitOk : ExitFailed;
    }
    // Without --out, the script goes into the folder under InputOrderScript::FileName.
    const QString file = out.isEmpty() ? QDir(folder).filePath(QLatin1String(InputOrderScript::FileName)) : out;
    TSafeFileWriter writer(file);
    // The writer is opened, written and committed in that order. The first step that fails stops
    // the chain, and the writer's ErrorString is reported.
    if (!writer.Open() || !writer.Write(text.toUtf8()) || !writer.Commit()) {
        context.Err(writer.ErrorString() + QLatin1Char('\n'));
        return ExitFailed;
    }
    context.Out(QStringLiteral("已写入 %1\n").arg(QDir::toNativeSeparators(file)));
    return problems.isEmpty() ? ExitOk : ExitFailed;
}

int TCliLayoutCommand::apply(TCliContext& context, const QString& file)
{
    // The file is checked and read before the login, so a refused or unreadable file is reported
    // without connecting.
    if (const QString refusal = SafeFile::ReadRefusal(file); !refusal.isEmpty()) {
        context.Err(refusal + QLatin1Char('\n'));
        return ExitFailed;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        context.Err(QStringLiteral("无法读取 %1：%2\n").arg(file, f.errorString()));
        return ExitFailed;
    }
    const QString text = TIniFile::DecodeText(f.readAll());
    if (const int login = context.Login(true); login != ExitOk)
        return login;
    QString error;
    if (!InputOrderScript::ApplyScript(context.Data(), text, &error)) {
        context.Err(error + QLatin1Char('\n'));
        return ExitFailed;
    }
    context.Out(QStringLiteral("录入界面已更新。\n"));
    return ExitOk;
}
