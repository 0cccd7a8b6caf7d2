#include "DBClass.h"

#include "DataSet.h"
#include "Log.h"
#include "PgSQLClass.h"
#include "SQLiteClass.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace {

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

QString nextConnectionName()
{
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
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
}

TDBClass* TDBClass::Create(const TConnectionParams& params)
{
    if (params.FileMode)
        return new TSQLiteClass(params);
    return new TPgSQLClass(params);
}

QString TDBClass::GetConnectionString() const
{
    return FParams.FileMode ? FParams.File : FParams.ConnInfo;
}

QString TDBClass::LimitClause(int rows) const
{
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
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QStringList TDBClass::SplitScript(const QString& script) const
{
    const QStringList lines = scriptLines(script);
    const QString separator = BatchSeparator().toLower();
    QStringList batches;
    QString batch;
    for (int i = 0; i < lines.size(); ++i) {
        const bool isSeparator = lines[i].trimmed().toLower() == separator;
        if (!isSeparator)
            batch += lines[i] + CRLF;
        if ((isSeparator || i == lines.size() - 1) && !batch.isEmpty()) {
            batches << batch;
            batch.clear();
        }
    }
    return batches;
}

// Neither driver runs a text of several statements as a batch: SQLite's runs only the
// first statement, PostgreSQL's reports only the first result, so a failing later
// statement would go unnoticed. Each statement runs on its own, as the statements of a
// batch do on other servers.
QStringList TDBClass::BatchStatements(const QString& batch) const
{
    return CutStatements(batch, !FParams.FileMode);
}

bool TDBClass::ExecScript(const QString& script, TDataSet* dataset, bool execute)
{
    LastError.clear();
    // Unlike SplitScript, a separator line must be the separator itself: no blanks around it.
    const QStringList lines = scriptLines(script);
    const QString separator = BatchSeparator().toLower();
    bool allOk = true;
    QString batch;
    for (int i = 0; i < lines.size(); ++i) {
        const bool isSeparator = lines[i].toLower() == separator;
        if (!isSeparator)
            batch += lines[i] + CRLF;
        if ((isSeparator || i == lines.size() - 1) && !batch.isEmpty()) {
            QString error;
            if (!execBatch(batch, dataset, execute, &error)) {
                allOk = false;
                LastError += QStringLiteral("Line") + QString::number(i + 1) + QStringLiteral(": ") + CRLF + batch
                             + CRLF + error + CRLF;
                WriteLog(QStringLiteral("TDBClass.ExecScript: ") + error + CRLF + batch);
            }
            batch.clear();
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
            dataset->Close();
            dataset->SetSQL(statements[k]);
            if (!(asQuery ? dataset->Open() : dataset->ExecSQL())) {
                *error = dataset->LastError();
                return false;
            }
            continue;
        }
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
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        if (db.isOpen())
            return db;
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
    }
    QString error;
    QSqlDatabase db = OpenConnection(FParams, FConnectionName, &error);
    if (!db.isOpen()) {
        FConnectionError = error;
        WriteLog(QStringLiteral("TDBClass.Connection: ") + error);
    }
    return db;
}

QString TDBClass::CanonicalDateText(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:(?:\s+|T)(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.\d+)?)?)?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return QString();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return QString();
    if (m.captured(4).isEmpty())
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!time.isValid())
        return QString();
    return QDateTime(date, time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString TDBClass::DateUnit(const QString& letter)
{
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
    auto finish = [&]() {
        if (hasCode)
            statements << current.trimmed();
        current.clear();
        hasCode = false;
        firstWords.clear();
        lastWord.clear();
        atomicBody = false;
    };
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
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    // the end (exclusive) of a quoted text opened at `open`; `close` doubled stands for itself
    auto quotedEnd = [&](int open, QChar close, bool backslashEscapes) {
        const int n = batch.size();
        int j = open + 1;
        while (j < n) {
            const QChar c = batch[j];
            if (backslashEscapes && c == QLatin1Char('\\')) {
                j += 2;
                continue;
            }
            if (c == close) {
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
            const int close = batch.indexOf(tag, i + tag.size());
            const int j = close < 0 ? n : close + tag.size();
            current += batch.mid(i, j - i);
            hasCode = true;
            lastWord.clear();
            i = j;
        } else if (c == QLatin1Char(';')) {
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
            if (serverSyntax && upper == QLatin1String("ATOMIC") && lastWord == QLatin1String("BEGIN"))
                atomicBody = true;
            lastWord = upper;
            if (firstWords.size() < 3)
                firstWords << upper;
            i = j;
        } else {
            current += c;
            if (!c.isSpace()) {
                hasCode = true;
                lastWord.clear();
            }
            ++i;
        }
    }
    finish();
    return statements;
}

bool TDBClass::InsertReturnsIdentity(const QSqlDatabase& db)
{
    return db.driver() && db.driver()->dbmsType() == QSqlDriver::PostgreSQL;
}
