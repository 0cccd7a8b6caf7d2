#pragma once
#include "core/ConnectionParams.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// Shown when the database cannot be opened: says why, and lets the user open
// another database file, create a new one (empty, or with demo data) or, in server
// mode, try the server again (with a password for this run only). "退出" ends the
// program.
class TDatabaseChooserDialog : public QDialog {
    Q_OBJECT
public:
    TDatabaseChooserDialog(const TConnectionParams& params, const QString& error, QWidget* parent = nullptr);

    // Runs the dialog; true with *params set to the database to try next.
    static bool Choose(TConnectionParams* params, const QString& error, QWidget* parent = nullptr);

    TConnectionParams Result() const { return FResult; }

    // Seams for the file and password questions (the real dialogs by default).
    std::function<QString()> AskOpenFile;
    std::function<QString()> AskNewFile;
    std::function<bool(QString* password)> AskAdminPassword;
    // Customers of a new demo database.
    qint64 DemoCustomers = 2000;

    // The administrator password of a new database: NORVALE_PASSWORD when set, else
    // asked twice. False when cancelled.
    static bool AskNewAdminPassword(QWidget* parent, QString* password);
    // Asked before a file is used on a workstation set to a server database: the
    // workstation changes to file mode, which the settings file keeps.
    static QString FileModeQuestion(const QString& file);

    // A server database that holds nothing of ours (or an unfinished set-up): asks
    // whether to set it up there, then for the password of "manager", and sets it up
    // with a progress window (TStartup::SetUpServerDatabase). False with `error` when
    // it failed, with an empty one when the user said no.
    static bool SetUpServerDatabase(const TConnectionParams& params, bool incomplete, QString* error,
                                    QWidget* parent = nullptr);
    static QString SetUpQuestion(const TConnectionParams& params, bool incomplete);

private:
    bool confirmFileMode(const QString& file);
    void openFile();
    void createDatabase(bool withDemoData);
    void retryServer();
    void moveToServer();

    TConnectionParams FParams;
    TConnectionParams FResult;
    QLabel* FMessage = nullptr;
    QLineEdit* FPassword = nullptr;
};
