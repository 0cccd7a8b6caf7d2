#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TQData;

// One result set of a console run, as its page shows it.
struct TSqlResultPage {
    QString Batch;            // the batch it came from (the page's hint)
    QStringList Columns;
    QList<QStringList> Rows;  // at most TSqlConsole::MaxRows
    bool MoreRows = false;    // the result had more rows than are shown
};

// What a run of the console gives: the result pages (grid mode) and the message text.
struct TSqlConsoleRun {
    QList<TSqlResultPage> Pages;
    QStringList Messages;  // lines of the page "消息"
    int FailedBatches = 0;
};

// The SQL console "执行SQL语句" without its window: cuts the script into batches at
// the engine's separator lines, runs each batch in a transaction of its own, and
// collects the result sets (at most MaxRows rows shown of each; statements themselves
// are never limited), the rows affected, and the errors. A failing batch leaves nothing
// behind and the next one still runs.
class TSqlConsole {
public:
    static constexpr int MaxRows = 100;

    // asText: the results go to the messages as text ("结果显示为文本") instead of pages.
    // `beforeBatch` runs before each batch (the window keeps repainting); it may be empty.
    static TSqlConsoleRun Run(TQData* data, const QString& script, bool asText,
                              const std::function<void()>& beforeBatch = {});

    // A result as text: a line of the column names, then one line per row, every value
    // followed by a blank.
    static QStringList TextLines(const TSqlResultPage& page);
    static QString AffectedText(int rows) { return QStringLiteral("所影响的行数为%1。").arg(rows); }
    static QString DoneText() { return QStringLiteral("命令已成功完成。"); }
};
