/*
 * Imports rows from the first sheet of a spreadsheet through TImportEngine, or, with --undo-last,
 * asks the engine to remove what the last import created. Execute works in a fixed order. It
 * validates the arguments and --mode, reads the file before logging in, checks the right on cm (or
 * administrator), and resolves the region. Then it renames headers by --map, requires every column
 * to be mapped, runs Check, and only then builds TSettings and calls Run with a progress callback.
 * The exit code is ExitOk only when the run succeeded and counted no failures.
 */
#include "CliImportCommand.h"

#include "admin/CliContext.h"
#include "core/ImportEngine.h"
#include "core/QData.h"
#include "core/SheetReader.h"
#include "core/SqlText.h"

#include <QCommandLineParser>

namespace {

const QString kMap = QStringLiteral("map");
const QString kRegion = QStringLiteral("region");
const QString kDedup = QStringLiteral("dedup");
const QString kMode = QStringLiteral("mode");
const QString kUndo = QStringLiteral("undo-last");
const QString kOneFile = QStringLiteral("import：请给出一个电子表格文件名，或者 --undo-last。");

}  // namespace

TCliImportCommand::TCliImportCommand()
    : TCliCommand(QStringLiteral("import"),
                  QStringLiteral("从电子表格文件（.xls、.xlsx、.ods、.csv）第一个工作表导入客户及其购买等信息，\n"
                                 "第一行是列名（字段名、字段标题或 表名.字段名）。--undo-last 撤销上次导入。\n"
                                 "需要增加客户的权限（撤销需要删除客户的权限）。"))
{
}

QString TCliImportCommand::Synopsis() const
{
    return QStringLiteral("import 文件 [--map 列=字段,...] [--region 地区编码] [--dedup cm_name,cm_tel]\n"
                          "         [--mode add|skip|append]\n"
                          "  norvale-cli import --undo-last");
}

void TCliImportCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addPositionalArgument(QStringLiteral("文件"), QStringLiteral("电子表格文件"));
    parser.addOption({kMap, QStringLiteral("列对应的字段：列号（从1起）或列名=字段（表名.字段名），逗号分隔"),
                      QStringLiteral("列=字段,...")});
    parser.addOption({kRegion, QStringLiteral("导入地区（缺省为用户的地区）"), QStringLiteral("地区编码")});
    parser.addOption({kDedup, QStringLiteral("查重字段，逗号分隔；空为不查重（缺省 cm_name,cm_tel）"),
                      QStringLiteral("字段,...")});
    parser.addOption({kMode, QStringLiteral("重复记录：add 直接增加，skip 不增加，append 追加购买等信息（缺省）"),
                      QStringLiteral("add|skip|append")});
    parser.addOption({kUndo, QStringLiteral("撤销上次导入（删除它增加的记录）")});
}

int TCliImportCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    const QStringList arguments = parser.positionalArguments();
    const bool undo = parser.isSet(kUndo);
    // Undo takes no file, and an import takes exactly one non-empty file name. For example,
    // `import --undo-last a.xls` and a bare `import` both get the usage error.
    if (undo ? !arguments.isEmpty() : (arguments.size() != 1 || arguments[0].isEmpty()))
        return UsageError(context, kOneFile);
    int mode = TImportEngine::ModeAppend;
    if (parser.isSet(kMode)) {
        // The mode is trimmed and lower-cased, so " SKIP " gives ModeSkip. Any other word maps to
        // -1 and is rejected, even together with --undo-last, where the mode is not used.
        const QString m = parser.value(kMode).trimmed().toLower();
        mode = m == QLatin1String("add") ? TImportEngine::ModeAdd
               : m == QLatin1String("skip") ? TImportEngine::ModeSkip
               : m == QLatin1String("append") ? TImportEngine::ModeAppend
                                              : -1;
        if (mode < 0)
            return UsageError(context, QStringLiteral("import：--mode 只能是 add、skip 或 append。"));
    }
    TSheetReader reader;
    // The file is read before logging in, so an unreadable spreadsheet fails without opening the
    // database.
    if (!undo && !reader.Read(arguments[0])) {
        context.Err(reader.LastError() + QLatin1Char('\n'));
        return ExitFailed;
    }
    if (const int loggedIn = context.Login(false); loggedIn != ExitOk)
        return loggedIn;
    TQData* data = context.Data();
    // Undo needs table right level 3 on cm and import needs level 1; an administrator passes
    // either way.
    if (!data->HasTableRight(QStringLiteral("cm"), undo ? 3 : 1)
        && !data->HasOtherRight(TOtherRight::Administrator)) {
        context.Err(undo ? QStringLiteral("没有删除客户的权限。\n") : QStringLiteral("没有增加客户的权限。\n"));
        return ExitRefused;
    }
    if (undo) {
        QString message;
        const bool ok = TImportEngine::UndoLast(data, &message);
        (ok ? context.Out(message + QLatin1Char('\n')) : context.Err(message + QLatin1Char('\n')));
        return ok ? ExitOk : ExitFailed;
    }
    // A blank or missing --region falls back to the user's own region, which CheckRegion then
    // validates like any other.
    const QString region = parser.value(kRegion).trimmed().isEmpty() ? data->UserRegion : parser.value(kRegion).trimmed();
    if (const int checked = context.CheckRegion(region); checked != ExitOk)
        return checked;

    TImportEngine engine(data);
    QStringList headers = reader.Header();
    if (parser.isSet(kMap)) {
        // Each entry is split at its first '='. The column part is a 1-based number or an exact
        // header name: "3=cm_tel" renames the third header. Headers are overwritten in place, so a
        // later entry that names a column must use the name an earlier entry gave it.
        for (const QString& entry : parser.value(kMap).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString column = entry.section(QLatin1Char('='), 0, 0).trimmed();
            const QString field = entry.section(QLatin1Char('='), 1).trimmed();
            bool numeric = false;
            // toInt returns 0 on failure, so the index stays -1 until the name lookup replaces it.
            int index = column.toInt(&numeric) - 1;
            if (!numeric)
                index = headers.indexOf(column);
            // An entry without '=' is rejected even when its column exists.
            if (index < 0 || index >= headers.size() || !entry.contains(QLatin1Char('=')))
                return UsageError(context, QStringLiteral("import：--map 中没有这一列：%1").arg(entry));
            headers[index] = field;
        }
    }
    engine.MapHeaders(headers);
    // Every column must map to a field. Columns().value(c) yields a default entry when the engine
    // holds fewer columns than there are headers.
    for (int c = 0; c < headers.size(); ++c)
        if (!engine.Columns().value(c).Mapped) {
            context.Err(QStringLiteral("第%1列（%2）没有对应的字段。\n").arg(c + 1).arg(headers[c]));
            return ExitFailed;
        }
    QString message;
    if (!engine.Check(reader.Rows(), 2, &message)) {
        context.Err(message + QLatin1Char('\n'));
        return ExitFailed;
    }
    if (const QString warning = engine.SameFieldWarning(); !warning.isEmpty())
        context.Err(warning.section(QStringLiteral("\r\n\r\n"), 0, 0) + QLatin1Char('\n'));

    TImportEngine::TSettings settings;
    settings.Region = region;
    // The region code is quoted with SqlText::Quoted before it goes into the SQL text that reads
    // the region's name.
    settings.AreaText = data->OpenScalar(QStringLiteral("select dept_name from dept_info where dept_code=")
                                         + SqlText::Quoted(region))
                            .toString();
    // An empty CodePrefix falls back to "001", so the login manager gives the staff entry
    // "001-manager".
    const QString prefix = data->CodePrefix.isEmpty() ? QStringLiteral("001") : data->CodePrefix;
    settings.StaffEntry = prefix + QLatin1Char('-') + data->LoginName;
    settings.Seller = settings.Follower = data->LoginName;
    settings.Mode = mode;
    // Without --dedup, TSettings keeps its own default list. `--dedup ""` splits into an empty
    // list.
    if (parser.isSet(kDedup))
        settings.DedupFields = parser.value(kDedup).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Every dedup field, whether a default or one from the option, is trimmed, lower-cased and
    // must be a column of cm.
    for (QString& field : settings.DedupFields) {
        field = field.trimmed().toLower();
        if (!data->ColumnExists(QStringLiteral("cm"), field))
            return UsageError(context, QStringLiteral("import：--dedup 中的 %1 不是客户资料的字段。").arg(field));
    }

    TImportEngine::TResult result;
    const bool ok = engine.Run(reader.Rows(), settings, &result, [&context](int done, int total, const TImportEngine::TResult&) {
        // Progress is reported every 500 rows and on the last one. With 1200 rows the percentages
        // are 41, 83 and 100. The callback always returns true.
        if (total > 0 && (done % 500 == 0 || done == total))
            context.Progress(QStringLiteral("导入"), done * 100 / total);
        return true;
    });
    // The per-row messages are printed before the success check, so they appear even when the run
    // fails.
    for (const QString& line : result.Messages)
        context.Err(line + QLatin1Char('\n'));
    if (!ok) {
        context.Err(engine.LastError() + QLatin1Char('\n'));
        return ExitFailed;
    }
    context.Out(QStringLiteral("%1 条成功 %2 条失败 %3 条重复\n").arg(result.Successes).arg(result.Failures).arg(result.Duplicates));
    // Any failed row makes the exit code ExitFailed, although the rows that succeeded stay
    // imported.
    return result.Failures == 0 ? ExitOk : ExitFailed;
}
