/*
 * Renders the entry forms of four record tables to PNG through FormPreview::Run, for each engine
 * row TestDb supplies, and checks the exit codes Run gives when the login, table name, output path
 * or database is wrong. initTestCase sets the output directory FDir once, and every picture goes
 * there. database() decides per engine between a given SQLite file and a freshly installed
 * database seeded with demo data. FormPreview::CheckUser is also called directly on a stored
 * password that has been cleared.
 */
#include <QtTest>

#include "TestDb.h"
#include "admin/DemoGenerator.h"
#include "core/QData.h"
#include "dictionary/FormLayout.h"
#include "dictionary/FormPreview.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>

// Renders the forms of the record tables to PNG files. With NORVALE_PREVIEW_DIR the
// pictures are kept there for a person to look at; NORVALE_PREVIEW_DB names an
// SQLite database to render instead of a new one with demo data (user manager,
// password secret).
class TestFormPreviewGui : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void renders_data();
    void renders();
    void refuses_data();
    void refuses();
    void emptyStoredPassword_data();
    void emptyStoredPassword();

private:
    TConnectionParams database(const QString& engine);
    QString FDir;
};

void TestFormPreviewGui::initTestCase()
{
    TestDb::IsolateHome();
    // When this family is installed it becomes the 10-point application font, so the CJK captions
    // in the pictures are drawn in it; otherwise the default font stays.
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (families.contains(QStringLiteral("WenQuanYi Micro Hei"))) {
        QFont f(QStringLiteral("WenQuanYi Micro Hei"));
        f.setPointSize(10);
        QApplication::setFont(f);
    }
    // Without the variable, pictures go to the test temp directory; mkpath also succeeds when the
    // directory already exists.
    FDir = qEnvironmentVariable("NORVALE_PREVIEW_DIR");
    if (FDir.isEmpty())
        FDir = TestDb::TempDir();
    QDir().mkpath(FDir);
}

TConnectionParams TestFormPreviewGui::database(const QString& engine)
{
    const QString given = qEnvironmentVariable("NORVALE_PREVIEW_DB");
    // The given file is used only on the SQLite row; every other engine gets a freshly installed
    // database.
    if (!given.isEmpty() && engine == QLatin1String("sqlite"))
        return TConnectionParams::SQLite(given);
    const TConnectionParams params = TestDb::InstalledDatabase(engine);
    QSqlDatabase db = TestDb::Connect(params);
    TDemoGenerator demo(db, params.FileMode);
    TDemoOptions options;
    options.Customers = 3;
    // A failed generation only warns, so renders still runs and its own checks report what cannot
    // be drawn.
    if (!demo.Generate(options))
        qWarning() << demo.LastError();
    return params;
}

void TestFormPreviewGui::renders_data()
{
    TestDb::AddEngineRows();
}

void TestFormPreviewGui::renders()
{
    const QString engine = TestDb::CurrentEngine();
    const TConnectionParams params = database(engine);
    for (const QString& table : {QStringLiteral("cm"), QStringLiteral("gm"), QStringLiteral("follow"),
                                QStringLiteral("t_familymember")}) {
        const QString file = FDir + QStringLiteral("/form_%1_%2.png").arg(table, engine);
        // The old picture is removed first so that a file left from an earlier run cannot pass the
        // checks when Run writes nothing.
        QFile::remove(file);
        QCOMPARE(FormPreview::Run(params, QStringLiteral("manager"), QStringLiteral("secret"), table, file), 0);
        const QImage image(file);
        QVERIFY2(!image.isNull(), qPrintable(file));
        // The picture is exactly as wide as the layout panel.
        QCOMPARE(image.width(), FormLayout::PanelWidth);
        QVERIFY(image.height() > 60);
    }
}

void TestFormPreviewGui::refuses_data()
{
    TestDb::AddEngineRows();
}

void TestFormPreviewGui::refuses()
{
    const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
    const QString file = FDir + QStringLiteral("/refused.png");
    const QString manager = QStringLiteral("manager");
    const QString secret = QStringLiteral("secret");
    // A wrong password, an empty password and an unknown user all give LoginFailed.
    QCOMPARE(FormPreview::Run(params, manager, QStringLiteral("wrong"), QStringLiteral("cm"), file),
             int(FormPreview::LoginFailed));
    QCOMPARE(FormPreview::Run(params, manager, QString(), QStringLiteral("cm"), file), int(FormPreview::LoginFailed));
    QCOMPARE(FormPreview::Run(params, QStringLiteral("nobody"), secret, QStringLiteral("cm"), file),
             int(FormPreview::LoginFailed));
    QCOMPARE(FormPreview::Run(params, manager, secret, QStringLiteral("no_such_table"), file), int(FormPreview::NoTable));
    // A name that carries SQL text gives NoTable, the same as an unknown table.
    QCOMPARE(FormPreview::Run(params, manager, secret, QStringLiteral("cm; delete from cm"), file),
             int(FormPreview::NoTable));
    QCOMPARE(FormPreview::Run(params, manager, secret, QString(), file), int(FormPreview::BadArguments));
    QCOMPARE(FormPreview::Run(params, manager, secret, QStringLiteral("cm"), QStringLiteral("/no/such/dir/x.png")),
             int(FormPreview::WriteFailed));
    // None of the refused runs above wrote the picture file.
    QVERIFY(!QFile::exists(file));
    // A database file in a directory that does not exist gives NoDatabase.
    QCOMPARE(FormPreview::Run(TConnectionParams::SQLite(QStringLiteral("/no/such/dir/x.db")), manager, secret,
                              QStringLiteral("cm"), file),
             int(FormPreview::NoDatabase));
}

void TestFormPreviewGui::emptyStoredPassword_data()
{
    TestDb::AddEngineRows();
}

void TestFormPreviewGui::emptyStoredPassword()
{
    const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
    TQData d;
    QVERIFY(d.Connect(params));
    // With the stored password emptied, an empty password is accepted, and any other one is
    // refused with the login-failure message.
    QVERIFY(d.Exec(QStringLiteral("update emp_info set emp_pwd='' where emp_code='manager'")));
    QString message;
    QVERIFY(FormPreview::CheckUser(d, QStringLiteral("manager"), QString(), &message));
    QVERIFY(!FormPreview::CheckUser(d, QStringLiteral("manager"), QStringLiteral("x"), &message));
    QCOMPARE(message, QStringLiteral("用户名或密码错误，请重试。"));
    // A person who has left cannot.
    QVERIFY(d.Exec(QStringLiteral("update emp_info set emp_dimission_date='2024-01-01' where emp_code='manager'")));
    QVERIFY(!FormPreview::CheckUser(d, QStringLiteral("manager"), QString(), &message));
}

QTEST_MAIN(TestFormPreviewGui)
#include "tst_formpreview_gui.moc"
