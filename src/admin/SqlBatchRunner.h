#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class TQData;

// Runs one batch of an administrator's script on the data module's connection, in one
// transaction (a failing statement takes the whole batch back), and hands what comes
// back to a sink: the columns and rows of every result set and the number of rows each
// changing statement affected. Shared by `norvale-cli sql` and the SQL console.
class TSqlBatchRunner {
public:
    struct TSink {
        // A result set begins.
        std::function<void(const QStringList& columns)> ResultStarted;
        // One row of it, as text; false: no more rows of this result are wanted (the
        // statement itself has run in full).
        std::function<bool(const QStringList& cells)> Row;
        // A statement changed rows.
        std::function<void(int rows)> RowsAffected;
    };

    // False with *error (the database's text) when a statement failed or the
    // transaction could not be begun or committed; nothing of the batch stays then.
    static bool RunBatch(TQData* data, const QString& batch, const TSink& sink, QString* error);
};
