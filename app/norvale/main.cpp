/*
 * Starts the desktop program. With --preview-form it draws a form to an image and shows no window
 * at all. Otherwise it shows a splash and creates a demo database on a first file-mode start. It
 * then connects through TStartup, or leaves the connection to the login when each user has a
 * database role, logs in and shows the main window. Each exit after the splash clears the splash's
 * progress handler, and the end-of-run backup follows each exit except a failed connection and the
 * timed run.
 */
#include "admin/DatabaseSetup.h"
#include "core/ApplicationGui.h"
#include "core/DataSet.h"
#include "core/Form_Login.h"
#include "core/IniFile.h"
#include "core/Login.h"
#include "core/Messages.h"
#include "core/MessagesGui.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/Splash.h"
#include "core/Startup.h"
#include "dictionary/FormPreview.h"
#include "mainwindow/BackupDialog.h"
#include "mainwindow/DatabaseChooserDialog.h"
#include "mainwindow/Form_Main.h"
#include "mainwindow/Form_Splash.h"
#include "mainwindow/RecordEditorInstaller.h"
#include "query/Form_DayHint.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

#include <memory>

namespace {

// The number of demo customers generated into the first database.
constexpr qint64 kFirstStartDemoCustomers = 2000;

// The first start of a file-mode installation: the default database with demo data.
// A failure is shown; the database chooser follows when the start cannot connect.
void createFirstDatabase(TForm_Splash& splash)
{
    QString password;
    // The splash is hidden while the password dialog is open and shown again whatever the answer;
    // a cancelled dialog creates nothing.
    splash.hide();
    const bool asked = TDatabaseChooserDialog::AskNewAdminPassword(nullptr, &password);
    splash.show();
    if (!asked)
        return;
    const TConnectionParams params = TConnectionParams::SQLite(Paths::DefaultDatabase());
    // The folder of the default database file is made first, so the file can be created in it.
    Paths::EnsureDir(QFileInfo(params.File).absolutePath());
    QString error;
    const bool created = DatabaseSetup::Create(
        params, password, kFirstStartDemoCustomers,
        [](const QString& step, int percent) {
            // Creation fills the lower half of the splash bar: percent 0 maps to 1, 60 to 30 and
            // 100 to 49, not 50, leaving higher values for the later steps.
            Splash::SplashProgress(QStringLiteral("正在建立数据库（") + step + QStringLiteral("）"), qBound(1, percent / 2, 49));
        },
        &error);
    if (!created)
        Messages::ShowError(QStringLiteral("无法建立数据库。"), error);
}

// The end of the run, with a progress window while the database is backed up.
void endOfRun(TStartup& startup)
{
    TBackupProgress progress;
    // The backup reports into this window through the callback, which is cleared again before the
    // window goes out of scope.
    startup.BackupProgress = progress.Progress();
    startup.EndOfRun();
    startup.BackupProgress = {};
}

}  // namespace

// --time-first-rows: logs in without the dialog, prints how long the program took from its
// start to the first rows of the list on screen, and ends without the end-of-run backup.
bool timedLogin(TQData& data, const QString& user, const QString& password,
                decltype(TLoginService::ConnectAs) connectAs)
{
    TLoginService service(&data);
    // ConnectAs is empty unless each user has a database role; with it set, the login itself opens
    // the connection.
    service.ConnectAs = std::move(connectAs);
    QString message;
    if (service.Login(user, password, &message))
        return true;
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    return false;
}

void reportFirstRows(const TForm_Main& mainWindow, const QElapsedTimer& clock)
{
    // A null list prints 0 rows.
    const TDataSet* list = mainWindow.List();
    std::printf("first rows: %lld ms, %d rows\n", static_cast<long long>(clock.elapsed()),
                list ? list->RecordCount() : 0);
    std::fflush(stdout);
}

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    TNorvaleApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvale"));
    QApplication::setApplicationDisplayName(QStringLiteral("星岚"));
    TNorvaleApplication::UseChineseFont();
    TNorvaleApplication::UseChineseTranslations();
    MessagesGui::Install();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("星岚客户关系管理系统"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("db"), QStringLiteral("SQLite 数据库文件（只用于本次运行）"), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("pg"), QStringLiteral("PostgreSQL 连接串，如 \"host=服务器 dbname=norvale user=crm\""),
                      QStringLiteral("CONNINFO")});
    parser.addOption({QStringLiteral("user"), QStringLiteral("登录名（与 --preview-form 一起使用）"), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("password"), QStringLiteral("密码；也可用环境变量 NORVALE_PASSWORD"), QStringLiteral("PW")});
    parser.addOption({QStringLiteral("preview-form"),
                      QStringLiteral("不显示窗口，把表的录入界面（填入一条记录）画到 PNG 文件：--preview-form 表 文件.png"),
                      QStringLiteral("TABLE")});
    parser.addOption({QStringLiteral("time-first-rows"),
                      QStringLiteral("测量：以 --user 登录（不显示登录窗口），打印从启动到列表显示第一页的毫秒数，然后退出")});
    parser.addPositionalArgument(QStringLiteral("FILE.png"), QStringLiteral("--preview-form 的输出文件"));
    parser.process(app);
    const QString cliFile = parser.value(QStringLiteral("db"));
    const QString cliConnInfo = parser.value(QStringLiteral("pg"));

    // Form preview needs no splash. It connects from the settings and the --db/--pg options and
    // logs in as --user, or manager by default, with --password or NORVALE_PASSWORD. It then draws
    // the table named by --preview-form to the first positional argument, which is empty when none
    // is given, and its result is the exit code.
    if (parser.isSet(QStringLiteral("preview-form"))) {
        const QStringList files = parser.positionalArguments();
        const TIniFile settings(Paths::IniFile());
        const QString password = parser.isSet(QStringLiteral("password")) ? parser.value(QStringLiteral("password"))
                                                                          : qEnvironmentVariable("NORVALE_PASSWORD");
        const QString user = parser.isSet(QStringLiteral("user")) ? parser.value(QStringLiteral("user")) : QStringLiteral("manager");
        return FormPreview::Run(TStartup::ConnectionFromSettings(settings, cliFile, cliConnInfo), user, password,
                                parser.value(QStringLiteral("preview-form")), files.value(0));
    }

    TForm_Splash splash;
    splash.show();
    // The handler captures the splash by reference, so each later return from main clears it
    // first.
    Splash::SetHandler([&splash](const QString& text, int value) { splash.ShowProgress(text, value); });
    Splash::SplashProgress(QStringLiteral("正在初始化系统"), 0);

    const TIniFile ini(Paths::IniFile());
    // Only a start without --db and --pg can count as a first start.
    if (cliFile.isEmpty() && cliConnInfo.isEmpty() && TStartup::IsFirstStart(ini))
        createFirstDatabase(splash);

    TQData data;
    TQData::SetInstance(&data);
    TStartup startup(&data);
    // Write-back is turned off only when --db names the file for this run.
    startup.WriteBackDBFile = cliFile.isEmpty();
    // Each dialog hides the splash while it is open and shows it again afterwards, whatever the
    // answer; the same holds for SetUpServerDatabase below.
    startup.ChooseDatabase = [&splash](TConnectionParams* params, const QString& error) {
        splash.hide();
        const bool chosen = TDatabaseChooserDialog::Choose(params, error);
        splash.show();
        return chosen;
    };
    startup.KeepWaiting = [&splash] { return splash.KeepWaiting(); };
    startup.SetUpServerDatabase = [&splash](const TConnectionParams& params, bool incomplete, QString* error) {
        splash.hide();
        const bool done = TDatabaseChooserDialog::SetUpServerDatabase(params, incomplete, error);
        splash.show();
        return done;
    };
    const TConnectionParams params = TStartup::ConnectionFromSettings(ini, cliFile, cliConnInfo);
    // With a role per user nothing connects before the login: the name and password the
    // user types open his own connection.
    decltype(TLoginService::ConnectAs) connectAs;
    if (params.UserRoles) {
        startup.KeepWaiting = {};
        // The parameters are copied into the function, and startup is captured by reference
        // because it lives to the end of main. The wait cursor shows while the connection is made
        // and is restored whether or not it succeeds.
        connectAs = [&startup, params](const QString& login, const QString& password, bool* refused, QString* error) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const bool connected = startup.CreateAsUser(params, login, password, refused, error);
            QApplication::restoreOverrideCursor();
            return connected;
        };
    } else if (!startup.Create(params)) {
        // A start that cannot connect ends with code 0, and without the end-of-run backup.
        Splash::SetHandler({});
        return 0;
    }

    // Only a logged-in user goes on; the end of the run is the same either way.
    splash.hide();
    const bool timing = parser.isSet(QStringLiteral("time-first-rows"));
    // A timed run logs in with --user and with --password or NORVALE_PASSWORD, and skips the
    // dialog. Both ways use connectAs, which is empty unless users have roles.
    const bool loggedIn = timing ? timedLogin(data, parser.value(QStringLiteral("user")),
                                              parser.isSet(QStringLiteral("password"))
                                                  ? parser.value(QStringLiteral("password"))
                                                  : qEnvironmentVariable("NORVALE_PASSWORD"),
                                              connectAs)
                                 : TForm_Login::Execute(&data, nullptr, connectAs);
    if (!loggedIn) {
        Splash::SetHandler({});
        // A cancelled or failed login still runs the end-of-run backup.
        endOfRun(startup);
        return 0;
    }
    splash.show();

    // The splash bar moves from 70 to 99 over building the main window.
    Splash::SplashProgress(QStringLiteral("正在创建主窗口"), 70);
    // The window is owned here and reset explicitly before the database is backed up or
    // disconnected, while data and startup still exist.
    auto mainWindow = std::make_unique<TForm_Main>(&data);
    InstallRecordEditor(mainWindow.get(), &data);
    Splash::SplashProgress(QStringLiteral("正在进行最后的设置工作"), 99);
    mainWindow->show();
    // The splash is closed only once the main window is on screen.
    splash.close();
    Splash::SetHandler({});
    if (timing) {
        // The list is on screen once the events queued by showing the window are handled.
        QTimer::singleShot(0, mainWindow.get(), [&mainWindow, &clock] {
            // The elapsed time counts from the first line of main, so it includes the splash,
            // connection and login.
            reportFirstRows(*mainWindow, clock);
            QCoreApplication::exit(0);  // no close events: no question on leaving
        });
        const int code = QApplication::exec();
        // The main window goes before the connection is closed.
        mainWindow.reset();
        startup.Disconnect();
        return code;
    }
    // The day hint is offered only on a normal start, after the window is shown, and is given the
    // user's DayHint setting.
    TForm_DayHint::ShowAtStart(mainWindow.get(), data.Settings.DayHint);
    const int code = QApplication::exec();

    // The window is destroyed before the end-of-run backup, and the exit code is the event loop's.
    mainWindow.reset();
    endOfRun(startup);
    return code;
}
