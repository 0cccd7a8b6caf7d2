#pragma once
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TCliCommand;

// The command line of norvale-cli: reads the global options and runs one command.
//
//   norvale-cli [--db FILE | --pg CONNINFO] [--user NAME] [--password-file FILE | --password PW] COMMAND ...
//
// --password still works but shows the password in the process list: it prints
// PasswordOptionWarning to the error device first.
//
// The commands (TCliCommand) parse their own options; TCliContext holds what they share
// (the database, the login, the devices). Output goes to the devices given with
// SetStreams (standard output and error by default): results to the output, messages
// and progress to the error device. The exit codes are TCliCommand::TExitCode.
class TCliRunner {
public:
    TCliRunner();
    ~TCliRunner();
    TCliRunner(const TCliRunner&) = delete;
    TCliRunner& operator=(const TCliRunner&) = delete;

    // Runs the command of `arguments` (without the program name); returns the exit code.
    int Run(const QStringList& arguments);

    // Input (scripts read from standard input), output and error devices; null keeps
    // the default. The devices must be open and outlive the runner.
    void SetStreams(QIODevice* in, QIODevice* out, QIODevice* err);

    // Asks for a password without echo. Sets *ok to false when no one can answer
    // (no terminal). The default reads the controlling terminal.
    std::function<QString(const QString& prompt, bool* ok)> PasswordPrompt;

    // The commands, in the order of the overview: those of this layer, then the added ones.
    static std::vector<std::unique_ptr<TCliCommand>> Commands();
    // Adds a command made by a layer above (norvale-cli's main registers them before
    // it runs); the factory is called for every Commands().
    using TCommandFactory = std::function<std::unique_ptr<TCliCommand>()>;
    static void AddCommand(TCommandFactory factory);
    // What --password prints to the error device.
    static const QString PasswordOptionWarning;
    // The overview `norvale-cli --help` prints.
    static QString UsageText();

private:
    void openStandardDevices();

    QIODevice* FIn = nullptr;
    QIODevice* FOut = nullptr;
    QIODevice* FErr = nullptr;
    std::unique_ptr<QIODevice> FStdIn, FStdOut, FStdErr;
};
