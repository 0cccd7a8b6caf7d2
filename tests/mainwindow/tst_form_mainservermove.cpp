#include "TestDb.h"
#include "TestSession.h"
#include "core/Messages.h"
#include "mainwindow/Form_Main.h"

#include <QAction>
#include <QTest>

// "迁移到服务器…" in the File menu: offered to an administrator working on the file, not
// on a server database (it is already there).
class TestFormMainServerMove : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void shownOnTheFileOnly_data() { TestDb::AddEngineRows(); }
    void shownOnTheFileOnly()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        TForm_Main w(&s.Data);
        QAction* move = w.Action(QStringLiteral("Menu_MoveToServer"));
        if (TestDb::CurrentEngine() == QLatin1String("sqlite")) {
            QVERIFY(move);
            QCOMPARE(move->text(), QStringLiteral("迁移到服务器…"));
            QVERIFY(move->isVisible());
        } else {
            QVERIFY(!move || !move->isVisible());
        }
    }
};

QTEST_MAIN(TestFormMainServerMove)
#include "tst_form_mainservermove.moc"
