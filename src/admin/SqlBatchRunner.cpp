#include "SqlBatchRunner.h"

#include "admin/CliRows.h"
#include "core/DBClass.h"
#include "core/DatabaseBusy.h"
#include "core/QData.h"
#include "core/TransactionGuard.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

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
    // A statement beginning with WITH that returns no rows is an INSERT, UPDATE or DELETE.
    return keyword == QLatin1String("with") || keyword == QLatin1String("insert") || keyword == QLatin1String("update")
           || keyword == QLatin1String("delete") || keyword == QLatin1String("replace")
           || keyword == QLatin1String("merge");
}

}  // namespace

bool TSqlBatchRunner::RunBatch(TQData* data, const QString& batch, const TSink& sink, QString* error)
{
    const QSqlDatabase db = data->adocMain();
    // SQLite runs one statement at a time, cut as the dialect cuts them; PostgreSQL
    // takes the whole batch and returns one result per statement.
    const bool whole = data->Dialect()->RunsBatchWhole();
    const QStringList statements = whole ? QStringList{batch} : data->Dialect()->BatchStatements(batch);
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
                if (sink.ResultStarted)
                    sink.ResultStarted(cells);
                bool wanted = true;
                while (wanted && q.next()) {
                    cells.clear();
                    for (int c = 0; c < record.count(); ++c)
                        cells << TCliRows::CellText(q.value(c));
                    wanted = !sink.Row || sink.Row(cells);
                }
                if (q.lastError().isValid()) {
                    *error = DatabaseBusy::Text(q.lastError());
                    return false;
                }
            } else {
                // The statement of a PostgreSQL result is not known: a count above 0 shows it
                // changed rows. SQLite keeps the count of the last change through other
                // statements (a CREATE after an INSERT), so there the statement decides.
                const int affected = q.numRowsAffected();
                if ((whole ? affected > 0 : changesRows(firstKeyword(statement))) && sink.RowsAffected)
                    sink.RowsAffected(affected);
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
