/*
 * Tests the dialog shown when the database cannot be opened. It covers the SQLite file mode (open
 * or create a file, with or without demo data, never over an existing file) and the server mode
 * (retry with a password, telling failures apart, switching a server workstation to a file,
 * setting up an empty server database). The file, password and answer prompts are replaced through
 * the dialog's AskOpenFile, AskNewFile and AskAdminPassword callables, the scripted file dialog or
 * Messages::SetNextAnswer. Buttons are pressed by object name through click(), and the outcome is
 * read from result() and Result().
 */
#include "FileDialogDriver.h"
#include "SqliteLocks.h"
#include "TestDb.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/PasswordHash.h"
#include "core/QData.h"
#include "core/SchemaInstaller.h"
#include "mainwindow/DatabaseChooserDialog.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

class TestDatabaseChooserDialog : public QObject {
    Q_OBJECT

    static QString uniquePath(const QString& suffix)
    {
        // A fresh UUID name in the temporary folder with the given suffix, so tests never share a
        // file.
        return TestDb::TempDir() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128) + suffix;
    }

    static void click(TDatabaseChooserDialog& dialog, const char* name)
    {
        // A missing button fails the test through QVERIFY2, which returns from this helper.
        auto* button = dialog.findChild<QPushButton*>(QLatin1String(name));
        QVERIFY2(button, name);
        QTest::mouseClick(button, Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestDb::IsolateHome();
        // The password environment variable is cleared, so only setUpServerDatabase sets it, and
        // only for its own call.
        qunsetenv("NORVALE_PASSWORD");
        qputenv("XDG_CONFIG_HOME", TestDb::TempDir().toUtf8());
    }

    // Both file dialogs of the chooser start in the folder of the database in use (the
    // new one proposing a name there) and leave SQLite's locks on it alone.
    void fileDialogsKeepLocks_data()
    {
        QTest::addColumn<bool>("newFile");
        QTest::newRow("open") << false;
        QTest::newRow("new") << true;
    }

    void fileDialogsKeepLocks()
    {
        QFETCH(bool, newFile);
        TQData data;
        const QString opened = SqliteLocks::Open(data);
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        const QString file = data.adocMain().databaseName();
        const QString folder = QFileInfo(file).absolutePath();
        // The dialog is built for the very database whose locks are held.
        TDatabaseChooserDialog dialog(TConnectionParams::SQLite(file), QStringLiteral("测试"));
        FileDialogDriver::TSeen seen;
        // An empty answer makes the scripted dialog cancel, so the chosen path must be empty.
        FileDialogDriver::Answer(folder, {QStringLiteral("shop.db"), QStringLiteral("shop.db-wal"),
                                          QStringLiteral("shop.db-shm")},
                                 QString(), &seen);
        const QString chosen = newFile ? dialog.AskNewFile() : dialog.AskOpenFile();
        QVERIFY(chosen.isEmpty());
        QVERIFY(seen.Shown);
        // The folder the dialog opened in must be the database's folder; canonical paths make the
        // comparison ignore links.
        QCOMPARE(QFileInfo(seen.Folder).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
        QVERIFY(seen.Listed);
        const QString kept = SqliteLocks::Check(data, newFile ? QStringLiteral("new") : QStringLiteral("open"));
        QVERIFY2(kept.isEmpty(), qPrintable(kept));
    }


    void fileModeSaysWhy()
    {
        // A missing SQLite file: the second argument is the error text, and it shows up unchanged
        // in the detail area.
        TDatabaseChooserDialog dialog(TConnectionParams::SQLite(QStringLiteral("/nowhere/crm.db")),
                                      QStringLiteral("数据库文件不存在：/nowhere/crm.db"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Label_Headline"))->text(), QStringLiteral("无法打开数据库"));
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("Label_Message"))->text().contains(QStringLiteral("/nowhere/crm.db")));
        QCOMPARE(dialog.findChild<QPlainTextEdit*>(QStringLiteral("Text_Detail"))->toPlainText(),
                 QStringLiteral("数据库文件不存在：/nowhere/crm.db"));
        // File mode has no password field and no retry button; serverRetry shows those in server
        // mode.
        QVERIFY(!dialog.findChild<QLineEdit*>(QStringLiteral("Edit_Password")));
        QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("Button_Retry")));
        for (const char* name : {"Button_Open", "Button_NewEmpty", "Button_NewDemo", "Button_Quit"})
            QVERIFY2(dialog.findChild<QPushButton*>(QLatin1String(name)), name);
    }

    void openFile()
    {
        TDatabaseChooserDialog dialog(TConnectionParams::SQLite(QString()), QStringLiteral("x"));
        int asked = 0;
        // The first call returns an empty path, as a cancelled file dialog would; the second
        // returns a file.
        dialog.AskOpenFile = [&] { return ++asked == 1 ? QString() : QStringLiteral("/data/other.db"); };
        click(dialog, "Button_Open");
        // A cancelled open leaves the dialog running with result Rejected.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));  // cancelled: the dialog stays
        click(dialog, "Button_Open");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.Result().FileMode);
        QCOMPARE(dialog.Result().File, QStringLiteral("/data/other.db"));
    }

    void createDatabase_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::newRow("empty") << false;
        QTest::newRow("with demo data") << true;
    }
    void createDatabase()
    {
        QFETCH(bool, demo);
        Messages::TTestScope messages;
        const QString path = uniquePath(QString());
        TDatabaseChooserDialog dialog(TConnectionParams::SQLite(QString()), QStringLiteral("x"));
        // The number of demo customers to create, so the count check below expects 25 with demo
        // data.
        dialog.DemoCustomers = 25;
        // The path has no suffix, so the result must come back with .db appended.
        dialog.AskNewFile = [&] { return path; };
        // Supplies the administrator password without a prompt; returning true means the user
        // confirmed it.
        dialog.AskAdminPassword = [](QString* password) {
            *password = QStringLiteral("s3cret");
            return true;
        };
        click(dialog, demo ? "Button_NewDemo" : "Button_NewEmpty");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // On failure, the detail of the first message is printed.
        QVERIFY2(Messages::Shown().isEmpty(), Messages::Shown().isEmpty() ? "" : qPrintable(Messages::Shown().first().Detail));
        QCOMPARE(dialog.Result().File, path + QStringLiteral(".db"));

        TQData data;
        QVERIFY(data.Connect(dialog.Result()));
        // The new file is installed at the latest schema version.
        QCOMPARE(TSchemaInstaller::InstalledVersion(data.adocMain()), TSchemaInstaller::LatestVersion());
        QCOMPARE(data.OpenScalar(QStringLiteral("select count(*) from cm")).toInt(), demo ? 25 : 0);
        const QString stored = data.OpenScalar(QStringLiteral("select emp_pwd from emp_info where emp_code = 'manager'")).toString();
        // The manager's stored password must be a hash that verifies against the password supplied
        // above.
        QVERIFY(PasswordHash::Verify(QStringLiteral("s3cret"), stored));
    }

    // An existing file is never overwritten by a new database.
    void createRefusesExistingFile()
    {
        Messages::TTestScope messages;
        // This path already ends in .db, so the name is used as is and the file exists before the
        // dialog runs.
        const QString path = uniquePath(QStringLiteral(".db"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("precious");
        }
        TDatabaseChooserDialog dialog(TConnectionParams::SQLite(QString()), QStringLiteral("x"));
        bool askedPassword = false;
        dialog.AskNewFile = [&] { return path; };
        // The assignment records the call and returns true.
        dialog.AskAdminPassword = [&](QString*) { return askedPassword = true; };
        click(dialog, "Button_NewEmpty");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The existing file is refused before the password is asked for.
        QVERIFY(!askedPassword);
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().first().Kind, Messages::TKind::Warning);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("precious"));
    }

    void serverRetry_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("connInfo");
        QTest::newRow("no password") << "" << "host=db dbname=crm";
        // An empty password leaves the connection string as it was; a password is appended quoted,
        // so its space survives: password='pa ss'.
        QTest::newRow("password for this run") << "pa ss" << "host=db dbname=crm password='pa ss'";
    }
    void serverRetry()
    {
        QFETCH(QString, password);
        QFETCH(QString, connInfo);
        TDatabaseChooserDialog dialog(TConnectionParams::Postgres(QStringLiteral("host=db dbname=crm")),
                                      QStringLiteral("无法连接 PostgreSQL 服务器（PostgreSQL host=db dbname=crm）："
                                                     "fe_sendauth: no password supplied"));
        // The driver's text says no password was supplied, so the headline is the wrong-password
        // one.
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Label_Headline"))->text(), QStringLiteral("密码不对，服务器拒绝登录"));
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("Edit_Password")), password);
        click(dialog, "Button_Retry");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.Result().FileMode);
        QCOMPARE(dialog.Result().ConnInfo, connInfo);
    }

    void quit()
    {
        TDatabaseChooserDialog dialog(TConnectionParams::SQLite(QString()), QStringLiteral("x"));
        dialog.show();
        click(dialog, "Button_Quit");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }

    // Each failure has its own headline; the driver's words are in the detail area.
    void serverFailuresToldApart_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("headline");
        // The driver text decides the headline: a refused connection means the server is
        // unreachable, "does not exist" means the database is missing, and a failed password
        // authentication means a wrong password.
        QTest::newRow("unreachable") << "connection to server at \"db\" (10.1.1.1), port 5432 failed: Connection refused"
                                     << "无法连接数据库服务器";
        QTest::newRow("database missing") << "FATAL:  database \"crmm\" does not exist" << "服务器上没有这个数据库";
        QTest::newRow("wrong password") << "FATAL:  password authentication failed for user \"clerk\""
                                        << "密码不对，服务器拒绝登录";
    }
    void serverFailuresToldApart()
    {
        QFETCH(QString, driver);
        QFETCH(QString, headline);
        const TConnectionParams params = TConnectionParams::Postgres(QStringLiteral("host=db dbname=crmm user=clerk"));
        // The message is built like the connection error: the description of the parameters, then
        // the driver's words.
        TDatabaseChooserDialog dialog(params, QStringLiteral("无法连接 PostgreSQL 服务器（%1）：%2").arg(params.Describe(), driver));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Label_Headline"))->text(), headline);
        QCOMPARE(dialog.findChild<QPlainTextEdit*>(QStringLiteral("Text_Detail"))->toPlainText(), driver);
        // The message line names the database from the connection string.
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("Label_Message"))->text().contains(QStringLiteral("dbname=crmm")));
    }

    // A file on a server workstation: the user is told that the workstation changes to
    // file mode for good; "否" keeps the dialog open.
    void fileOnServerWorkstationAsks()
    {
        Messages::TTestScope messages;
        TDatabaseChooserDialog dialog(TConnectionParams::Postgres(QStringLiteral("host=db dbname=crm")), QStringLiteral("x"));
        // Every open returns the same file, so the two clicks differ only in the answer given to
        // the question.
        dialog.AskOpenFile = [] { return QStringLiteral("/data/other.db"); };
        Messages::SetNextAnswer(Messages::TAnswer::No);
        click(dialog, "Button_Open");
        // Answering No leaves the dialog open with result Rejected.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().first().Text, TDatabaseChooserDialog::FileModeQuestion(QStringLiteral("/data/other.db")));
        // The question names the settings file where the change to file mode is kept.
        QVERIFY(Messages::Shown().first().Text.contains(Paths::IniFile()));
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        click(dialog, "Button_Open");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Result().File, QStringLiteral("/data/other.db"));
    }

    // An empty server database is set up only after a "是", with the password asked for.
    void setUpServerDatabase_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void setUpServerDatabase()
    {
        // Skipped unless a PostgreSQL engine is configured for the tests.
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("no PostgreSQL server for the tests");
        QFETCH(bool, yes);
        Messages::TTestScope messages;
        const TConnectionParams params = TestDb::FreshDatabase(QStringLiteral("postgres"));
        // The manager password comes from this environment variable and is cleared right after the
        // call; the hash check below shows that it was used.
        qputenv("NORVALE_PASSWORD", "s3cret");
        Messages::SetNextAnswer(yes ? Messages::TAnswer::Yes : Messages::TAnswer::No);
        // The error text starts non-empty, so the check below shows that the call clears it
        // whether the answer is yes or no.
        QString error = QStringLiteral("x");
        QCOMPARE(TDatabaseChooserDialog::SetUpServerDatabase(params, false, &error), yes);
        qunsetenv("NORVALE_PASSWORD");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The question asked must be the one SetUpQuestion builds for the same arguments.
        QCOMPARE(Messages::Shown().first().Text, TDatabaseChooserDialog::SetUpQuestion(params, false));
        TQData data;
        QVERIFY(data.Connect(params));
        // Answering No installs nothing, so the installed version reads 0.
        QCOMPARE(TSchemaInstaller::InstalledVersion(data.adocMain()), yes ? TSchemaInstaller::LatestVersion() : 0);
        if (yes) {
            const QString stored =
                data.OpenScalar(QStringLiteral("select emp_pwd from emp_info where emp_code = 'manager'")).toString();
            QVERIFY(PasswordHash::Verify(QStringLiteral("s3cret"), stored));
        }
    }
};

QTEST_MAIN(TestDatabaseChooserDialog)
#include "tst_databasechooserdialog.moc"
