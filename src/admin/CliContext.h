#pragma once
#include "core/ConnectionParams.h"

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

class TQData;

// What the commands of norvale-cli share: the global options (the database and the
// login), the devices they read and write, and the data module they log in with.
//
// Every command except `init` logs in like the program: the user must be a staff
// member who has not left, the password must match, and the user's permission group
// must allow the use of the program. The password comes from --password or
// --password-file, else from the environment variable NORVALE_PASSWORD, else from the
// prompt.
class TCliContext {
public:
    // Asks for a password without echo; *ok false when no one can answer.
    using TPrompt = std::function<QString(const QString& prompt, bool* ok)>;

    // `in`, `out` and `err` must be open and outlive the context; progress is drawn in
    // place when `errIsTerminal`.
    TCliContext(QIODevice* in, QIODevice* out, QIODevice* err, bool errIsTerminal);
    ~TCliContext();
    TCliContext(const TCliContext&) = delete;
    TCliContext& operator=(const TCliContext&) = delete;

    // --- the global options ---
    TConnectionParams Params;
    QString User = QStringLiteral("manager");
    QString Password;
    bool HavePassword = false;
    // --password-file: read when the password is needed (after the connect), so that a
    // named pipe hands it over only then.
    QString PasswordFile;
    TPrompt PasswordPrompt;

    // Why `file` cannot hold a password; empty when it can: it must exist and give no
    // rights to the group or others (0600 or stricter).
    static QString PasswordFileError(const QString& file);
    // The first line of `file` (one trailing line break stripped); false with *error.
    static bool ReadPasswordFile(const QString& file, QString* password, QString* error);

    // Standard input (scripts), the output (results) and the error device (messages,
    // progress).
    QIODevice* In() const { return FIn; }
    QIODevice* OutDevice() const { return FOut; }
    void Out(const QString& text);
    void Err(const QString& text);
    // Whether a message on the error device told that the database is locked.
    bool BusyShown() const { return FBusyShown; }
    // "label：n%" on the error device: redrawn in place on a terminal, else one line
    // every ten percent.
    void Progress(const QString& label, int percent);

    // Asks PasswordPrompt; false when there is none or no one answered.
    bool Prompt(const QString& prompt, QString* answer);

    // Connects and logs in; on failure prints the reason and returns the exit code
    // (ExitOk when logged in). `needAdmin` asks for the administrator's rights.
    int Login(bool needAdmin);
    // A region code of an option (after Login): empty (the command's default) or a
    // region of the tree is ExitOk; another code prints "没有编码为 … 的地区。" and
    // gives ExitFailed.
    int CheckRegion(const QString& code);
    // The logged-in data module; null before Login.
    TQData* Data() const { return FData.get(); }

private:
    // Password from the options, NORVALE_PASSWORD or the prompt; false when none
    // (*error says why when there is more to say than that none was given).
    bool obtainPassword(QString* password, QString* error);

    QIODevice* FIn;
    QIODevice* FOut;
    QIODevice* FErr;
    bool FErrIsTerminal;
    int FLastPercent = -1;
    bool FBusyShown = false;
    std::unique_ptr<TQData> FData;
};
