#pragma once
#include "core/ConnectionParams.h"

#include <QDialog>

class QLineEdit;
class TIniFile;

// "迁移到服务器": asks for the server settings, copies the database file to the server
// with a progress dialog and, when the copy is complete and checked, makes the server
// the database of this machine ([Database] Mode=server with the settings in
// Norvale.INI; the password is never written). The file stays as it was.
class TServerMoveDialog : public QDialog {
    Q_OBJECT
public:
    TServerMoveDialog(const QString& file, QWidget* parent = nullptr);

    // The server settings as a conninfo (without the password) and the password.
    QString ConnInfo() const;
    QString Password() const;

    // Runs the dialog and the copy; true with *server set (the password for this run
    // included) when the database now is on the server.
    static bool Move(const QString& file, QWidget* parent, TConnectionParams* server);

    // Writes the server settings of `dialog` into the INI of this machine.
    bool WriteSettings(QString* error) const;

private:
    bool copy(QString* error);
    bool writeFields(TIniFile& ini) const;

    QString FFile;
    QLineEdit* FHost = nullptr;
    QLineEdit* FPort = nullptr;
    QLineEdit* FDatabase = nullptr;
    QLineEdit* FUser = nullptr;
    QLineEdit* FPassword = nullptr;
};
