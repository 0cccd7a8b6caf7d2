#pragma once
#include "admin/CliCommand.h"

#include <QList>

class TDBClass;

// `norvale-cli sql [--file FILE | TEXT]`: runs an SQL script in batches at separator
// lines ("GO"); without text or file the script comes from standard input. Every
// result set gives a line of column names and tab-separated rows; a failing batch is
// reported on the error device with the line that ended it, and the batches after it
// still run. For administrators.
class TCliSqlCommand : public TCliCommand {
public:
    TCliSqlCommand();

    // One batch of a script with the number (1-based) of the line that ended it.
    struct TBatch {
        QString Text;  // the batch's lines, each followed by CR LF
        int EndLine = 0;
    };
    // The batches of `script` as the dialect cuts them (TDBClass::SplitScript), each
    // with the line that ended it for the error report.
    static QList<TBatch> Batches(const TDBClass& dialect, const QString& script);

protected:
    QString Synopsis() const override;
    void AddOptions(QCommandLineParser& parser) const override;
    bool TakesArguments() const override { return true; }
    bool ArgumentsStartAtUnknownOption() const override { return true; }
    int Execute(TCliContext& context, const QCommandLineParser& parser) override;
    QString MissingValueText(const QString& option) const override;

private:
    // The script from the file, the words or standard input; ExitOk or the exit code
    // after the message.
    int readScript(TCliContext& context, const QCommandLineParser& parser, QString* script) const;
    bool runBatch(TCliContext& context, const QString& batch, QString* error) const;
};
