/*
 * Copies a local SQLite database file to a PostgreSQL server and then switches the settings to
 * that server. The dialog collects the host, port, database and user, plus a password that is
 * never written out. Move repeats the dialog until a copy succeeds or the user cancels. After a
 * successful copy it writes the settings to the real INI. It returns server connection parameters
 * that include the password. ConnInfo and WriteSettings share writeFields, so the connection used
 * now and the one read at the next start come from the same keys.
 */
#include "ServerMoveDialog.h"

#include "admin/DatabaseCopy.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/Startup.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

const QString kDatabase = QStringLiteral("Database");

}  // namespace

TServerMoveDialog::TServerMoveDialog(const QString& file, QWidget* parent)
    : QDialog(parent)
    , FFile(file)
{
    setObjectName(QStringLiteral("ServerMoveDialog"));
    setWindowTitle(QStringLiteral("迁移到服务器"));
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    // The file path is put into the note text, so the user sees which database will be copied.
    auto* note = new QLabel(QStringLiteral("把数据库文件 %1 的全部数据复制到 PostgreSQL 服务器上的一个空数据库，"
                                           "成功后本机改用服务器。数据库文件保持不变。").arg(file), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* form = new QFormLayout;
    auto field = [&](const QString& label, const QString& name, const QString& value) {
        auto* edit = new QLineEdit(value, this);
        edit->setObjectName(name);
        form->addRow(label, edit);
        return edit;
    };
    // Prefilled defaults. Each edit gets an object name so it can be found by name.
    FHost = field(QStringLiteral("服务器："), QStringLiteral("Edit_Host"), QStringLiteral("localhost"));
    FPort = field(QStringLiteral("端口："), QStringLiteral("Edit_Port"), QStringLiteral("5432"));
    FDatabase = field(QStringLiteral("数据库："), QStringLiteral("Edit_Database"), QStringLiteral("norvale"));
    FUser = field(QStringLiteral("用户："), QStringLiteral("Edit_User"), QStringLiteral("crm"));
    FPassword = field(QStringLiteral("密码（不保存）："), QStringLiteral("Edit_Password"), QString());
    // The password is masked and only read through Password(); writeFields never stores it.
    FPassword->setEchoMode(QLineEdit::Password);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    auto* start = buttons->addButton(QStringLiteral("开始迁移"), QDialogButtonBox::AcceptRole);
    start->setObjectName(QStringLiteral("Button_Start"));
    start->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString TServerMoveDialog::ConnInfo() const
{
    // The settings go through a scratch INI, so that the conninfo is made exactly as the
    // next start makes it from Norvale.INI.
    QTemporaryDir scratch;
    TIniFile ini(scratch.filePath(QStringLiteral("Norvale.INI")));
    writeFields(ini);
    return TStartup::ServerConnInfo(ini);
}

bool TServerMoveDialog::writeFields(TIniFile& ini) const
{
    // The && chain stops at the first failed write and reports it as false.
    return ini.WriteString(kDatabase, QStringLiteral("Mode"), QStringLiteral("server"))
           && ini.WriteString(kDatabase, QStringLiteral("Host"), FHost->text().trimmed())
           && ini.WriteString(kDatabase, QStringLiteral("Port"), FPort->text().trimmed())
           && ini.WriteString(kDatabase, QStringLiteral("Database"), FDatabase->text().trimmed())
           && ini.WriteString(kDatabase, QStringLiteral("User"), FUser->text().trimmed());
}

QString TServerMoveDialog::Password() const
{
    return FPassword->text();
}

bool TServerMoveDialog::WriteSettings(QString* error) const
{
    // Unlike ConnInfo, this writes to the real settings file, and only after a successful copy.
    TIniFile ini(Paths::IniFile());
    const bool ok = writeFields(ini);
    if (!ok)
        *error = QStringLiteral("无法写入设置文件 %1。").arg(Paths::IniFile());
    return ok;
}

bool TServerMoveDialog::copy(QString* error)
{
    // A fresh connection name keeps this copy from clashing with connections already open.
    const QString name = UniqueConnectionName(QStringLiteral("server-move"));
    bool ok = false;
    {
        QString openError;
        const QSqlDatabase source = OpenConnection(TConnectionParams::SQLite(FFile), name, &openError);
        if (!source.isOpen()) {
            *error = openError;
        } else {
            QProgressDialog progress(QStringLiteral("正在复制数据..."), QString(), 0, 100, this);
            progress.setWindowTitle(QStringLiteral("迁移到服务器"));
            progress.setWindowModality(Qt::WindowModal);
            progress.setMinimumDuration(0);
            progress.setValue(0);
            TDatabaseCopy copy;
            copy.Progress = [&](const QString& table, int percent) {
                if (!table.isEmpty())
                    progress.setLabelText(QStringLiteral("正在复制 %1 ...").arg(table));
                // Capped at 99 so the progress dialog does not reset or close at its maximum while
                // checking still goes on.
                progress.setValue(qBound(0, percent, 99));
                // Processes events so the window repaints and the progress label updates during
                // the long copy.
                QApplication::processEvents();
            };
            copy.Checking = [&](const QString& table) {
                progress.setLabelText(QStringLiteral("正在核对 %1 ...").arg(table));
                QApplication::processEvents();
            };
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // The password is added only to the live connection string, never to the settings.
            ok = copy.Copy(source, TConnectionParams::Postgres(TStartup::WithPassword(ConnInfo(), Password())), error);
            QApplication::restoreOverrideCursor();
            progress.close();
            // A table that differs after the copy turns success into failure. The test on `ok`
            // keeps the first reported error and does not overwrite an error from Copy.
            for (const TTableCheck& check : std::as_const(copy.Checks)) {
                if (ok && !check.Equal()) {
                    ok = false;
                    *error = QStringLiteral("复制后表 %1 与数据库文件不一致。").arg(check.Table);
                }
            }
        }
    }
    // Runs on every path, including a failed open.
    RemoveConnection(name);
    return ok;
}

bool TServerMoveDialog::Move(const QString& file, QWidget* parent, TConnectionParams* server)
{
    TServerMoveDialog dialog(file, parent);
    // A failed copy reopens the dialog with the user's entries kept; only Cancel ends the loop
    // with false.
    while (dialog.exec() == QDialog::Accepted) {
        QString error;
        if (!dialog.copy(&error)) {
            Messages::ShowError(QStringLiteral("迁移到服务器没有成功，数据库文件保持不变。"), error);
            continue;
        }
        if (!dialog.WriteSettings(&error)) {
            Messages::ShowError(QStringLiteral("数据已复制到服务器，但设置没有保存。"), error);
            // The server already holds the data here, but with no saved settings the move counts
            // as failed and is not retried.
            return false;
        }
        *server = TConnectionParams::Postgres(TStartup::WithPassword(dialog.ConnInfo(), dialog.Password()));
        return true;
    }
    return false;
}
