#include "CliSqlCommand.h"

#include "admin/CliContext.h"
#include "admin/CliRows.h"
#include "core/DatabaseBusy.h"
#include "core/DBClass.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/TransactionGuard.h"

#include <QCommandLineParser>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString kFile = QStringLiteral("file");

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

}  // namespace

TCliSqlCommand::TCliSqlCommand()
    : TCliCommand(QStringLiteral("sql"),
                  QStringLiteral("执行 SQL 脚本，以单独一行的 GO 分批；没有文本也没有文件时从标准输入读取。\n"
                                 "每个结果集输出一行列名和以制表符分隔的各行；出错的批次报告在标准错误上。需要管理员权限。"))
{
}

QString TCliSqlCommand::Synopsis() const
{
    return QStringLiteral("sql [--file 文件 | SQL 文本]");
}

void TCliSqlCommand::AddOptions(QCommandLineParser& parser) const
{
    parser.addOption({{QStringLiteral("f"), kFile}, QStringLiteral("脚本文件；- 为标准输入"), QStringLiteral("文件")});
    parser.addPositionalArgument(QStringLiteral("SQL"), QStringLiteral("SQL 文本（其后的一切都属于文本）"),
                                 QStringLiteral("[SQL 文本…]"));
    // Everything after the first word of the text is text, even when it starts with "-".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
}

QString TCliSqlCommand::MissingValueText(const QString&) const
{
    return QStringLiteral("选项 --file 缺少文件名。");
}

QList<TCliSqlCommand::TBatch> TCliSqlCommand::Batches(const TDBClass& dialect, const QString& script)
{
    // The dialect does not count the empty line after a break at the very end; the
    // reports here do ("a\ngo\n" has three lines), so that line gets a break of its own.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const bool endsWithBreak = script.endsWith(QLatin1Char('\n')) || script.endsWith(QLatin1Char('\r'));
    const QStringList lines = script.split(lineBreak);
    // The batches' lines stand in the script in order, with separator lines between
    // them: after a batch's last line comes the separator that ended it, or the end.
    QList<TBatch> batches;
    int line = 0;
    for (const QString& text : dialect.SplitScript(endsWithBreak ? script + CRLF : script)) {
        QStringList own = text.split(CRLF);
        own.removeLast();  // after the break that ends the last line
        while (line < lines.size() && lines[line] != own.value(0))
            ++line;
        line += int(own.size());
        batches.append({text, line < lines.size() ? line + 1 : int(lines.size())});
    }
    return batches;
}

int TCliSqlCommand::readScript(TCliContext& context, const QCommandLineParser& parser, QString* script) const
{
    const QString file = parser.value(kFile);
    const QStringList words = parser.positionalArguments();
    if (!file.isEmpty() && !words.isEmpty())
        return UsageError(context, QStringLiteral("sql：--file 与 SQL 文本只能给出一个。"));
    if (file == QLatin1String("-") || (file.isEmpty() && words.isEmpty())) {
        *script = TIniFile::DecodeText(context.In()->readAll());
    } else if (!file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            context.Err(QStringLiteral("无法读取脚本文件 %1：%2\n").arg(file, f.errorString()));
            return ExitFailed;
        }
        *script = TIniFile::DecodeText(f.readAll());
    } else {
        *script = words.join(QLatin1Char(' '));
    }
    if (script->trimmed().isEmpty())
        return UsageError(context, QStringLiteral("sql：没有要执行的语句。"));
    return ExitOk;
}

bool TCliSqlCommand::runBatch(TCliContext& context, const QString& batch, QString* error) const
{
    TQData* data = context.Data();
    const QSqlDatabase db = data->adocMain();
    // SQLite runs one statement at a time, cut as the dialect cuts them; PostgreSQL
    // takes the whole batch and returns one result per statement.
    const bool whole = data->Dialect()->RunsBatchWhole();
    const QStringList statements = whole ? QStringList{batch} : data->Dialect()->BatchStatements(batch);
    // A batch is one transaction: a failing statement takes the whole batch back.
    TTransactionGuard transaction(db);
    if (!transaction.Begun()) {
        *error = transaction.LastError();
        return false;
    }
    for (const QString& statement : statements) {
        QSqlQuery q(db);
        // SQLite streams the rows; PostgreSQL's several results are read in one piece.
        q.setForwardOnly(!whole);
        if (!q.exec(statement)) {
            *error = DatabaseBusy::Text(q.lastError());
            return false;
        }
        do {
            if (q.isSelect()) {
                const QSqlRecord record = q.record();
                QStringList cells;
                for (int c = 0; c < record.count(); ++c)
                    cells << record.fieldName(c);
                context.Out(cells.join(QLatin1Char('\t')) + QLatin1Char('\n'));
                while (q.next()) {
                    cells.clear();
                    for (int c = 0; c < record.count(); ++c)
                        cells << TCliRows::CellText(q.value(c));
                    context.Out(cells.join(QLatin1Char('\t')) + QLatin1Char('\n'));
                }
                if (q.lastError().isValid()) {
                    *error = DatabaseBusy::Text(q.lastError());
                    return false;
                }
            } else {
                // The statement of a PostgreSQL result is not known: a count above 0 shows it changed rows.
                const int affected = q.numRowsAffected();
                if (affected > 0 || (!whole && affected == 0 && changesRows(firstKeyword(statement))))
                    context.Err(QStringLiteral("所影响的行数为%1。\n").arg(affected));
            }
        } while (whole && q.nextResult());
        // A later statement of a PostgreSQL batch reports its failure with its result
        // (with the server's error code; the end of the results sets none).
        if (q.lastError().isValid() && !q.lastError().nativeErrorCode().isEmpty()) {
            *error = DatabaseBusy::Text(q.lastError());
            return false;
        }
    }
    if (!transaction.Commit()) {
        *error = transaction.LastError();
        return false;
    }
    return true;
}

int TCliSqlCommand::Execute(TCliContext& context, const QCommandLineParser& parser)
{
    QString script;
    const int read = readScript(context, parser, &script);
    if (read != ExitOk)
        return read;
    const int logged = context.Login(true);
    if (logged != ExitOk)
        return logged;

    bool allOk = true;
    for (const TBatch& batch : Batches(*context.Data()->Dialect(), script.trimmed())) {
        if (batch.Text.trimmed().isEmpty())
            continue;
        QString error;
        if (!runBatch(context, batch.Text, &error)) {
            allOk = false;
            const QString report = QStringLiteral("Line") + QString::number(batch.EndLine) + QStringLiteral(": ") + CRLF
                                   + batch.Text + CRLF + error + CRLF;
            WriteLog(QStringLiteral("TCliSqlCommand: ") + report);
            context.Err(report);
        }
    }
    return allOk ? ExitOk : ExitFailed;
}
