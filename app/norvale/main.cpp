#include "admin/DatabaseSetup.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/Splash.h"
#include "mainwindow/Form_Main.h"
#include "mainwindow/Form_Splash.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QFontDatabase>
#include <QInputDialog>
#include <QMessageBox>

namespace {

constexpr qint64 kFirstStartDemoCustomers = 2000;

void useChineseFont()
{
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const QString& preferred : {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")})
        if (families.contains(preferred)) {
            QFont f(preferred);
            f.setPointSize(10);
            QApplication::setFont(f);
            return;
        }
}

// The administrator password of a new database: NORVALE_PASSWORD, or asked.
bool askAdminPassword(QString* password)
{
    if (qEnvironmentVariableIsSet("NORVALE_PASSWORD")) {
        *password = qEnvironmentVariable("NORVALE_PASSWORD");
        return true;
    }
    bool ok = false;
    *password = QInputDialog::getText(nullptr, QStringLiteral("新建数据库"),
                                      QStringLiteral("首次使用，将建立数据库并生成演示数据。\n请设置系统管理员 manager 的密码："),
                                      QLineEdit::Password, QString(), &ok);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvale"));
    QApplication::setApplicationDisplayName(QStringLiteral("星岚"));
    useChineseFont();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("星岚客户关系管理系统"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("db"), QStringLiteral("SQLite 数据库文件"), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("pg"), QStringLiteral("PostgreSQL 连接串"), QStringLiteral("CONNINFO")});
    parser.process(app);

    TForm_Splash splash;
    splash.show();
    Splash::SetHandler([&splash](const QString& text, int value) { splash.ShowProgress(text, value); });
    Splash::SplashProgress(QStringLiteral("正在初始化系统"), 0);

    TIniFile ini(Paths::IniFile());
    TConnectionParams params;
    if (parser.isSet(QStringLiteral("pg"))) {
        params = TConnectionParams::Postgres(parser.value(QStringLiteral("pg")));
    } else {
        QString file = parser.value(QStringLiteral("db"));
        if (file.isEmpty())
            file = ini.ReadString(QStringLiteral("Database"), QStringLiteral("DBFile"));
        if (file.isEmpty())
            file = Paths::DefaultDatabase();
        params = TConnectionParams::SQLite(QFileInfo(file).absoluteFilePath());
        if (!QFileInfo::exists(params.File)) {
            QString password;
            if (!askAdminPassword(&password))
                return 0;
            Paths::EnsureDir(QFileInfo(params.File).absolutePath());
            QString error;
            const bool created = DatabaseSetup::Create(
                params, password, kFirstStartDemoCustomers,
                [](const QString& step, int percent) { Splash::SplashProgress(step, qMax(1, percent / 2)); }, &error);
            if (!created) {
                QMessageBox::critical(nullptr, QStringLiteral("错误"), QStringLiteral("无法建立数据库：\n") + error);
                return 1;
            }
        }
    }

    TQData data;
    TQData::SetInstance(&data);
    Splash::SplashProgress(QStringLiteral("正在连接数据库"), 50);
    if (!data.Connect(params)) {
        QMessageBox::critical(nullptr, QStringLiteral("错误"), QStringLiteral("无法打开数据库：\n") + data.LastError());
        return 1;
    }
    if (params.FileMode)
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("DBFile"), params.File);
    data.LoadSettings();
    data.LoadMemberScoreSettings();
    Splash::SplashProgress(QStringLiteral("数据对象创建完成"), 65);

    Splash::SplashProgress(QStringLiteral("正在创建主窗口"), 70);
    TForm_Main mainWindow(&data);
    Splash::SplashProgress(QStringLiteral("正在进行最后的设置工作"), 99);
    mainWindow.show();
    splash.close();
    Splash::SetHandler({});
    return QApplication::exec();
}
