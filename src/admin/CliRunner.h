#pragma once
#include "core/ConnectionParams.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TQData;

// The command line of norvale-cli: parses the arguments and runs one command.
//
//   norvale-cli [--db FILE | --pg CONNINFO] [--user NAME] [--password PW] COMMAND ...
//
// Every command except `init` logs in like the program: the user must be a staff
// member who has not left, the password must match, and the user's permission group
// must allow the use of the program. The password comes from --password, else from
// the environment variable NORVALE_PASSWORD, else from a prompt on the terminal.
//
// Output goes to the devices given with SetStreams (standard output and error by
// default): results to the output, messages and progress to the error device.
class TCliRunner {
public:
    enum TExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2, ExitRefused = 3 };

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

    static QString UsageText();

    // One batch of a script with the number (1-based) of the line that ended it.
    struct TBatch {
        QString Text;  // the batch's lines, each followed by CR LF
        int EndLine = 0;
    };
    // Cuts a script into batches at separator lines ("GO", trimmed, any case), like
    // TDBClass::SplitScript, keeping the line numbers for error reports.
    static QList<TBatch> SplitBatches(const QString& script, const QString& separator = QStringLiteral("GO"));

private:
    struct TGlobal {
        TConnectionParams Params;
        bool HaveDb = false;
        QString User = QStringLiteral("manager");
        QString Password;
        bool HavePassword = false;
    };

    int runInit(const TGlobal& g, const QStringList& args);
    int runDemo(const TGlobal& g, const QStringList& args);
    int runSql(const TGlobal& g, const QStringList& args);
    int runBackup(const TGlobal& g, const QStringList& args);
    int runListOrFind(const TGlobal& g, const QString& command, const QStringList& args);
    int runRecompute(const TGlobal& g, const QStringList& args);

    // Connects and logs in; on failure prints the reason and returns the exit code
    // (ExitOk when logged in). `needAdmin` asks for the administrator's rights.
    int login(const TGlobal& g, bool needAdmin);
    // Password from the option, NORVALE_PASSWORD or the prompt; false when none.
    bool obtainPassword(const TGlobal& g, QString* password);

    bool runBatch(const QString& batch, QString* error);
    void printResultRow(const QStringList& values);

    void out(const QString& text);
    void err(const QString& text);
    void progress(const QString& label, int percent);
    bool errIsTerminal() const;

    QIODevice* FIn = nullptr;
    QIODevice* FOut = nullptr;
    QIODevice* FErr = nullptr;
    std::unique_ptr<QIODevice> FStdIn, FStdOut, FStdErr;
    std::unique_ptr<TQData> FData;
    int FLastPercent = -1;
};
