/*
 * Base SQL dialect of the two database engines, written in the PostgreSQL forms. It keeps the
 * connection parameters and a private Qt connection named uniquely per instance, which Connection
 * opens on demand and reopens when closed. Scripts go from ExecScript through CutBatches
 * (separator lines) and BatchStatements/CutStatements (semicolons outside quotes, comments, dollar
 * bodies and trigger bodies) to one execution per statement, on a dataset or on that connection.
 * The other members build expression texts, catalogue reads and maintenance statements; Create
 * picks the engine class from FileMode. Errors collect in LastError and the log.
 */
#include "DBClass.h"

#include "DataSet.h"
#include "DatabaseBackup.h"
#include "Log.h"
#include "PgSQLClass.h"
#include "SQLiteClass.h"
#include "SqlText.h"
#include "TransactionGuard.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDriver>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace {

// This separator joins the parts of error texts and log lines.
const QString CRLF = QStringLiteral("\r\n");

// Lines of a script: breaks are CR LF, LF or CR; a break at the very end does not
// start another (empty) line.
QStringList scriptLines(const QString& script)
{
    QStringList lines;
    QString line;
    const int n = script.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << line;
            line.clear();
            // A CR followed by LF counts as one break: "a\r\nb\n" gives ["a", "b"], while "a\n\nb"
            // keeps the empty middle line.
            if (c == QLatin1Char('\r') && i + 1 < n && script[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// Date expressions may be date or timestamp columns, typed literals or plain texts;
// as a timestamp every one of them has the same functions and operators.
QString ts(const QString& dateExpr)
{
    return QStringLiteral("CAST(") + dateExpr + QStringLiteral(" AS timestamp)");
}

QString nextConnectionName()
{
    // The counter is atomic, so instances made in different threads still get distinct names such
    // as norvale_dialect_1 and norvale_dialect_2.
    static std::atomic<int> counter{0};
    return QStringLiteral("norvale_dialect_%1").arg(++counter);
}

}  // namespace

TDBClass::TDBClass(const TConnectionParams& params)
    : FParams(params)
    , FConnectionName(nextConnectionName())
{
}

TDBClass::~TDBClass()
{
    if (!QSqlDatabase::contains(FConnectionName))
        return;
    {
        // The handle lives in its own scope so no copy remains when removeDatabase runs; Qt warns
        // about a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
}

// The caller owns the returned object.
TDBClass* TDBClass::Create(const TConnectionParams& params)
{
    if (params.FileMode)
        return new TSQLiteClass(params);
    return new TPgSQLClass(params);
}

std::unique_ptr<TDBClass> TDBClass::ForConnection(const QSqlDatabase& db)
{
    TConnectionParams params;
    // Only the engine and the SQLite file name are taken from `db`. ConnInfo stays empty, so for a
    // server connection the result's parameters name no server.
    params.FileMode = db.driverName() == QLatin1String("QSQLITE");
    params.File = params.FileMode ? db.databaseName() : QString();
    return std::unique_ptr<TDBClass>(Create(params));
}

QString TDBClass::GetConnectionString() const
{
    return FParams.FileMode ? FParams.File : FParams.ConnInfo;
}

QString TDBClass::LimitClause(int rows) const
{
    // The leading space lets the clause be appended directly: 10 gives " LIMIT 10".
    return QStringLiteral(" LIMIT ") + QString::number(rows);
}

QString TDBClass::ConcatExpr(const QStringList& parts) const
{
    if (parts.isEmpty())
        return QStringLiteral("''");
    return parts.join(QStringLiteral(" || "));
}

QString TDBClass::QuoteAlias(const QString& alias) const
{
    QString inner = alias;
    // Inner double quotes are doubled: a"b becomes "a""b".
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QList<TScriptBatch> TDBClass::CutBatches(const QString& script, const QString& separator, const TScriptCut& how)
{
    const QStringList lines = scriptLines(script);
    QList<TScriptBatch> batches;
    QStringList batch;
    auto finish = [&](int endLine) {
        if (batch.isEmpty())
            return;
        QString text = batch.join(how.LineEnd) + (how.EndLastLine ? how.LineEnd : QString());
        if (how.TrimBatch)
            text = text.trimmed();
        // A batch counts as blank when each of its lines is empty or starts with "--" after
        // trimming. DropBlank removes such batches.
        bool blank = true;
        for (const QString& line : std::as_const(batch)) {
            const QString t = line.trimmed();
            if (!t.isEmpty() && !t.startsWith(QLatin1String("--"))) {
                blank = false;
                break;
            }
        }
        if (!how.DropBlank || !blank)
            batches.append({text, endLine});
        batch.clear();
    };
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (how.StripLineComments) {
            const int comment = line.indexOf(QLatin1String("--"));
            // The cut is made at the first "--" of the line, whether or not it stands inside a
            // quoted text.
            if (comment >= 0)
                line.truncate(comment);
        }
        const QString word = how.TrimmedSeparator ? line.trimmed() : line;
        // Separators match without regard to case, so "go" ends a batch like "GO". The separator
        // line itself joins no batch.
        if (word.compare(separator, Qt::CaseInsensitive) == 0)
            finish(i + 1);
        else
            batch << line;
    }
    if (how.KeepTail)
        finish(lines.size());
    return batches;
}

QStringList TDBClass::SplitScript(const QString& script) const
{
    QStringList batches;
    for (const TScriptBatch& b : CutBatches(script, BatchSeparator()))
        batches << b.Text;
    return batches;
}

// Neither driver runs a text of several statements as a batch: SQLite's runs only the
// first statement, PostgreSQL's reports only the first result, so a failing later
// statement would go unnoticed. Each statement runs on its own, as the statements of a
// batch do on other servers.
QStringList TDBClass::BatchStatements(const QString& batch) const
{
    return CutStatements(batch, true);
}

bool TDBClass::ExecScript(const QString& script, TDataSet* dataset, bool execute)
{
    LastError.clear();
    // Unlike SplitScript, a separator line must be the separator itself: no blanks around it.
    TScriptCut how;
    how.TrimmedSeparator = false;
    bool allOk = true;
    // Each batch runs even after an earlier one failed. Every failure adds "Line<n>: ", the batch
    // text and the error to LastError.
    for (const TScriptBatch& batch : CutBatches(script, BatchSeparator(), how)) {
        QString error;
        if (!execBatch(batch.Text, dataset, execute, &error)) {
            allOk = false;
            LastError += QStringLiteral("Line") + QString::number(batch.EndLine) + QStringLiteral(": ") + CRLF
                         + batch.Text + CRLF + error + CRLF;
            WriteLog(QStringLiteral("TDBClass.ExecScript: ") + error + CRLF + batch.Text);
        }
    }
    return allOk;
}

bool TDBClass::execBatch(const QString& batch, TDataSet* dataset, bool execute, QString* error)
{
    const QStringList statements = BatchStatements(batch);
    for (int k = 0; k < statements.size(); ++k) {
        // Only the last statement of a batch can hand rows back.
        const bool asQuery = !execute && k == statements.size() - 1;
        if (dataset) {
            // Every statement replaces the dataset's SQL, so after the loop the dataset holds the
            // last one. A failure stops the rest of this batch.
            dataset->Close();
            dataset->SetSQL(statements[k]);
            if (!(asQuery ? dataset->Open() : dataset->ExecSQL())) {
                *error = dataset->LastError();
                return false;
            }
            continue;
        }
        // Without a dataset, the statements run on this instance's own connection, opened on first
        // use.
        QSqlDatabase db = Connection();
        if (!db.isOpen()) {
            *error = FConnectionError;
            return false;
        }
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(statements[k])) {
            *error = query.lastError().text();
            return false;
        }
    }
    return true;
}

QSqlDatabase TDBClass::Connection()
{
    if (QSqlDatabase::contains(FConnectionName)) {
        // The connection is looked up without opening it. An open one is reused as it is.
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        if (db.isOpen())
            return db;
        // The handle is released before removeDatabase, and a closed connection is replaced by a
        // fresh one under the same name.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
    }
    QString error;
    QSqlDatabase db = OpenConnection(FParams, FConnectionName, &error);
    // On failure the error is kept in FConnectionError for callers that find the returned database
    // not open.
    if (!db.isOpen()) {
        FConnectionError = error;
        WriteLog(QStringLiteral("TDBClass.Connection: ") + error);
    }
    return db;
}

QString TDBClass::CanonicalDateText(const QString& text)
{
    // This accepts year, month and day separated by '-', '/' or '.' (the two separators need not
    // match). A time with hours and minutes may follow after blanks or 'T', with optional seconds;
    // fractions of a second are dropped.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:(?:\s+|T)(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.\d+)?)?)?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return QString();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // A date such as month 13 or day 31 of a 30-day month is refused with an empty result, as is
    // an hour of 25 below.
    if (!date.isValid())
        return QString();
    if (m.captured(4).isEmpty())
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!time.isValid())
        return QString();
    // With a time the result is always "yyyy-MM-dd HH:mm:ss", 19 characters, and a missing seconds
    // part becomes 00. Without a time it has 10 characters, a length DateLiteral relies on.
    return QDateTime(date, time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString TDBClass::DateUnit(const QString& letter)
{
    // "m" means month and "n" means minute. Any letter not listed, "d" or an empty text included,
    // falls back to day.
    const QString l = letter.trimmed().toLower();
    if (l == QLatin1String("h") || l == QLatin1String("hour"))
        return QStringLiteral("hour");
    if (l == QLatin1String("m") || l == QLatin1String("month"))
        return QStringLiteral("month");
    if (l == QLatin1String("n") || l == QLatin1String("minute"))
        return QStringLiteral("minute");
    if (l == QLatin1String("s") || l == QLatin1String("second"))
        return QStringLiteral("second");
    if (l == QLatin1String("y") || l == QLatin1String("year"))
        return QStringLiteral("year");
    if (l == QLatin1String(".") || l == QLatin1String("millisecond") || l == QLatin1String("milliseconds"))
        return QStringLiteral("millisecond");
    return QStringLiteral("day");
}

QStringList TDBClass::CutStatements(const QString& batch, bool serverSyntax)
{
    QStringList statements;
    QString current;
    bool hasCode = false;    // current holds more than blanks and comments
    QStringList firstWords;  // the first three words, upper case
    QString lastWord;        // the word just before the current position, upper case
    bool atomicBody = false; // server: inside BEGIN ATOMIC … END
    // A piece with only blanks and comments yields no statement. Each kept statement is trimmed,
    // and all parsing state starts over.
    auto finish = [&]() {
        if (hasCode)
            statements << current.trimmed();
        current.clear();
        hasCode = false;
        firstWords.clear();
        lastWord.clear();
        atomicBody = false;
    };
    // Semicolons inside a body do not end the statement. On the server that body is BEGIN ATOMIC …
    // END; for SQLite it is the whole of a CREATE [TEMP|TEMPORARY] TRIGGER.
    auto inBody = [&]() {
        if (serverSyntax)
            return atomicBody;
        if (firstWords.size() < 2 || firstWords[0] != QLatin1String("CREATE"))
            return false;
        if (firstWords[1] == QLatin1String("TRIGGER"))
            return true;
        return firstWords.size() >= 3
               && (firstWords[1] == QLatin1String("TEMP") || firstWords[1] == QLatin1String("TEMPORARY"))
               && firstWords[2] == QLatin1String("TRIGGER");
    };
    // '$' counts as a word character, so a '$' inside a name never opens a dollar-quoted body.
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    // the end (exclusive) of a quoted text opened at `open`; `close` doubled stands for itself
    auto quotedEnd = [&](int open, QChar close, bool backslashEscapes) {
        const int n = batch.size();
        int j = open + 1;
        // An unterminated quote runs to the end of the batch, so the rest of the batch becomes one
        // statement. A backslash escape skips two characters.
        while (j < n) {
            const QChar c = batch[j];
            if (backslashEscapes && c == QLatin1Char('\\')) {
                j += 2;
                continue;
            }
            if (c == close) {
                // '' inside '…' and "" inside "…" stand for the quote itself. A ']' is never
                // doubled.
                if (close != QLatin1Char(']') && j + 1 < n && batch[j + 1] == close) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    };
    // the $tag$ opening a dollar-quoted body at `at`, or nothing
    auto dollarTagAt = [&](int at) {
        // The tag is $$ or $name$, where the name starts with a letter, '_' or a non-ASCII
        // character. A positional parameter such as $1 therefore never opens a body.
        static const QRegularExpression tag(
            QStringLiteral(R"(\$(?:[A-Za-z_\x{80}-\x{FFFF}][A-Za-z0-9_\x{80}-\x{FFFF}]*)?\$)"));
        if (!serverSyntax || batch[at] != QLatin1Char('$') || (at > 0 && isWordChar(batch[at - 1])))
            return QString();
        return tag.match(batch, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
            .captured();
    };

    const int n = batch.size();
    int i = 0;
    while (i < n) {
        const QChar c = batch[i];
        const QChar next = i + 1 < n ? batch[i + 1] : QChar();
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            int j = i;
            while (j < n && batch[j] != QLatin1Char('\n'))
                ++j;
            // A comment is kept in the text but neither counts as code nor clears lastWord, so a
            // semicolon inside it never splits.
            current += batch.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // the server nests block comments, SQLite does not
            int depth = 1;
            int j = i + 2;
            while (j < n && depth > 0) {
                if (batch[j] == QLatin1Char('*') && j + 1 < n && batch[j + 1] == QLatin1Char('/')) {
                    --depth;
                    j += 2;
                } else if (serverSyntax && batch[j] == QLatin1Char('/') && j + 1 < n && batch[j + 1] == QLatin1Char('*')) {
                    ++depth;
                    j += 2;
                } else {
                    ++j;
                }
            }
            current += batch.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')
                   || (!serverSyntax && (c == QLatin1Char('`') || c == QLatin1Char('[')))) {
            const int j = quotedEnd(i, c == QLatin1Char('[') ? QLatin1Char(']') : c, false);
            current += batch.mid(i, j - i);
            hasCode = true;
            lastWord.clear();
            i = j;
        } else if (const QString tag = dollarTagAt(i); !tag.isEmpty()) {
            // The body runs to the next occurrence of the same tag, or to the end of the batch
            // when the tag never appears again.
            const int close = batch.indexOf(tag, i + tag.size());
            const int j = close < 0 ? n : close + tag.size();
            current += batch.mid(i, j - i);
            hasCode = true;
            lastWord.clear();
            i = j;
        } else if (c == QLatin1Char(';')) {
            // In a body, only a semicolon right after END ends the statement. In "CREATE TRIGGER …
            // BEGIN update x set a=1; END;" the first ';' is kept and the second one ends the
            // statement.
            if (inBody() && lastWord != QLatin1String("END")) {
                current += c;
                lastWord.clear();
            } else {
                finish();
            }
            ++i;
        } else if (isWordChar(c)) {
            int j = i;
            while (j < n && isWordChar(batch[j]))
                ++j;
            const QString word = batch.mid(i, j - i);
            if (serverSyntax && j < n && batch[j] == QLatin1Char('\'') && word.compare(QLatin1String("E"), Qt::CaseInsensitive) == 0) {
                // E'…': a string with backslash escapes
                const int end = quotedEnd(j, QLatin1Char('\''), true);
                current += batch.mid(i, end - i);
                hasCode = true;
                lastWord.clear();
                i = end;
                continue;
            }
            current += word;
            hasCode = true;
            const QString upper = word.toUpper();
            // BEGIN ATOMIC is recognised only when ATOMIC directly follows BEGIN, with at most
            // blanks or comments between them.
            if (serverSyntax && upper == QLatin1String("ATOMIC") && lastWord == QLatin1String("BEGIN"))
                atomicBody = true;
            lastWord = upper;
            if (firstWords.size() < 3)
                firstWords << upper;
            i = j;
        } else {
            current += c;
            // Blanks keep lastWord, so "END ;" still ends a body. Any other sign clears it.
            if (!c.isSpace()) {
                hasCode = true;
                lastWord.clear();
            }
            ++i;
        }
    }
    // Text after the last semicolon becomes the final statement: "insert into t values ('a;b');
    // select 1" gives two statements, and the quoted ';' stays inside the first.
    finish();
    return statements;
}

// ---------------------------------------------------------------------------
// the standard (server) forms; the engines override what they do otherwise

QString TDBClass::TypeName(TDataType dataType) const
{
    switch (dataType) {
    case TDataType::dtString:
        return QStringLiteral("VARCHAR(?)");
    case TDataType::dtMemo:
        return QStringLiteral("TEXT");
    case TDataType::dtInteger:
        return QStringLiteral("INTEGER");
    case TDataType::dtNumeric:
        return QStringLiteral("NUMERIC(18,2)");
    case TDataType::dtDateTime:
        // whole seconds, as the stored texts of the file engine
        return QStringLiteral("TIMESTAMP(0)");
    case TDataType::dtBoolean:
        // Flags are 0/1 numbers on both engines: the program compares them with numbers.
        return QStringLiteral("SMALLINT");
    case TDataType::dtAutoInc:
        // BY DEFAULT lets copies of existing rows keep their numbers.
        return QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY");
    }
    // A value outside the listed cases gives an empty text.
    return QString();
}

// The largest length PostgreSQL accepts in varchar(n); SQLite does not enforce a
// declared length, so a column defined on one engine can be declared unchanged on the other.
int TDBClass::MaxVarcharLength() const
{
    return 10485760;
}

QString TDBClass::QuoteName(const QString& name) const
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString TDBClass::IndexSql(const TCreateIndexInfo& info) const
{
    if (info.TableName.isEmpty())
        return QString();
    QStringList quoted;
    // At most ten columns go into the index. Further ones are ignored.
    for (int i = 0; i < info.Columns.size() && i < 10; ++i)
        quoted << QuoteName(info.Columns[i]);
    const QString columns = quoted.join(QLatin1Char(','));
    QStringList lines;
    if (info.PrimaryKey) {
        lines << QStringLiteral("ALTER TABLE ") + QuoteName(info.TableName) + QStringLiteral(" ADD CONSTRAINT ")
                     + QuoteName(info.IndexName.isEmpty() ? QStringLiteral("PK_") + info.TableName : info.IndexName);
        lines << QStringLiteral("  PRIMARY KEY (") + columns + QLatin1Char(')');
    } else {
        lines << QStringLiteral("CREATE INDEX ") + QuoteName(info.IndexName);
        lines << QStringLiteral("  ON ") + QuoteName(info.TableName) + QLatin1Char('(') + columns + QLatin1Char(')');
    }
    // The statement ends with a separator line, so several results can be joined into one script
    // for ExecScript.
    lines << BatchSeparator();
    return lines.join(CRLF);
}

bool TDBClass::ReadSchema()
{
    LastError.clear();
    QSqlDatabase db = Connection();
    if (!db.isOpen())
        return CatalogueFailed(FConnectionError, QString(), &LastError);
    QList<TCreateTableInfo> tables;
    if (!ReadCatalogue(db, TCatalogueScope(), &tables, &LastError))
        return false;
    // Tables is replaced only after a complete read. A failure leaves the previous list in place.
    Tables = tables;
    return true;
}

// The server's local time, whole seconds (the file engine stores whole seconds too).
QString TDBClass::NowExpr() const
{
    return QStringLiteral("LOCALTIMESTAMP(0)");
}

QString TDBClass::IsNullExpr(const QString& value, const QString& replacement) const
{
    return QStringLiteral("coalesce(") + value + QLatin1Char(',') + replacement + QLatin1Char(')');
}

QString TDBClass::IfExpr(const QString& condition, const QString& thenValue, const QString& elseValue) const
{
    return QStringLiteral("CASE WHEN ") + condition + QStringLiteral(" THEN ") + thenValue + QStringLiteral(" ELSE ")
           + elseValue + QStringLiteral(" END");
}

QString TDBClass::SubstringFunc() const
{
    return QStringLiteral("substr");
}

// A typed literal: DATE for a date alone, TIMESTAMP with a time. A text that is no
// date the program writes is left to the server to read (and to refuse).
QString TDBClass::DateLiteral(const QString& dateText) const
{
    // A canonical text of 10 characters has no time, so it becomes a DATE literal. Anything longer
    // becomes a TIMESTAMP.
    const QString canonical = CanonicalDateText(dateText);
    if (canonical.isEmpty())
        return QStringLiteral("CAST(") + SqlText::Quoted(dateText) + QStringLiteral(" AS timestamp)");
    return (canonical.size() == 10 ? QStringLiteral("DATE ") : QStringLiteral("TIMESTAMP "))
           + SqlText::Quoted(canonical);
}

QString TDBClass::DatePartCode(const QString& letter) const
{
    return DateUnit(letter);
}

QString TDBClass::DateAddExpr(const QString& letter, const QString& number, const QString& dateExpr) const
{
    // Month and year steps end on the last day of a shorter month (Jan 31 + 1 month = Feb 29 in 2024).
    return QStringLiteral("(%1 + (%2) * INTERVAL '1 %3')").arg(ts(dateExpr), number, DatePartCode(letter));
}

QString TDBClass::DateDiffExpr(const QString& letter, const QString& a, const QString& b) const
{
    const QString unit = DatePartCode(letter);
    const QString year = QStringLiteral("YEAR");
    const QString month = QStringLiteral("MONTH");
    const QString hour = QStringLiteral("HOUR");
    const QString minute = QStringLiteral("MINUTE");
    // Differences count unit boundaries crossed, b minus a, not whole units elapsed. One day
    // across a year end counts as 1 year.
    if (unit == QLatin1String("year"))
        return QStringLiteral("(%1 - %2)").arg(DatePartInt(year, b), DatePartInt(year, a));
    if (unit == QLatin1String("month"))
        return QStringLiteral("((%1 - %2) * 12 + %3 - %4)")
            .arg(DatePartInt(year, b), DatePartInt(year, a), DatePartInt(month, b), DatePartInt(month, a));
    if (unit == QLatin1String("hour"))
        return QStringLiteral("(%1 * 24 + %2 - %3)").arg(DayDiffExpr(a, b), DatePartInt(hour, b), DatePartInt(hour, a));
    if (unit == QLatin1String("minute"))
        return QStringLiteral("(%1 * 1440 + %2 * 60 + %3 - %4 * 60 - %5)")
            .arg(DayDiffExpr(a, b), DatePartInt(hour, b), DatePartInt(minute, b), DatePartInt(hour, a),
                 DatePartInt(minute, a));
    if (unit == QLatin1String("second"))
        return SecondDiffExpr(a, b);
    if (unit == QLatin1String("millisecond"))
        return QStringLiteral("CAST(EXTRACT(EPOCH FROM %1 - %2) * 1000 AS bigint)").arg(ts(b), ts(a));
    return DayDiffExpr(a, b);
}

QString TDBClass::DatePartInt(const QString& field, const QString& dateExpr) const
{
    return QStringLiteral("CAST(EXTRACT(%1 FROM %2) AS integer)").arg(field, ts(dateExpr));
}

QString TDBClass::DayDiffExpr(const QString& a, const QString& b) const
{
    // Both sides are cast to date, so times of day are ignored. In PostgreSQL, date minus date is
    // a whole number of days.
    return QStringLiteral("(CAST(%2 AS date) - CAST(%1 AS date))").arg(a, b);
}

QString TDBClass::SecondDiffExpr(const QString& a, const QString& b) const
{
    // Each side is truncated to whole seconds before the difference, so fractions never add a
    // partial second.
    const QString epoch = QStringLiteral("CAST(EXTRACT(EPOCH FROM date_trunc('second', %1)) AS bigint)");
    return QStringLiteral("(%1 - %2)").arg(epoch.arg(ts(b)), epoch.arg(ts(a)));
}

QString TDBClass::LengthExpr(const QString& text) const
{
    // The cast lets numbers and dates be measured as text too.
    return QStringLiteral("length(") + CastToText(text) + QLatin1Char(')');
}

QString TDBClass::LeftExpr(const QString& text, const QString& count) const
{
    return QStringLiteral("left(") + CastToText(text) + QStringLiteral(", ") + count + QLatin1Char(')');
}

QString TDBClass::SpaceExpr(const QString& count) const
{
    // The count is cast because repeat takes an integer; a numeric expression would not match.
    return QStringLiteral("repeat(' ', CAST(") + count + QStringLiteral(" AS integer))");
}

QString TDBClass::YearExpr(const QString& dateExpr) const
{
    return DatePartInt(QStringLiteral("YEAR"), dateExpr);
}

QString TDBClass::MonthExpr(const QString& dateExpr) const
{
    return DatePartInt(QStringLiteral("MONTH"), dateExpr);
}

QString TDBClass::DayExpr(const QString& dateExpr) const
{
    return DatePartInt(QStringLiteral("DAY"), dateExpr);
}

QString TDBClass::YearMonthExpr(const QString& dateExpr) const
{
    // The result is a text such as "2024-03", so it sorts and groups like the month itself.
    return QStringLiteral("to_char(") + ts(dateExpr) + QStringLiteral(", 'YYYY-MM')");
}

QString TDBClass::DateOnlyExpr(const QString& dateExpr) const
{
    return QStringLiteral("to_char(") + ts(dateExpr) + QStringLiteral(", 'YYYY-MM-DD')");
}

QString TDBClass::BoolLiteral(bool value) const
{
    // Flags are written as 1/0 to match the SMALLINT flag columns of TypeName.
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString TDBClass::IdentityColumn() const
{
    return TypeName(TDataType::dtAutoInc) + QStringLiteral(" PRIMARY KEY");
}

QString TDBClass::PositionExpr(const QString& needle, const QString& haystack) const
{
    // strpos takes the text first and the searched part second. It gives a 1-based position, or 0
    // when the part is absent.
    return QStringLiteral("strpos(") + haystack + QStringLiteral(", ") + needle + QLatin1Char(')');
}

QString TDBClass::CastToText(const QString& expr) const
{
    return QStringLiteral("CAST(") + expr + QStringLiteral(" AS text)");
}

QString TDBClass::OrderNullsLow(const QString& expr, bool descending) const
{
    // Nulls always sort as the lowest value: first when ascending, last when descending. The
    // caller must not add a direction of its own: "x" with descending gives "x desc NULLS LAST".
    return expr + (descending ? QStringLiteral(" desc NULLS LAST") : QStringLiteral(" NULLS FIRST"));
}

QString TDBClass::CaseInsensitiveLike() const
{
    return QStringLiteral("LIKE");
}

// ---------------------------------------------------------------------------
// maintenance and schema upkeep

QString TDBClass::RelationNamesSql() const
{
    return QStringLiteral("select table_name from information_schema.tables where table_schema = current_schema()");
}

QString TDBClass::VersionTableSql() const
{
    // IF NOT EXISTS lets this statement run on every start. applied_at takes the server's time
    // when a version row is inserted without one.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version integer PRIMARY KEY, "
                          "name varchar(100), applied_at ")
           + TypeName(TDataType::dtDateTime) + QStringLiteral(" DEFAULT (") + NowExpr() + QStringLiteral("))");
}

bool TDBClass::ResetIdentities(const QSqlDatabase& db, QString* error) const
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select table_name, column_name from information_schema.columns "
                               "where table_schema = current_schema() and is_identity = 'YES'"))) {
        *error = q.lastError().text();
        return false;
    }
    QList<QPair<QString, QString>> columns;
    // All pairs are read before any setval runs, so the catalogue result is finished before the
    // next statement on the connection.
    while (q.next())
        columns.append({q.value(0).toString(), q.value(1).toString()});
    for (const auto& [table, column] : columns) {
        // Catalogue names used as identifiers (kept as the catalogue spells them); the
        // same names as values are bound.
        const QString tableId = TDBClass::QuoteName(table);
        const QString columnId = TDBClass::QuoteName(column);
        QSqlQuery s(db);
        s.prepare(QStringLiteral("select setval(pg_get_serial_sequence(?, ?), coalesce((select max(%1) from %2), 0) + 1, "
                                 "false)")
                      .arg(columnId, tableId));
        // pg_get_serial_sequence parses its first argument as a possibly quoted name but takes the
        // column name literally, hence one quoted and one raw value.
        s.addBindValue(tableId);
        s.addBindValue(column);
        // Each sequence is set so the next generated value is the column's maximum + 1: a maximum
        // of 41 gives 42, an empty table gives 1. The first failure stops, and sequences already
        // set stay set.
        if (!s.exec()) {
            *error = table + QLatin1Char('.') + column + QStringLiteral(": ") + s.lastError().text();
            return false;
        }
    }
    return true;
}

QString TDBClass::InsertSkippingKnownSql(const QString& table, const QString& columns, const QString& rowsSql,
                                         const QString& keyColumns) const
{
    // `rowsSql` goes in as written, and `keyColumns` must match a unique index or key for ON
    // CONFLICT to accept it.
    return QStringLiteral("insert into ") + table + QStringLiteral(" (") + columns + QStringLiteral(") values ") + rowsSql
           + QStringLiteral(" on conflict (") + keyColumns + QStringLiteral(") do nothing");
}

QVariant TDBClass::DateValue(const QDate& date) const
{
    return QVariant(date);
}

QStringList TDBClass::WidenVarcharSql(const QString& table, const QString& column, int length) const
{
    return {QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ALTER COLUMN ") + column
            + QStringLiteral(" TYPE varchar(") + QString::number(length) + QLatin1Char(')')};
}

QString TDBClass::WidenToBigintSql(const QSqlDatabase& db, const QString& table, const QString& column) const
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select data_type from information_schema.columns where table_schema = current_schema() "
                             "and table_name = ? and column_name = ?"));
    q.addBindValue(table);
    q.addBindValue(column);
    // An empty text means nothing to do: the column was not found under the exact catalogue
    // spelling, the query failed, or the column is already bigint or numeric.
    if (!q.exec() || !q.next())
        return QString();
    const QString type = q.value(0).toString();
    if (type == QLatin1String("bigint") || type == QLatin1String("numeric"))
        return QString();
    return QStringLiteral("alter table ") + table + QStringLiteral(" alter column ") + column
           + QStringLiteral(" type bigint");
}

namespace {

// The single boolean `sql` gives for `table`; true when there is none.
bool privilegeOf(const QSqlDatabase& db, const QString& sql, const QString& table)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    q.addBindValue(table);
    // An unknown table or a failed query counts as permitted. to_regclass gives null, so
    // MayAlterTable finds no row and MayWriteTable gets a null value.
    if (!q.exec() || !q.next() || q.isNull(0))
        return true;
    return q.value(0).toBool();
}

}  // namespace

bool TDBClass::MayAlterTable(const QSqlDatabase& db, const QString& table) const
{
    // pg_has_role with USAGE is true when the current role is the table's owner or a member of it,
    // which ALTER TABLE requires.
    return privilegeOf(db, QStringLiteral("select pg_has_role(c.relowner, 'USAGE') from pg_class c where c.oid = to_regclass(?)"),
                       table);
}

bool TDBClass::MayWriteTable(const QSqlDatabase& db, const QString& table) const
{
    return privilegeOf(db, QStringLiteral("select has_table_privilege(t.oid, 'INSERT') and has_table_privilege(t.oid, 'UPDATE') "
                                          "from (select to_regclass(?) oid) t"),
                       table);
}

bool TDBClass::AddForeignKey(const QSqlDatabase& db, const TCreateForeignInfo& key, QString* error) const
{
    // Names are used as written, and deletes and key updates of the referenced rows cascade to the
    // referencing ones.
    const QString sql = QStringLiteral("ALTER TABLE ") + key.ReferencingTable + QStringLiteral(" ADD ") + CRLF
        + QStringLiteral(" CONSTRAINT ") + key.KeyName + QStringLiteral(" FOREIGN KEY ") + CRLF + QStringLiteral(" (")
        + key.ReferencingColumns.join(QStringLiteral(", ")) + QLatin1Char(')') + CRLF + QStringLiteral(" REFERENCES ")
        + key.ReferencedTable + QLatin1Char('(') + key.ReferencedColumns.join(QStringLiteral(", ")) + QLatin1Char(')')
        + CRLF + QStringLiteral(" ON DELETE CASCADE  ON UPDATE CASCADE ");
    TTransactionGuard guard(db);
    if (!guard.Begun()) {
        *error = guard.LastError();
        return false;
    }
    {
        // The query lives in its own scope, so it is finished before the guard commits.
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            *error = q.lastError().text() + CRLF + sql;
            return false;
        }
    }
    if (!guard.Commit()) {
        *error = guard.LastError() + CRLF + sql;
        return false;
    }
    return true;
}

QString TDBClass::CompactSql() const
{
    // PostgreSQL refuses VACUUM inside a transaction block, so this statement must run outside any
    // transaction.
    return QStringLiteral("VACUUM ANALYZE");
}

QString TDBClass::SchemaStepsFolder() const
{
    return QStringLiteral(":/db/postgres");
}

QStringList TDBClass::StorageCheckSql() const
{
    // Each query gives three columns: a kind, the object's name and a message. Rows report indexes
    // not valid or not ready, and foreign keys not validated, in the current schema.
    return {
        QStringLiteral("select '索引', c.relname, '索引无效（需要重建）' from pg_index i join pg_class c on c.oid=i.indexrelid "
                       "join pg_namespace n on n.oid=c.relnamespace "
                       "where n.nspname=current_schema() and not (i.indisvalid and i.indisready) order by c.relname"),
        QStringLiteral("select '外键', t.relname, k.conname || ' 未经验证' from pg_constraint k "
                       "join pg_class t on t.oid=k.conrelid join pg_namespace n on n.oid=t.relnamespace "
                       "where n.nspname=current_schema() and k.contype='f' and not k.convalidated order by t.relname, k.conname"),
    };
}

// The server's own dump program.
bool TDBClass::Backup(TDatabaseBackup& backup, const QSqlDatabase& db, const QString& file) const
{
    // The dump runs from the connection parameters, not from the open connection.
    Q_UNUSED(db)
    return backup.BackupPostgres(FParams, file);
}

// ---------------------------------------------------------------------------
// the catalogue

bool TDBClass::ReadCatalogue(const QSqlDatabase& db, const TCatalogueScope& scope, QList<TCreateTableInfo>* tables,
                             QString* error) const
{
    // `tables` is written only after every catalogue query succeeded.
    if (!db.isOpen())
        return CatalogueFailed(QStringLiteral("没有连接数据库"), QString(), error);
    QList<TCreateTableInfo> read;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!ReadCatalogueRows(q, scope, read, error))
        return false;
    *tables = read;
    return true;
}

QString TDBClass::ScopeNameFilter(const TCatalogueScope& scope, const QString& nameColumn)
{
    // An empty scope adds no filter. The leading AND lets the text be appended to an existing
    // WHERE: " CM " gives " AND lower(col) IN ('cm') ".
    if (scope.Tables.isEmpty())
        return QString();
    QStringList names;
    for (const QString& t : scope.Tables)
        names << SqlText::Quoted(t.trimmed().toLower());
    return QStringLiteral(" AND lower(") + nameColumn + QStringLiteral(") IN (") + names.join(QStringLiteral(", "))
           + QStringLiteral(") ");
}

TCreateIndexInfo& TDBClass::IndexOfRow(TCreateTableInfo& t, const QString& key, QString* lastKey)
{
    const QString full = t.TableName + QLatin1Char('\n') + key;
    // Consecutive rows with the same table and key fill one index, and a change of key starts the
    // next. Rows must therefore come ordered by table and key, and `lastKey` must start empty for
    // each read.
    if (full != *lastKey) {
        TCreateIndexInfo index;
        index.TableName = t.TableName;
        t.Indexes << index;
        *lastKey = full;
    }
    return t.Indexes.last();
}

TCreateForeignInfo& TDBClass::ForeignKeyOfRow(TCreateTableInfo& t, const QString& key, const QString& referenced,
                                              QString* lastKey)
{
    const QString full = t.TableName + QLatin1Char('\n') + key;
    if (full != *lastKey) {
        TCreateForeignInfo fk;
        // A new key is named FK_ + referencing table + '_' + referenced table. Its columns are
        // added by the caller row by row.
        fk.KeyName = QStringLiteral("FK_") + t.TableName + QLatin1Char('_') + referenced;
        fk.ReferencedTable = referenced;
        fk.ReferencingTable = t.TableName;
        t.ForeignKeys << fk;
        *lastKey = full;
    }
    return t.ForeignKeys.last();
}

bool TDBClass::ForEachCatalogueRow(QSqlQuery& q, const QString& sql, const QList<TCreateTableInfo>& tables,
                                   const std::function<void(int table)>& row, QString* error) const
{
    if (!q.exec(sql))
        return CatalogueFailed(q.lastError().text(), sql, error);
    QHash<QString, int> byName;
    for (int i = 0; i < tables.size(); ++i)
        byName.insert(tables[i].TableName.toLower(), i);
    while (q.next()) {
        // The first column of each row must name a table. The match ignores case, and rows of
        // tables not in the list are skipped.
        const int ti = byName.value(q.value(0).toString().toLower(), -1);
        if (ti >= 0)
            row(ti);
    }
    return true;
}

bool TDBClass::CatalogueFailed(const QString& error, const QString& sql, QString* out) const
{
    // The result is always false, so callers can return it directly. `out` may be null, and the
    // error is logged either way.
    if (out)
        *out = error;
    WriteLog(QStringLiteral("TDBClass.ReadCatalogue: ") + error + (sql.isEmpty() ? QString() : CRLF + sql));
    return false;
}

bool TDBClass::InsertReturnsIdentity(const QSqlDatabase& db)
{
    // This is true only for a PostgreSQL driver. A connection without a driver gives false.
    return db.driver() && db.driver()->dbmsType() == QSqlDriver::PostgreSQL;
}
