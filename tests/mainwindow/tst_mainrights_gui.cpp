/*
 * GUI tests of the main window under a clerk's rights, run once for each database engine row. Each
 * test fills a fresh session with a group "店长" holding chosen rights and a user "boss", logs in,
 * and builds TForm_Main over the session's data. Menu entries open modal dialogs, so helpers poll
 * with a timer for the active modal widget and act on it from inside the dialog's own event loop.
 * contents() snapshots every table so that a test can prove that nothing was written.
 */
#include "TestDb.h"
#include "TestSession.h"

#include "admin/Form_InfoEdit.h"
#include "admin/Form_TitleGroup.h"
#include "admin/SystemParamsDialog.h"
#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "mainwindow/Form_Main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

// "权限组设置" in the main window: offered only with SYS.OTHER.ADM; after the window
// closes the user's own rights are read again and the menus follow. Every entry of the
// menus "文件(&F)" and "设置(&S)" writes nothing for a clerk who may only query.
class TestMainRights : public QObject {
    Q_OBJECT

    // What a clerk who may only query finds behind an entry of "文件" or "设置".
    enum class TOffer {
        NotOffered,  // hidden or disabled
        Refused,     // the settings editor opens; adding and deleting give the rights message
        Local,       // the window of this workstation's own settings
        Exit,        // leaves the program
    };

    // Every row of every table: what a write would change.
    static QStringList contents(TestDb::TSession& s)
    {
        QStringList out;
        QStringList tables = s.Upkeep->Tables();
        // Sorting the table names keeps the list order independent of the engine, since QCOMPARE
        // of two lists is order-sensitive.
        tables.sort(Qt::CaseInsensitive);
        for (const QString& table : std::as_const(tables)) {
            TDataSet ds(s.Data.adocMain());
            ds.SetSQL(QStringLiteral("select * from ") + table);
            // A table that fails to open is skipped, so it takes no part in the before/after
            // comparison.
            if (!ds.Open())
                continue;
            QStringList rows;
            for (int r = 0; r < ds.RecordCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < ds.FieldCount(); ++c)
                    cells << TDataSet::FormatValue(ds.Value(r, c));
                rows << cells.join(QLatin1Char('|'));
            }
            // Rows are sorted because a select without order by has no fixed order; rows "2|b" and
            // "1|a" always become "1|a;2|b".
            rows.sort();
            // Each element reads "table:row;row", with the cells of a row joined by '|'.
            out << table + QLatin1Char(':') + rows.join(QLatin1Char(';'));
        }
        return out;
    }

    // Runs `work` on the next modal dialog of type Dialog once it is shown; *seen tells.
    template <class Dialog>
    static void onNextDialog(bool* seen, const std::function<void(Dialog*)>& work)
    {
        // The timer polls every 20 ms because the trigger that opens the dialog blocks in the
        // dialog's event loop, and the timer's ticks run inside that loop.
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, seen, work] {
            if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
                // Stopping before `work` runs keeps a later tick from running `work` a second time
                // while it is still busy with the same dialog.
                timer->stop();
                timer->deleteLater();
                *seen = true;
                work(dialog);
            }
        });
        timer->start();
    }

    // A user "boss" (password "pw", region 0.001) of a group "店长" holding `rights`.
    static bool openAsBoss(TestDb::TSession& s, const QStringList& rights)
    {
        // Any failed step returns false, and the caller then prints s.Error.
        if (!s.Connect(TestDb::CurrentEngine())
            || !s.Exec(QStringLiteral("insert into titlegroup_info (titlegroup_name) values ('店长')")))
            return false;
        // Each right finds the group's code by its name, so the generated code never needs to be
        // known.
        for (const QString& r : rights)
            if (!s.Exec(QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) select titlegroup_code, "
                                       "'%1' from titlegroup_info where titlegroup_name='店长'")
                            .arg(r)))
                return false;
        // Because of the short-circuiting &&, the login is tried only after the user row was
        // inserted.
        return s.Exec(QStringLiteral("insert into emp_info (emp_code, emp_pwd, emp_deptcode, emp_titlegroupcode, pid1, pid2, "
                                     "pid3, pid4) select 'boss', 'pw', '0.001', titlegroup_code, '000', '999', '000', '999' "
                                     "from titlegroup_info where titlegroup_name='店长'"))
            && s.LogIn(QStringLiteral("boss"), QStringLiteral("pw"));
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // Each _data slot adds one row per engine, so each test runs once for each engine.
    void queryOnlyClerkWritesNothing_data() { TestDb::AddEngineRows(); }
    void queryOnlyClerkWritesNothing()
    {
        // Every entry found in the two menus must be a key here, because an unknown name fails the
        // test and a new entry cannot slip through unchecked.
        const QHash<QString, TOffer> expected{
            // 文件(&F)
            {"Menu_InputOrderExport", TOffer::NotOffered},
            {"Menu_InputOrderEdit", TOffer::NotOffered},
            {"Menu_Import", TOffer::NotOffered},
            {"Menu_Export", TOffer::NotOffered},
            {"Menu_Execute", TOffer::NotOffered},
            {"Menu_Backup", TOffer::NotOffered},
            {"Menu_MoveToServer", TOffer::NotOffered},
            {"Menu_Exit", TOffer::Exit},
            // 设置(&S)
            {"Menu_Recount", TOffer::NotOffered},
            {"Menu_CheckBooks", TOffer::NotOffered},
            {"Menu_Price", TOffer::NotOffered},
            {"Menu_FieldDefine", TOffer::NotOffered},
            {"Menu_SystemParams", TOffer::Local},
            {"Menu_Member", TOffer::NotOffered},
            {"Menu_ItemSet", TOffer::NotOffered},
            {"Menu_AwardSet", TOffer::Refused},
            {"Menu_ScoreStyle", TOffer::Refused},
            {"Menu_EmpInfo", TOffer::NotOffered},
            {"Menu_Ward", TOffer::Refused},
            {"Menu_Subject", TOffer::Refused},
            {"Menu_TitleGroup", TOffer::NotOffered},
        };
        Messages::TTestScope scope;
        TestDb::TSession s;
        // The only right granted is SYS.QUE.CM.
        QVERIFY2(openAsBoss(s, {"SYS.QUE.CM"}), qPrintable(s.Error));
        // The seeded rows give the editors a record, so Delete can be enabled and its refusal
        // checked.
        for (const char* sql : {"insert into awardset (awardname, awardscore) values ('雨伞', 100)",
                                "insert into scorestyle (stylename, stylescore) values ('双倍', 2)",
                                "insert into ward (address, post) values ('北京路', '1:1-99=100000@1')",
                                "insert into subject (fitemcode, fitemname) values ('K1', '插花')",
                                "insert into itemset (item_id, item_name, item_price) values (101, '绿茶', 20)"})
            QVERIFY2(s.Exec(QString::fromUtf8(sql)), qPrintable(s.Error));
        const QStringList before = contents(s);
        // A non-empty snapshot keeps the later comparisons from passing trivially.
        QVERIFY(!before.isEmpty());

        auto w = std::make_unique<TForm_Main>(&s.Data);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QList<QAction*> entries;
        for (QAction* menuAction : w->menuBar()->actions())
            if (QMenu* menu = menuAction->menu();
                menu && (menu->title() == QStringLiteral("文件(&F)") || menu->title() == QStringLiteral("设置(&S)")))
                for (QAction* a : menu->actions())
                    if (!a->isSeparator())
                        entries << a;
        // The lower bound fails the test if the menu titles stop matching, which would otherwise
        // leave the loop with nothing to check.
        QVERIFY(entries.size() >= 12);
        QAction* exit = nullptr;
        for (QAction* a : std::as_const(entries)) {
            const QString name = a->objectName();
            QVERIFY2(expected.contains(name), qPrintable(name + QStringLiteral(": an entry the test does not know")));
            // The message list is cleared for each entry, so Shown() holds only what this entry
            // produced.
            Messages::ClearShown();
            switch (expected.value(name)) {
            case TOffer::NotOffered:
                // An entry counts as not offered if it is either hidden or disabled.
                QVERIFY2(!a->isVisible() || !a->isEnabled(), qPrintable(name));
                break;
            case TOffer::Refused: {
                QVERIFY2(a->isVisible() && a->isEnabled(), qPrintable(name));
                bool seen = false;
                QStringList shown;
                onNextDialog<TForm_InfoEdit>(&seen, [&shown](TForm_InfoEdit* form) {
                    form->findChild<QPushButton*>(QStringLiteral("Button_Add"))->click();
                    auto* remove = form->findChild<QPushButton*>(QStringLiteral("Button_Delete"));
                    if (remove && remove->isEnabled()) {
                        // The Yes answer confirms the delete question, so the refusal is reached
                        // past the confirmation.
                        Messages::SetNextAnswer(Messages::TAnswer::Yes);
                        remove->click();
                    }
                    for (const Messages::TMessage& m : Messages::Shown())
                        shown << m.Text;
                    // Rejecting the form ends its modal loop and lets a->trigger() return.
                    form->reject();
                });
                a->trigger();
                QVERIFY2(seen, qPrintable(name));
                // The count of two means one refusal for Add and one for Delete.
                QVERIFY2(shown.count(QStringLiteral("您没有权限修改此类数据。")) == 2,
                         qPrintable(name + QLatin1Char(' ') + shown.join(QLatin1Char('/'))));
                break;
            }
            case TOffer::Local: {
                QVERIFY2(a->isVisible() && a->isEnabled(), qPrintable(name));
                bool seen = false;
                int pages = 0;
                onNextDialog<TForm_SystemParams>(&seen, [&pages](TForm_SystemParams* form) {
                    pages = form->findChild<QTabWidget*>(QStringLiteral("PageControl"))->count();
                    form->accept();
                });
                a->trigger();
                QVERIFY2(seen, qPrintable(name));
                // Only a single page may be offered to this clerk.
                QCOMPARE(pages, 1);
                break;
            }
            case TOffer::Exit:
                // Exit is kept for last because it closes the window that the other entries need.
                exit = a;
                break;
            }
            // The database must be unchanged after every single entry, not just at the end.
            QCOMPARE(contents(s), before);
        }
        QVERIFY(exit);
        // The next message question is answered Yes so that the exit goes through.
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        exit->trigger();
        // QTRY_VERIFY keeps processing events until the window is hidden or the timeout passes.
        QTRY_VERIFY(!w->isVisible());
        w.reset();
        // Destroying the window must not write anything either.
        QCOMPARE(contents(s), before);
    }

    void hiddenWithoutRight_data() { TestDb::AddEngineRows(); }
    void hiddenWithoutRight()
    {
        TestDb::TSession s;
        // SYS.OTHER.SETAREA without SYS.OTHER.ADM must still leave the entry hidden.
        QVERIFY2(openAsBoss(s, {"SYS.QUE.CM", "SYS.OTHER.SETAREA"}), qPrintable(s.Error));
        TForm_Main w(&s.Data);
        QAction* action = w.Action(QStringLiteral("Menu_TitleGroup"));
        QVERIFY(action);
        QVERIFY(!action->isVisible());
    }

    // The user takes the administration right from his own group: once the window
    // is closed, the entry is gone.
    void rightsReadAgain_data() { TestDb::AddEngineRows(); }
    void rightsReadAgain()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(openAsBoss(s, {"SYS.QUE.CM", "SYS.OTHER.ADM"}), qPrintable(s.Error));
        TForm_Main w(&s.Data);
        QAction* action = w.Action(QStringLiteral("Menu_TitleGroup"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("权限组设置"));
        QVERIFY(action->isVisible());

        // `done` is set only after every check has passed; a failing QVERIFY returns from the
        // lambda alone, so `done` stays false and the test fails below.
        bool done = false;
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, &done] {
            auto* form = qobject_cast<TForm_TitleGroup*>(QApplication::activeModalWidget());
            if (!form)
                return;
            timer->stop();
            timer->deleteLater();
            // Locate makes "店长" the current group, so that the checkboxes show its rights.
            TDataSet* groups = form->Service()->Groups();
            QVERIFY(groups->Locate(QStringLiteral("titlegroup_name"), QStringLiteral("店长")));
            auto* adm = form->findChild<QCheckBox*>(QStringLiteral("SYS_OTHER_ADM"));
            QVERIFY(adm && adm->isChecked() && adm->isEnabled());
            // The form is then rejected, yet one right less must be stored afterwards, so the test
            // expects the uncheck itself to be saved.
            adm->setChecked(false);
            form->reject();
            done = true;
        });
        timer->start();
        action->trigger();
        QVERIFY(done);
        // After trigger() returns, the session's rights must have been read again and the entry
        // hidden.
        QVERIFY(!s.Data.HasOtherRight(TOtherRight::SystemManagement));
        QVERIFY(!action->isVisible());
        // Two rights were granted and SYS.OTHER.ADM was removed, which leaves 1.
        QCOMPARE(s.Scalar("select count(*) from titlegroup_rights r join titlegroup_info g on "
                          "g.titlegroup_code=r.titlegroup_code where g.titlegroup_name='店长'")
                     .toInt(),
                 1);
    }
};

// QTEST_MAIN creates the QApplication that the widgets and modal dialogs need.
QTEST_MAIN(TestMainRights)
#include "tst_mainrights_gui.moc"
