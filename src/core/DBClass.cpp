#include "DBClass.h"

#include "DataSet.h"
#include "Log.h"
#include "PgSQLClass.h"
#include "SQLiteClass.h"

#include <QDateTime>
#include <QRegularExpression>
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

QStringList TDBClass::BatchStatements(const QString& batch) const
{
    if (batch.trimmed().isEmpty())
        return {};
    return {batch};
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
