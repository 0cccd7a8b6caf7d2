/*
 * Splits a script into the engine's batches and runs each one through TSqlBatchRunner. A sink
 * gathers each batch's result pages and affected-row messages, and the outcome of every batch is
 * folded into one TSqlConsoleRun. A failed batch adds only its error text, and the next batch
 * still runs.
 */
#include "SqlConsole.h"

#include "admin/CliSqlCommand.h"
#include "admin/SqlBatchRunner.h"
#include "core/Log.h"
#include "core/QData.h"

QStringList TSqlConsole::TextLines(const TSqlResultPage& page)
{
    // Each cell is followed by one blank, so the columns "a","b" become "a b ". The column line
    // comes first.
    const auto line = [](const QStringList& cells) {
        QString text;
        for (const QString& c : cells)
            text += c + QLatin1Char(' ');
        return text;
    };
    QStringList out{line(page.Columns)};
    for (const QStringList& row : page.Rows)
        out << line(row);
    return out;
}

TSqlConsoleRun TSqlConsole::Run(TQData* data, const QString& script, bool asText, const std::function<void()>& beforeBatch)
{
    TSqlConsoleRun run;
    // Without a data module or its dialect the script cannot be split, so an empty run is
    // returned.
    if (!data || !data->Dialect())
        return run;
    for (const TCliSqlCommand::TBatch& batch : TCliSqlCommand::Batches(*data->Dialect(), script.trimmed())) {
        // Blank batches are skipped before beforeBatch is called, so it runs only for batches that
        // are actually executed.
        if (batch.Text.trimmed().isEmpty())
            continue;
        if (beforeBatch)
            beforeBatch();
        QList<TSqlResultPage> pages;
        QStringList messages;
        TSqlBatchRunner::TSink sink;
        sink.ResultStarted = [&](const QStringList& columns) {
            TSqlResultPage page;
            page.Batch = batch.Text;
            page.Columns = columns;
            pages.append(page);
        };
        sink.Row = [&](const QStringList& cells) {
            // Relies on ResultStarted having opened a page for this result first.
            TSqlResultPage& page = pages.last();
            // With 101 rows, the 101st call finds 100 already kept, so it marks MoreRows and stops
            // asking. Exactly 100 rows leave MoreRows false.
            if (page.Rows.size() >= MaxRows) {
                page.MoreRows = true;
                return false;
            }
            page.Rows.append(cells);
            return true;
        };
        sink.RowsAffected = [&](int rows) { messages << AffectedText(rows); };
        QString error;
        if (!TSqlBatchRunner::RunBatch(data, batch.Text, sink, &error)) {
            // What the batch showed before it failed was taken back with it.
            ++run.FailedBatches;
            run.Messages << error;
            WriteLog(QStringLiteral("TForm_Execute.ExecuteSQL: ") + batch.Text + QStringLiteral("***") + error);
            continue;
        }
        // Affected-row messages come first. A batch that returned no result set also reports
        // DoneText.
        run.Messages << messages;
        if (pages.isEmpty())
            run.Messages << DoneText();
        if (asText) {
            for (const TSqlResultPage& page : std::as_const(pages))
                run.Messages << TextLines(page);
        } else {
            run.Pages << pages;
        }
    }
    return run;
}
