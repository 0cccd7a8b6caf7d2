#include "DatabaseChooserDialog.h"

#include "admin/DatabaseSetup.h"
#include "mainwindow/ServerMoveDialog.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/Startup.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString kDatabaseFilter = QStringLiteral("星岚数据库 (*.db *.dat);;所有文件 (*)");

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
    FMessage = new QLabel(this);
    FMessage->setObjectName(QStringLiteral("Label_Message"));
    FMessage->setWordWrap(true);
    FMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QString text = params.FileMode ? QStringLiteral("无法打开数据库：") : QStringLiteral("无法连接数据库服务器：");
    text += QStringLiteral("\n") + error.trimmed() + QStringLiteral("\n\n");
    text += params.FileMode
        ? QStringLiteral("请选择一个星岚数据库文件，或者新建一个数据库。")
        : QStringLiteral("请检查服务器和网络后重试（密码可写在 ~/.pgpass 或环境变量 PGPASSWORD 中，"
                         "也可在下面输入，只在本次运行中使用），或者改用一个数据库文件。");
    FMessage->setText(text);
    top->addWidget(FMessage, 1);
    layout->addLayout(top);

    if (!params.FileMode) {
        auto* form = new QFormLayout;
        FPassword = new QLineEdit(this);
        FPassword->setObjectName(QStringLiteral("Edit_Password"));
        FPassword->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("密码（仅本次使用）："), FPassword);
        layout->addLayout(form);
    }

    auto* buttons = new QDialogButtonBox(this);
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

    AskOpenFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("请选择数据库文件..."), startFolder(FParams),
                                            kDatabaseFilter);
    };
    AskNewFile = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("新建数据库"),
                                            startFolder(FParams) + QStringLiteral("/norvale.db"),
                                            QStringLiteral("星岚数据库 (*.db);;所有文件 (*)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    AskAdminPassword = [this](QString* password) { return AskNewAdminPassword(this, password); };
}

bool TDatabaseChooserDialog::Choose(TConnectionParams* params, const QString& error, QWidget* parent)
{
    TDatabaseChooserDialog dialog(*params, error, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *params = dialog.Result();
    return true;
}

void TDatabaseChooserDialog::openFile()
{
    const QString file = AskOpenFile ? AskOpenFile() : QString();
    if (file.isEmpty())
        return;
    FResult = TConnectionParams::SQLite(QFileInfo(file).absoluteFilePath());
    accept();
}

// The file of file mode (or one the user picks) goes to the server.
void TDatabaseChooserDialog::moveToServer()
{
    QString file = FParams.FileMode && LooksLikeSQLiteFile(FParams.File) ? FParams.File : QString();
    if (file.isEmpty() && AskOpenFile)
        file = AskOpenFile();
    if (file.isEmpty())
        return;
    TConnectionParams server;
    if (!TServerMoveDialog::Move(QFileInfo(file).absoluteFilePath(), this, &server))
        return;
    FResult = server;
    accept();
}

void TDatabaseChooserDialog::retryServer()
{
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
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".db");
    file = QFileInfo(file).absoluteFilePath();
    if (QFileInfo::exists(file)) {
        Messages::ShowWarning(QStringLiteral("文件已经存在：%1\n新建数据库请使用一个新的文件名。").arg(file));
        return;
    }
    QString password;
    if (!AskAdminPassword || !AskAdminPassword(&password))
        return;

    QProgressDialog progress(QStringLiteral("正在建立数据库..."), QString(), 0, 100, this);
    progress.setWindowTitle(QStringLiteral("新建数据库"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const TConnectionParams params = TConnectionParams::SQLite(file);
    const bool ok = DatabaseSetup::Create(
        params, password, withDemoData ? DemoCustomers : 0,
        [&](const QString& step, int percent) {
            progress.setLabelText(step + QStringLiteral("..."));
            progress.setValue(qBound(0, percent, 99));
            QApplication::processEvents();
        },
        &error);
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
