/*
 * Tells the user why the database could not be opened and offers the ways out: retry the server
 * with a password for this run, open an existing database file, create a new empty or demo file
 * database, or move a file database to a server. Each button handler that succeeds fills FResult
 * and accepts the dialog, and Choose then copies FResult back to the caller; quitting rejects it
 * and leaves the caller's parameters as they were. The file and password questions go through the
 * AskOpenFile, AskNewFile and AskAdminPassword function members, which the constructor points at
 * the real dialogs, and a handler returns without accepting when a seam is unset or gives no
 * answer. The static helpers need no dialog instance: SetUpServerDatabase asks, takes the
 * administrator password and runs DatabaseSetup::Create under its own progress window.
 */
#include "DatabaseChooserDialog.h"

#include "admin/DatabaseSetup.h"
#include "controls/FileDialogs.h"
#include "mainwindow/ServerMoveDialog.h"
#include "core/ConnectionInfo.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/Startup.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Filter of the open-file question; the new-file question passes its own filter that offers only
// *.db.
const QString kDatabaseFilter = QStringLiteral("星岚数据库 (*.db *.dat);;所有文件 (*)");

// Folder that the file questions start in. In file mode, with File "/x/a.db" and "/x" present,
// this gives "/x"; in server mode, or when that folder is gone, it is the data folder, which
// Paths::EnsureDir is asked to create first.
QString startFolder(const TConnectionParams& params)
{
    if (params.FileMode && !params.File.isEmpty()) {
        const QFileInfo info(params.File);
        if (info.absoluteDir().exists())
            return info.absolutePath();
    }
    return Paths::EnsureDir(Paths::DataDir());
}

}  // namespace

TDatabaseChooserDialog::TDatabaseChooserDialog(const TConnectionParams& params, const QString& error, QWidget* parent)
    : QDialog(parent)
    , FParams(params)
{
    setObjectName(QStringLiteral("DatabaseChooserDialog"));
    setWindowTitle(QStringLiteral("选择数据库"));
    setMinimumWidth(520);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(40, 40));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    // Explain turns the raw error into the headline, the advice and the driver detail that the
    // labels and the detail box below show.
    const ConnectionInfo::TExplained explained = ConnectionInfo::Explain(params, error);
    auto* texts = new QVBoxLayout;
    auto* headline = new QLabel(explained.Headline, this);
    headline->setObjectName(QStringLiteral("Label_Headline"));
    QFont bold = headline->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    headline->setFont(bold);
    texts->addWidget(headline);
    FMessage = new QLabel(this);
    FMessage->setObjectName(QStringLiteral("Label_Message"));
    FMessage->setWordWrap(true);
    FMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The first line names the database in full, and the advice follows on the next line.
    FMessage->setText(QStringLiteral("数据库：") + ConnectionInfo::FullName(params) + QStringLiteral("\n") + explained.Advice);
    texts->addWidget(FMessage);
    top->addLayout(texts, 1);
    layout->addLayout(top);
    // The driver's own words, for whoever looks after the server.
    if (!explained.Detail.isEmpty()) {
        layout->addWidget(new QLabel(QStringLiteral("详细信息："), this));
        auto* detail = new QPlainTextEdit(explained.Detail, this);
        detail->setObjectName(QStringLiteral("Text_Detail"));
        detail->setReadOnly(true);
        // Caps the detail box at five text lines, so a long driver message scrolls instead of
        // stretching the dialog.
        detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 5);
        layout->addWidget(detail);
    }

    // Only server mode gets the password field; in file mode FPassword stays null, and retryServer
    // checks for that.
    if (!params.FileMode) {
        auto* form = new QFormLayout;
        FPassword = new QLineEdit(this);
        FPassword->setObjectName(QStringLiteral("Edit_Password"));
        FPassword->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("密码（仅本次使用）："), FPassword);
        layout->addLayout(form);
    }

    auto* buttons = new QDialogButtonBox(this);
    // In server mode Retry is the default button; file mode has no Retry, and the open button
    // becomes the default further down.
    if (!params.FileMode) {
        auto* retry = buttons->addButton(QStringLiteral("重试"), QDialogButtonBox::AcceptRole);
        retry->setObjectName(QStringLiteral("Button_Retry"));
        retry->setDefault(true);
        connect(retry, &QPushButton::clicked, this, &TDatabaseChooserDialog::retryServer);
    }
    auto* open = buttons->addButton(QStringLiteral("打开数据库文件..."), QDialogButtonBox::ActionRole);
    open->setObjectName(QStringLiteral("Button_Open"));
    auto* createEmpty = buttons->addButton(QStringLiteral("新建空数据库..."), QDialogButtonBox::ActionRole);
    createEmpty->setObjectName(QStringLiteral("Button_NewEmpty"));
    auto* createDemo = buttons->addButton(QStringLiteral("新建演示数据库..."), QDialogButtonBox::ActionRole);
    createDemo->setObjectName(QStringLiteral("Button_NewDemo"));
    // Offered in both modes: moveToServer takes the current file in file mode and asks for one
    // otherwise.
    auto* move = buttons->addButton(QStringLiteral("迁移到服务器…"), QDialogButtonBox::ActionRole);
    move->setObjectName(QStringLiteral("Button_MoveToServer"));
    connect(move, &QPushButton::clicked, this, &TDatabaseChooserDialog::moveToServer);
    auto* quit = buttons->addButton(QStringLiteral("退出"), QDialogButtonBox::RejectRole);
    quit->setObjectName(QStringLiteral("Button_Quit"));
    if (params.FileMode)
        open->setDefault(true);
    connect(open, &QPushButton::clicked, this, &TDatabaseChooserDialog::openFile);
    connect(createEmpty, &QPushButton::clicked, this, [this] { createDatabase(false); });
    connect(createDemo, &QPushButton::clicked, this, [this] { createDatabase(true); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The seams capture this and FParams, so they are only valid while the dialog lives; a caller
    // may replace them after construction and before exec.
    AskOpenFile = [this] {
        return FileDialogs::GetOpenFileName(this, QStringLiteral("请选择数据库文件..."), startFolder(FParams),
                                            kDatabaseFilter);
    };
    // DontConfirmOverwrite because createDatabase itself refuses any existing file, after adding
    // the suffix.
    AskNewFile = [this] {
        return FileDialogs::GetSaveFileName(this, QStringLiteral("新建数据库"),
                                            startFolder(FParams) + QStringLiteral("/norvale.db"),
                                            QStringLiteral("星岚数据库 (*.db);;所有文件 (*)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    AskAdminPassword = [this](QString* password) { return AskNewAdminPassword(this, password); };
}

// On acceptance *params is overwritten with whatever the chosen handler stored in FResult; on
// rejection it is left untouched and false is returned.
bool TDatabaseChooserDialog::Choose(TConnectionParams* params, const QString& error, QWidget* parent)
{
    TDatabaseChooserDialog dialog(*params, error, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *params = dialog.Result();
    return true;
}

// A workstation already in file mode switches files without a question; in server mode the user
// must answer Yes to FileModeQuestion.
bool TDatabaseChooserDialog::confirmFileMode(const QString& file)
{
    if (FParams.FileMode)
        return true;
    return Messages::Ask(FileModeQuestion(file), QStringLiteral("改为文件模式")) == Messages::TAnswer::Yes;
}

QString TDatabaseChooserDialog::FileModeQuestion(const QString& file)
{
    return QStringLiteral("本工作站现在设为使用服务器上的数据库。\n"
                          "使用数据库文件 %1 会把本工作站改为文件模式，并写入设置文件 %2"
                          "（[Database] Mode=file，DBFile=该文件）：以后每次启动都使用这个文件，"
                          "直到设置文件改回服务器模式。\n\n要把本工作站改为文件模式吗？")
        .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(Paths::IniFile()));
}

void TDatabaseChooserDialog::openFile()
{
    const QString file = AskOpenFile ? AskOpenFile() : QString();
    if (file.isEmpty() || !confirmFileMode(QFileInfo(file).absoluteFilePath()))
        return;
    // The absolute path is stored, the same one that was shown in the confirmation question.
    FResult = TConnectionParams::SQLite(QFileInfo(file).absoluteFilePath());
    accept();
}

// The file of file mode (or one the user picks) goes to the server.
void TDatabaseChooserDialog::moveToServer()
{
    // The current file is used only in file mode and when LooksLikeSQLiteFile accepts it;
    // otherwise the user picks a file, and an empty answer ends with no change.
    QString file = FParams.FileMode && LooksLikeSQLiteFile(FParams.File) ? FParams.File : QString();
    if (file.isEmpty() && AskOpenFile)
        file = AskOpenFile();
    if (file.isEmpty())
        return;
    TConnectionParams server;
    // Move fills server with the new connection; a false return leaves this dialog open for
    // another choice.
    if (!TServerMoveDialog::Move(QFileInfo(file).absoluteFilePath(), this, &server))
        return;
    FResult = server;
    accept();
}

void TDatabaseChooserDialog::retryServer()
{
    // Retry keeps the current parameters; a typed password is folded into ConnInfo by
    // TStartup::WithPassword, and an empty field leaves ConnInfo as it was.
    FResult = FParams;
    if (FPassword && !FPassword->text().isEmpty())
        FResult.ConnInfo = TStartup::WithPassword(FParams.ConnInfo, FPassword->text());
    accept();
}

void TDatabaseChooserDialog::createDatabase(bool withDemoData)
{
    QString file = AskNewFile ? AskNewFile() : QString();
    if (file.isEmpty())
        return;
    // A name without a suffix gets ".db": "/x/shop" becomes "/x/shop.db", while "/x/shop.sqlite"
    // stays as typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".db");
    file = QFileInfo(file).absoluteFilePath();
    // The existence check runs after the suffix is added, so "shop" is tested as "shop.db"; an
    // existing file is never reused for a new database.
    if (QFileInfo::exists(file)) {
        Messages::ShowWarning(QStringLiteral("文件已经存在：%1\n新建数据库请使用一个新的文件名。").arg(file));
        return;
    }
    if (!confirmFileMode(file))
        return;
    // The password is asked last, after the file and the file-mode question, so cancelling any of
    // them creates nothing.
    QString password;
    if (!AskAdminPassword || !AskAdminPassword(&password))
        return;

    // A null cancel text gives the progress dialog no cancel button, so the creation runs to its
    // end once it has started.
    QProgressDialog progress(QStringLiteral("正在建立数据库..."), QString(), 0, 100, this);
    progress.setWindowTitle(QStringLiteral("新建数据库"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const TConnectionParams params = TConnectionParams::SQLite(file);
    // A demo database gets DemoCustomers customers (2000 unless changed); an empty one gets zero.
    const bool ok = DatabaseSetup::Create(
        params, password, withDemoData ? DemoCustomers : 0,
        [&](const QString& step, int percent) {
            progress.setLabelText(step + QStringLiteral("..."));
            // Clamped at 99 so the progress dialog never reaches its maximum and closes itself
            // before Create returns; processEvents keeps the window painted during the work.
            progress.setValue(qBound(0, percent, 99));
            QApplication::processEvents();
        },
        &error);
    // The cursor is restored and the progress window closed before any error box, so the message
    // does not sit under a wait cursor.
    QApplication::restoreOverrideCursor();
    progress.close();
    if (!ok) {
        Messages::ShowError(QStringLiteral("无法建立数据库。"), error);
        return;
    }
    FResult = params;
    accept();
}

bool TDatabaseChooserDialog::AskNewAdminPassword(QWidget* parent, QString* password)
{
    // With NORVALE_PASSWORD set, its value is the password and no dialog is shown.
    if (qEnvironmentVariableIsSet("NORVALE_PASSWORD")) {
        *password = qEnvironmentVariable("NORVALE_PASSWORD");
        return true;
    }
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("AdminPasswordDialog"));
    dialog.setWindowTitle(QStringLiteral("新建数据库"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("请设置系统管理员 manager 的密码："), &dialog));
    auto* form = new QFormLayout;
    auto* first = new QLineEdit(&dialog);
    first->setEchoMode(QLineEdit::Password);
    auto* second = new QLineEdit(&dialog);
    second->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("密码："), first);
    form->addRow(QStringLiteral("确认密码："), second);
    layout->addLayout(form);
    auto* hint = new QLabel(&dialog);
    hint->setStyleSheet(QStringLiteral("color: #b00020;"));
    layout->addWidget(hint);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The accept button runs this check instead of QDialog::accept, so an empty or mismatched
    // password keeps the dialog open and shows the reason in red.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (first->text().isEmpty())
            hint->setText(QStringLiteral("密码不能为空。"));
        else if (first->text() != second->text())
            hint->setText(QStringLiteral("两次输入的密码不一致。"));
        else
            dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *password = first->text();
    return true;
}

// incomplete picks the text for an interrupted set-up; otherwise the text for an empty database
// that does not hold ours yet.
QString TDatabaseChooserDialog::SetUpQuestion(const TConnectionParams& params, bool incomplete)
{
    const QString database = ConnectionInfo::FullName(params);
    if (incomplete)
        return QStringLiteral("数据库 %1 上次没有建立完整（建立时被中断，还没有任何用户）。\n\n"
                              "要现在完成建立吗？接着请设置系统管理员 manager 的密码。")
            .arg(database);
    return QStringLiteral("数据库 %1 是空的，还不是星岚数据库。\n"
                          "如果数据库名写错了，请选“否”，然后改正设置文件中的数据库名。\n\n"
                          "要在这个数据库中建立星岚数据库吗？接着请设置系统管理员 manager 的密码。")
        .arg(database);
}

bool TDatabaseChooserDialog::SetUpServerDatabase(const TConnectionParams& params, bool incomplete, QString* error,
                                                 QWidget* parent)
{
    // Cleared first, so a No answer or a cancelled password returns false with an empty error,
    // which the caller can tell apart from a failure.
    error->clear();
    if (Messages::Ask(SetUpQuestion(params, incomplete), QStringLiteral("建立数据库")) != Messages::TAnswer::Yes)
        return false;
    QString password;
    if (!AskNewAdminPassword(parent, &password))
        return false;
    QProgressDialog progress(QStringLiteral("正在建立数据库..."), QString(), 0, 100, parent);
    progress.setWindowTitle(QStringLiteral("建立数据库"));
    // Application modal, since parent may be null.
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DatabaseSetup::TRequest request;
    request.AdminPassword = password;
    request.NewOnly = true;  // an unfinished set-up is finished; a database of ours stays as it is
    request.SchemaShare = 100;
    request.Progress = [&](const QString& step, int percent) {
        progress.setLabelText(step + QStringLiteral("..."));
        progress.setValue(qBound(0, percent, 99));
        QApplication::processEvents();
    };
    const DatabaseSetup::TOutcome outcome = DatabaseSetup::Create(params, request);
    QApplication::restoreOverrideCursor();
    progress.close();
    // On failure the caller gets the message with a prefix in error, and the user sees it in an
    // error box as well.
    if (!outcome.Ok) {
        *error = QStringLiteral("无法建立数据库：") + outcome.Message;
        Messages::ShowError(QStringLiteral("无法建立数据库。"), outcome.Message);
    }
    return outcome.Ok;
}
