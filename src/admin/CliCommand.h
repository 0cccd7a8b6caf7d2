#pragma once
#include <QString>
#include <QStringList>

class QCommandLineParser;
class TCliContext;

// One command of norvale-cli. A command names itself, writes its lines of the overview
// (`norvale-cli --help`), adds its options to a parser of its own and runs with what
// that parser found. `norvale-cli COMMAND --help` shows the parser's help.
class TCliCommand {
public:
    enum TExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2, ExitRefused = 3 };

    TCliCommand(const QString& name, const QString& description);
    virtual ~TCliCommand();
    TCliCommand(const TCliCommand&) = delete;
    TCliCommand& operator=(const TCliCommand&) = delete;

    QString Name() const { return FName; }
    QString Description() const { return FDescription; }

    // Parses the command's arguments (those after its name) and runs it; prints the
    // help or the usage error itself. Returns the exit code.
    int Run(TCliContext& context, const QStringList& arguments);

    // The command's lines in the overview: the synopsis after two blanks, then the
    // description indented by eight.
    virtual QString Usage() const;

    // How a parse failed, found from the parser and the arguments it was given.
    struct TParseFailure {
        enum TKind { None, UnknownOption, MissingValue, UnexpectedValue } Kind = None;
        QString Argument;  // the argument as written (for a missing value: the option)
    };
    static TParseFailure FailureOf(const QCommandLineParser& parser, const QStringList& arguments);

protected:
    // The synopsis without the leading blanks; continuation lines carry their own.
    virtual QString Synopsis() const = 0;
    // Adds the command's options and arguments to `parser` (the help option is there).
    virtual void AddOptions(QCommandLineParser& parser) const = 0;
    // Commands without arguments of their own refuse any as unknown.
    virtual bool TakesArguments() const { return false; }
    // A word that is no option of the command starts its arguments (sql: a text may
    // begin with "-- a comment") instead of being refused.
    virtual bool ArgumentsStartAtUnknownOption() const { return false; }
    // Runs with the parsed arguments; returns the exit code.
    virtual int Execute(TCliContext& context, const QCommandLineParser& parser) = 0;

    // The usage messages of a failed parse.
    virtual QString UnknownArgumentText(const QString& argument) const;
    virtual QString MissingValueText(const QString& option) const;

    // Prints `message` as a usage error and returns ExitUsage.
    static int UsageError(TCliContext& context, const QString& message);

private:
    // Parses `words`; where ArgumentsStartAtUnknownOption, marks where they begin.
    bool parse(QCommandLineParser& parser, QStringList* words) const;
    QString helpText(const QCommandLineParser& parser) const;

    QString FName;
    QString FDescription;
};
