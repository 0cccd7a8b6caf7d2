#pragma once
#include "admin/DemoLoad.h"

struct pg_conn;
struct pg_result;

// The demo load of server mode: the rows go to the server as COPY data (text format),
// made on the generator's thread and sent through the connection's own libpq handle;
// commits without waiting for the disk, and (for a superuser) no per-row foreign-key
// triggers.
class TDemoLoadPg : public TDemoLoad {
public:
    explicit TDemoLoadPg(const QSqlDatabase& db) : TDemoLoad(db) {}

    bool Begin(QString* error) override;
    void Prepare(TDemoBatch& batch) const override;
    bool Write(const TDemoRows& rows, QString* error) override;
    // Without the superuser's switch the detail tables check their foreign key row
    // by row: their foreign keys to cm go for the load and come back after it, which
    // checks every row at once (one join a table).
    bool BeforeLoad(QString* error) override;
    bool AfterLoad(QString* error) override;
    QString SecondaryIndexesSql() const override;
    void End() override;
    void Analyze() override;

    // The rows in the text format of COPY FROM STDIN: a line a row, tabs between the
    // values, NULL as \N, and backslash, tab, newline and carriage return in texts
    // escaped with a backslash. The values are data, never part of a statement.
    static QByteArray CopyText(const TDemoRows& rows);
    // One text value in that format, appended to `out` (a QByteArray or std::string).
    template <class TOut>
    static void AppendCopyText(TOut& out, const char* data, qsizetype size)
    {
        // Runs without a special character go in one piece.
        const char* run = data;
        const char* end = data + size;
        for (const char* p = data; p < end; ++p) {
            const char c = *p;
            if (c != '\\' && c != '\t' && c != '\n' && c != '\r')
                continue;
            out.append(run, p - run);
            out += '\\';
            out += c == '\\' ? '\\' : c == '\t' ? 't' : c == '\n' ? 'n' : 'r';
            run = p + 1;
        }
        out.append(run, end - run);
    }
    // The error of a failed libpq call (the result's, else the connection's) as the
    // program shows database errors.
    static QString ServerError(pg_conn* connection, pg_result* result);

private:
    bool FReplicaRole = false;
    QStringList FForeignKeys;  // the statements that bring the dropped foreign keys back
    bool FAnalyzed = false;    // the load's own tables were analysed inside it
};
