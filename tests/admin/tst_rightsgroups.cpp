/*
 * Tests the permission-group editor TRightsGroups. The pure helpers (box names, the
 * administrator-name check and the box layout built from a catalogue) are called directly. The
 * other tests run once per database engine: openAs opens a session, a TRightsGroups is built on
 * its data, and Open is called before AddGroup, SaveRights, MoveTo or DeleteGroup. The tables are
 * then checked with SQL. Where a test declares Messages::TTestScope, it records what the editor
 * shows and answers its questions through SetNextAnswer. The helpers keep no state of their own
 * and work only on the session passed in.
 */
#include "TestDb.h"
#include "TestSession.h"

#include "admin/RightsGroups.h"
#include "core/DataSet.h"
#include "core/Login.h"
#include "core/Messages.h"

#include <QtTest>

// Permission groups: the rights boxes from the catalogue, saving a group's row and
// rights together, the administrator group's protections, and who may open it.
class TestRightsGroups : public QObject {
    Q_OBJECT

    // A session of `user` (password "pw", region `region`) in a new group holding
    // `rights`; the manager when `user` is empty.
    static bool openAs(TestDb::TSession& s, const QString& user = QString(), const QStringList& rights = {},
                       const QString& region = QStringLiteral("0.001"))
    {
        // A failed connection returns false, so the caller's QVERIFY2 prints s.Error.
        if (!s.Connect(TestDb::CurrentEngine()))
            return false;
        // The group row is inserted without a code, and the code is read back as the largest one,
        // so this relies on the new row getting the highest titlegroup_code.
        if (!user.isEmpty()) {
            if (!s.Exec(QStringLiteral("insert into titlegroup_info (titlegroup_name) values ('测试组')")))
                return false;
            // The code is read as a string so it can be spliced into the SQL text below.
            const QString group = s.Scalar(QStringLiteral("select max(titlegroup_code) from titlegroup_info")).toString();
            // Each right becomes one titlegroup_rights row. An empty list leaves the group with no
            // rights, and a list without SYS.OTHER.ADM gives a user who may not open the editor,
            // as whoMayChange uses.
            for (const QString& r : rights)
                if (!s.Exec(QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) values (%1, '%2')")
                                .arg(group, r)))
                    return false;
            // The user's login and name are both `user`, and the password is stored as the plain
            // text "pw". pid1 to pid4 get the full ranges 000–999 and 000–999.
            if (!s.Exec(QStringLiteral("insert into emp_info (emp_code, emp_name, emp_pwd, emp_deptcode, "
                                       "emp_titlegroupcode, pid1, pid2, pid3, pid4) values ('%1', '%1', 'pw', '%2', %3, "
                                       "'000', '999', '000', '999')")
                            .arg(user, region, group)))
                return false;
            // The login result is the helper's result. A failed login leaves the inserted group
            // and user in the database.
            return s.LogIn(user, QStringLiteral("pw"));
        }
        return s.LogIn();
    }

    // PairRows gives each row as "a|b". Selecting rights_code twice and keeping the first section
    // yields the bare code, sorted by the query, so callers compare against alphabetical lists.
    static QStringList rightsOf(TestDb::TSession& s, const QString& groupName)
    {
        QStringList out;
        for (const QString& row : TestDb::PairRows(s.Data.Params(),
                                                   QStringLiteral("select r.rights_code, r.rights_code from titlegroup_rights r "
                                                                  "join titlegroup_info g on g.titlegroup_code=r.titlegroup_code "
                                                                  "where g.titlegroup_name='")
                                                       + groupName + QStringLiteral("' order by r.rights_code")))
            out << row.section(QLatin1Char('|'), 0, 0);
        return out;
    }

    // Keeps only the codes that have a visible box, which is what the form's check boxes can
    // report. A right with no box, or a hidden one, is dropped the way a save from the form would
    // drop it.
    static QStringList visibleRights(const TRightsGroups& g, const QStringList& codes)
    {
        QStringList out;
        for (const QString& c : codes)
            if (const TRightsBox* box = g.Layout().Box(c); box && box->Visible)
                out << c;
        return out;
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // The last row shows that only the first two underscores become dots going back:
    // SYS_ADD_MY_TABLE gives SYS.ADD.MY_TABLE.
    void boxNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("boxCode");
        QTest::newRow("other") << "SYS.OTHER.ADM" << "SYS_OTHER_ADM" << "SYS.OTHER.ADM";
        QTest::newRow("lower case") << "sys.que.cm" << "SYS_QUE_CM" << "SYS.QUE.CM";
        QTest::newRow("top") << "SYS" << "SYS" << "SYS";
        QTest::newRow("underscore later") << "SYS.ADD.MY_TABLE" << "SYS_ADD_MY_TABLE" << "SYS.ADD.MY_TABLE";
    }
    void boxNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, boxName);
        QFETCH(QString, boxCode);
        QCOMPARE(TRightsGroups::BoxNameOf(code), boxName);
        QCOMPARE(TRightsGroups::BoxCodeOf(boxName), boxCode);
    }

    // The match ignores letter case and surrounding spaces but is on the whole name, so "admin"
    // and "管理员组" fail.
    void administratorNames()
    {
        for (const char* name : {"管理员", "Administrator", "ADMINISTRATOR", " 管理员 "})
            QVERIFY2(TRightsGroups::IsAdministratorGroupName(QString::fromUtf8(name)), name);
        for (const char* name : {"收银员", "admin", "管理员组"})
            QVERIFY2(!TRightsGroups::IsAdministratorGroupName(QString::fromUtf8(name)), name);
    }

    // Orders 10, 11, 12, 20, 21: two frames side by side with two and one entries; a
    // right of a table that is not a record table is left out under its table
    // parent and hidden elsewhere.
    void layout()
    {
        // Each catalogue row gives code, parent code, caption and order.
        const QList<TRightsCatalogueRow> rows = {
            {"SYS", "", "系统管理员", 0},
            {"SYS.ADD", "SYS", "新增记录", 10},
            {"SYS.ADD.CM", "SYS.ADD", "客户资料", 11},
            {"SYS.ADD.NOSUCH", "SYS.ADD", "不存在", 12},
            {"SYS.ADD.FAMILYMEMBER", "SYS.ADD", "家庭成员", 12},
            {"SYS.OTHER", "SYS", "其他", 20},
            {"SYS.QUE.NOSUCH", "SYS.OTHER", "不存在", 21},
            {"SYS.OTHER.ADM", "SYS.OTHER", "系统管理", 21},
        };
        // The record tables are given in lower case, yet SYS.ADD.CM and SYS.ADD.FAMILYMEMBER both
        // get boxes. The right is matched to t_familymember even though its code has no t_ prefix.
        const TRightsLayout l = TRightsGroups::BuildLayout(rows, {"cm", "t_familymember"});
        // Eight rows give seven boxes. SYS.ADD.NOSUCH sits under its table parent SYS.ADD and is
        // left out. SYS.QUE.NOSUCH sits under SYS.OTHER, so it keeps a box but is hidden.
        QVERIFY(!l.Box("SYS.ADD.NOSUCH"));
        QCOMPARE(l.Boxes.size(), 7);
        // Positions as traced here: the root is at (8,8), each frame's parent at y 28, and its
        // children indented 8 further in rows 20 apart (48, then 68).
        QCOMPARE(l.Box("SYS")->Geometry.topLeft(), QPoint(8, 8));
        QCOMPARE(l.Box("SYS.ADD")->Geometry.topLeft(), QPoint(16, 28));
        QCOMPARE(l.Box("SYS.ADD.CM")->Geometry.topLeft(), QPoint(24, 48));
        QCOMPARE(l.Box("SYS.ADD.FAMILYMEMBER")->Geometry.topLeft(), QPoint(24, 68));
        // The second frame starts at x 158, which is 8 + 140 + 10, and its parent is indented 8 to
        // 166.
        QCOMPARE(l.Box("SYS.OTHER")->Geometry.topLeft(), QPoint(166, 28));
        QCOMPARE(l.Box("SYS.OTHER.ADM")->Geometry.topLeft(), QPoint(174, 48));
        QVERIFY(!l.Box("SYS.QUE.NOSUCH")->Visible);
        // The expected width is built from the four characters of the caption "客户资料".
        QCOMPARE(l.Box("SYS.ADD.CM")->Geometry.width(), 4 * 2 * 6 + 24);
        // Both frames are 60 high, three 20-pixel rows: the parent and up to two children.
        QCOMPARE(l.Frames, (QList<QRect>{QRect(8, 28, 140, 60), QRect(158, 28, 140, 60)}));
        QCOMPARE(l.AreaHeight, 2 * 40 + 80);
    }

    // The installed catalogue: a box per right of the record tables; the manager's
    // group is the administrator group and holds the administration right.
    void treeLoads_data() { TestDb::AddEngineRows(); }
    // A fresh database holds only the manager's group. Because it is the administrator group, its
    // name and code are read-only.
    void treeLoads()
    {
        TestDb::TSession s;
        QVERIFY2(openAs(s), qPrintable(s.Error));
        TRightsGroups g(&s.Data);
        QVERIFY(g.Open());
        QCOMPARE(g.WindowCaption(), QStringLiteral("权限组编辑"));
        for (const char* code : {"SYS", "SYS.ADD.CM", "SYS.QUE.GM", "SYS.OTHER.ADM", "SYS.ANALYZE.QUE"}) {
            const TRightsBox* box = g.Layout().Box(QLatin1String(code));
            QVERIFY2(box && box->Visible, code);
        }
        QCOMPARE(g.Layout().Box("SYS.OTHER.ADM")->Name, QStringLiteral("系统管理"));
        // Eight frames are expected from the installed catalogue.
        QCOMPARE(g.Layout().Frames.size(), 8);
        QCOMPARE(g.Groups()->RecordCount(), 1);
        QVERIFY(g.CurrentIsAdministrator());
        QVERIFY(g.CurrentRights().contains(QStringLiteral("SYS.OTHER.ADM")));
        QVERIFY(g.Groups()->IsReadOnly(QStringLiteral("titlegroup_name")));
        QVERIFY(g.Groups()->IsReadOnly(QStringLiteral("titlegroup_code")));
    }

    // A new group is written with its rights; renamed, its rights changed; moving to
    // another group saves first; deleting takes its rights and its staff along.
    void createRenameDelete_data() { TestDb::AddEngineRows(); }
    // Runs as the manager, so the new group takes the manager's region 0.001, as checked below.
    void createRenameDelete()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(openAs(s), qPrintable(s.Error));
        TRightsGroups g(&s.Data);
        QVERIFY(g.Open());
        const QStringList adminRights = g.CurrentRights();
        // AddGroup takes the boxes of the group being left. They are passed as the form would show
        // them.
        QVERIFY(g.AddGroup(visibleRights(g, adminRights)));
        QVERIFY(g.CurrentRights().isEmpty());
        // On a new row the name is editable; only the administrator row locks it.
        QVERIFY(g.Groups()->SetValue(QStringLiteral("titlegroup_name"), QStringLiteral("收银员")));
        // SaveRights writes the group row and its rights together.
        QVERIFY(g.SaveRights({"SYS.QUE.CM", "SYS.ADD.GM"}));
        QCOMPARE(rightsOf(s, QStringLiteral("收银员")), (QStringList{"SYS.ADD.GM", "SYS.QUE.CM"}));
        QCOMPARE(s.Scalar("select titlegroup_deptcode from titlegroup_info where titlegroup_name='收银员'").toString(),
                 QStringLiteral("0.001"));
        QVERIFY(!g.Groups()->IsReadOnly(QStringLiteral("titlegroup_name")));

        // The rename updates the same row (no row keeps the old name), and the rights are replaced
        // by the new set, not added to.
        QVERIFY(g.Groups()->Edit());
        QVERIFY(g.Groups()->SetValue(QStringLiteral("titlegroup_name"), QStringLiteral("收银")));
        QVERIFY(g.SaveRights({"SYS.QUE.CM"}));
        QCOMPARE(rightsOf(s, QStringLiteral("收银")), QStringList{"SYS.QUE.CM"});
        QCOMPARE(s.Scalar("select count(*) from titlegroup_info where titlegroup_name='收银员'").toInt(), 0);

        // Moving away saves the boxes of the group being left.
        QVERIFY(g.MoveTo(0, {"SYS.QUE.CM", "SYS.OTHER.SMS"}));
        QCOMPARE(rightsOf(s, QStringLiteral("收银")), (QStringList{"SYS.OTHER.SMS", "SYS.QUE.CM"}));
        QVERIFY(g.CurrentIsAdministrator());
        // Moves back to the new group, passing the administrator group's rights unchanged.
        QVERIFY(g.MoveTo(1, g.CurrentRights()));

        // clerk1 is put in the group so the deletion's removal of its staff can be checked.
        QVERIFY(s.Exec("insert into emp_info (emp_code, emp_titlegroupcode) select 'clerk1', titlegroup_code "
                       "from titlegroup_info where titlegroup_name='收银'"));
        // The code is read before deleting because the current row changes after the delete.
        const QString code = g.Groups()->AsString(QStringLiteral("titlegroup_code"));
        // Answering No to the confirmation makes DeleteGroup return false and leaves the group in
        // place.
        Messages::SetNextAnswer(Messages::TAnswer::No);
        QVERIFY(!g.DeleteGroup());
        QCOMPARE(s.Scalar("select count(*) from titlegroup_info where titlegroup_name='收银'").toInt(), 1);
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        QVERIFY(g.DeleteGroup());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("系统将同时删除属于该组的用户，是否继续？"));
        QCOMPARE(s.Scalar("select count(*) from titlegroup_info where titlegroup_name='收银'").toInt(), 0);
        QCOMPARE(s.Scalar("select count(*) from emp_info where emp_code='clerk1'").toInt(), 0);
        QCOMPARE(s.Scalar("select count(*) from titlegroup_rights where titlegroup_code=" + code).toInt(), 0);
        // Only the administrator group remains in the editor's rows.
        QCOMPARE(g.Groups()->RecordCount(), 1);
    }

    // The administrator group keeps its name and its administration right and stays;
    // so does a group holding the manager. Each refusal is said.
    void adminProtections_data() { TestDb::AddEngineRows(); }
    // Each refusal is checked through the last shown message, and the stored rights are checked to
    // be unchanged.
    void adminProtections()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(openAs(s), qPrintable(s.Error));
        TRightsGroups g(&s.Data);
        QVERIFY(g.Open());
        const QStringList before = rightsOf(s, QStringLiteral("管理员"));

        QVERIFY(!g.DeleteGroup());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("不允许删除系统管理员组。"));

        QStringList withoutAdm = visibleRights(g, g.CurrentRights());
        withoutAdm.removeAll(QStringLiteral("SYS.OTHER.ADM"));
        QVERIFY(!g.SaveRights(withoutAdm));
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("不允许取消系统管理员组的系统管理权限。"));
        QCOMPARE(rightsOf(s, QStringLiteral("管理员")), before);

        QVERIFY(g.Groups()->Edit());
        // SetValue is refused on the locked name. StoreValue puts the name in anyway, and
        // SaveRights must still refuse it.
        QVERIFY(!g.Groups()->SetValue(QStringLiteral("titlegroup_name"), QStringLiteral("老板")));
        QVERIFY(g.Groups()->StoreValue(QStringLiteral("titlegroup_name"), QStringLiteral("老板")));
        QVERIFY(!g.SaveRights(g.CurrentRights()));
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("不允许修改系统管理员组的名称。"));
        // Cancel drops the stored name, so the later AddGroup starts from a clean row.
        g.Groups()->Cancel();
        QCOMPARE(s.Scalar("select count(*) from titlegroup_info where titlegroup_name='管理员'").toInt(), 1);

        // A group that holds the manager is not deleted with him.
        QVERIFY(g.AddGroup(g.CurrentRights()));
        QVERIFY(g.Groups()->SetValue(QStringLiteral("titlegroup_name"), QStringLiteral("店长")));
        QVERIFY(g.SaveRights({"SYS.OTHER.ADM", "SYS.QUE.CM"}));
        // The manager is moved into 店长, so the refusal below comes from his membership, not from
        // an administrator name.
        QVERIFY(s.Exec("update emp_info set emp_titlegroupcode=(select titlegroup_code from titlegroup_info "
                       "where titlegroup_name='店长') where emp_code='manager'"));
        QVERIFY(!g.DeleteGroup());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("该组包含系统管理员或当前用户，不允许删除。"));
        QCOMPARE(s.Scalar("select count(*) from emp_info where emp_code='manager'").toInt(), 1);
    }

    // Users without SYS.OTHER.ADM cannot open the groups; with it but outside region
    // 0.001 they see them and change nothing.
    void whoMayChange_data() { TestDb::AddEngineRows(); }
    // Each session is in its own block, so the first is closed before the second opens.
    void whoMayChange()
    {
        Messages::TTestScope scope;
        {
            TestDb::TSession s;
            QVERIFY2(openAs(s, QStringLiteral("clerk"), {"SYS.QUE.CM", "SYS.OTHER.SETAREA"}), qPrintable(s.Error));
            TRightsGroups g(&s.Data);
            // Without SYS.OTHER.ADM, Open fails, shows the refusal, and leaves the rows inactive.
            QVERIFY(!g.Open());
            QCOMPARE(Messages::Shown().last().Text, QStringLiteral("您没有维护权限组的权限。"));
            QVERIFY(!g.Groups()->Active());
        }
        {
            TestDb::TSession s;
            // This user holds SYS.OTHER.ADM but belongs to region 0.001.001, not 0.001. Open
            // succeeds, but every change is refused.
            QVERIFY2(openAs(s, QStringLiteral("branch"), {"SYS.QUE.CM", "SYS.OTHER.ADM"}, QStringLiteral("0.001.001")),
                     qPrintable(s.Error));
            TRightsGroups g(&s.Data);
            QVERIFY(g.Open());
            QVERIFY(!g.MayChange());
            QVERIFY(!g.SaveRights({"SYS.QUE.CM"}));
            QVERIFY(!g.AddGroup({}));
            QVERIFY(!g.DeleteGroup());
            QCOMPARE(Messages::Shown().last().Text, QStringLiteral("您没有修改权限组的权限。"));
            // Two groups: the administrator group and the one openAs made for this user.
            QCOMPARE(s.Scalar("select count(*) from titlegroup_info").toInt(), 2);
        }
    }

    // A failing rights row takes the group row's change back with it; the typed name
    // stays in the edit and the error is shown.
    void saveIsAtomic_data() { TestDb::AddEngineRows(); }
    void saveIsAtomic()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(openAs(s), qPrintable(s.Error));
        // PostgreSQL needs a trigger function plus a separate trigger. The other engines take one
        // trigger with a WHEN clause. Either way, inserting the right 'BAD' fails.
        const bool pg = TestDb::CurrentEngine() == QLatin1String("postgres");
        QVERIFY2(s.Exec(pg ? QStringLiteral("create function no_bad() returns trigger language plpgsql as $$ begin "
                                            "if new.rights_code = 'BAD' then raise exception 'bad right'; end if; "
                                            "return new; end $$")
                           : QStringLiteral("create trigger no_bad before insert on titlegroup_rights when "
                                            "new.rights_code = 'BAD' begin select raise(abort, 'bad right'); end")),
                 qPrintable(s.Error));
        if (pg)
            QVERIFY2(s.Exec("create trigger no_bad before insert on titlegroup_rights for each row execute function no_bad()"),
                     qPrintable(s.Error));
        TRightsGroups g(&s.Data);
        QVERIFY(g.Open());
        QVERIFY(g.AddGroup(g.CurrentRights()));
        QVERIFY(g.Groups()->SetValue(QStringLiteral("titlegroup_name"), QStringLiteral("收银员")));
        // This first save succeeds, so 收银员 with SYS.ADD.CM is the committed state the failure must
        // leave intact.
        QVERIFY(g.SaveRights({"SYS.ADD.CM"}));

        QVERIFY(g.Groups()->Edit());
        QVERIFY(g.Groups()->SetValue(QStringLiteral("titlegroup_name"), QStringLiteral("前台")));
        // SYS.QUE.CM is inserted before BAD fails, and the rollback removes it along with the
        // rename.
        QVERIFY(!g.SaveRights({"SYS.QUE.CM", "BAD"}));
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("数据保存失败"));
        QCOMPARE(rightsOf(s, QStringLiteral("收银员")), QStringList{"SYS.ADD.CM"});
        QCOMPARE(s.Scalar("select count(*) from titlegroup_info where titlegroup_name='前台'").toInt(), 0);
        // The group row stays in edit with the typed name, so the next SaveRights retries without
        // retyping.
        QCOMPARE(g.Groups()->State(), TDataSet::dsEdit);
        QCOMPARE(g.Groups()->AsString(QStringLiteral("titlegroup_name")), QStringLiteral("前台"));
        QVERIFY(g.SaveRights({"SYS.QUE.CM"}));
        QCOMPARE(rightsOf(s, QStringLiteral("前台")), QStringList{"SYS.QUE.CM"});
    }

    // A right of a table that is not a record table has no box, and saving the group
    // drops it.
    void hiddenRightDroppedOnSave_data() { TestDb::AddEngineRows(); }
    void hiddenRightDroppedOnSave()
    {
        Messages::TTestScope scope;
        TestDb::TSession s;
        QVERIFY2(openAs(s), qPrintable(s.Error));
        // A right under SYS.ADD named after a table that does not exist. Group 1's rights are then
        // read under the name 管理员.
        QVERIFY(s.Exec("insert into rights_info (rights_code, rights_fathercode, rights_name, \"order\") "
                       "values ('SYS.ADD.NOSUCH', 'SYS.ADD', '无此表', 199)"));
        QVERIFY(s.Exec("insert into titlegroup_rights (titlegroup_code, rights_code) values (1, 'SYS.ADD.NOSUCH')"));
        TRightsGroups g(&s.Data);
        QVERIFY(g.Open());
        QVERIFY(!g.Layout().Box(QStringLiteral("SYS.ADD.NOSUCH")));
        QVERIFY(g.CurrentRights().contains(QStringLiteral("SYS.ADD.NOSUCH")));
        // Pending is true because the boxes lack the stored hidden right. Saving writes only the
        // boxes, so the hidden right is dropped while SYS.OTHER.ADM stays.
        QVERIFY(g.Pending(visibleRights(g, g.CurrentRights())));
        QVERIFY(g.SaveRights(visibleRights(g, g.CurrentRights())));
        QVERIFY(!rightsOf(s, QStringLiteral("管理员")).contains(QStringLiteral("SYS.ADD.NOSUCH")));
        QVERIFY(rightsOf(s, QStringLiteral("管理员")).contains(QStringLiteral("SYS.OTHER.ADM")));
    }

    // After the groups changed, the logged-in user's rights are read again.
    void rightsReload_data() { TestDb::AddEngineRows(); }
    void rightsReload()
    {
        TestDb::TSession s;
        QVERIFY2(openAs(s, QStringLiteral("clerk"), {"SYS.QUE.CM"}), qPrintable(s.Error));
        // Rights are read at login, so the row added below is unseen until ReloadRights.
        QVERIFY(!s.Data.HasOtherRight(TOtherRight::SendSms));
        QVERIFY(s.Exec("insert into titlegroup_rights (titlegroup_code, rights_code) select emp_titlegroupcode, "
                       "'SYS.OTHER.SMS' from emp_info where emp_code='clerk'"));
        QVERIFY(TLoginService(&s.Data).ReloadRights());
        QVERIFY(s.Data.HasOtherRight(TOtherRight::SendSms));
        // SYS.QUE.CM, held from the start, is expected to give the query right on cm.
        QVERIFY(s.Data.HasQueryRight(QStringLiteral("cm"), 1));
    }
};

QTEST_MAIN(TestRightsGroups)
#include "tst_rightsgroups.moc"
