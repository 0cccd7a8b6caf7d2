/*
 * Tests the database-bound region tree against a small dept_info hierarchy that is rebuilt for
 * each test. connect() empties the table, inserts six region rows whose parent codes come from
 * TRegionService::ParentCode, and hands back the owning connection. bind() points a tree at that
 * table's code, parent and name columns, sets the parent value that picks the top of what is
 * shown, and activates it. The tests then check that children load only when a node opens, that a
 * parent value limits the view to one subtree, and that nodes are found by code and by position.
 * They also cover right-click selection, refusal of bad field and table names, dialog-driven add,
 * edit and delete, and reloading after outside changes. Most tests run once per engine row added
 * by TestDb::AddEngineRows.
 */
#include "TestDb.h"
#include "controls/ADODBTreeView.h"
#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/RegionTree.h"

#include <QSignalSpy>
#include <QTest>

class TestADODBTreeView : public QObject {
    Q_OBJECT

    std::unique_ptr<TQData> connect()
    {
        // The tree only gets a raw pointer in bind, so each test keeps this owner alive. Its tree
        // is declared after it and is therefore destroyed first.
        auto data = std::make_unique<TQData>();
        // A failed connection only warns. The test goes on, and its later checks fail instead.
        if (!data->Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())))
            qWarning("connect failed: %s", qPrintable(data->LastError()));
        data->LoginName = QStringLiteral("manager");
        // 0.001 总公司 ─ 002 华北 ─ 001 北京 ─ 001 朝阳
        //                         └ 002 天津
        //            └ 003 华东
        const char* rows[][2] = {{"0.001", "总公司"},          {"0.001.003", "华东"},
                                 {"0.001.002", "华北"},        {"0.001.002.002", "天津"},
                                 {"0.001.002.001", "北京"},    {"0.001.002.001.001", "朝阳"}};
        // Because ok is chained with &&, the first failing statement stops every later insert. The
        // rows are not listed in code order (003 before 002, 002.002 before 002.001), so the child
        // order the tests expect has to come from the tree, not from insertion order.
        bool ok = data->Exec(QStringLiteral("delete from dept_info"));
        for (const auto& r : rows)
            ok = ok
                && data->Exec(QStringLiteral("insert into dept_info (dept_code, dept_fatherid, dept_name) values ('%1', '%2', '%3')")
                                  .arg(QString::fromUtf8(r[0]), TRegionService::ParentCode(QString::fromUtf8(r[0])),
                                       QString::fromUtf8(r[1])));
        if (!ok)
            qWarning("regions not made");
        return data;
    }

    // Activation comes last so that the read uses every setting made above. wrongNames relies on a
    // later SetActive(true) reading again after a single setting changes.
    static void bind(TADODBTreeView& tree, TQData* data, const QString& parentValue)
    {
        tree.SetConnection(data);
        tree.SetTableName(QStringLiteral("dept_info"));
        tree.SetIDField(QStringLiteral("Dept_code"));
        tree.SetParentField(QStringLiteral("Dept_FatherID"));
        tree.SetValueField(QStringLiteral("Dept_Name"));
        // Each entry pairs a column with its caption as "column=caption".
        tree.SetCFieldName({QStringLiteral("dept_code=部门编码"), QStringLiteral("dept_fatherid=上级编码"),
                            QStringLiteral("dept_name=部门名称"), QStringLiteral("Dept_Tel=部门电话")});
        tree.SetParentValue(parentValue);
        tree.SetActive(true);
    }

    static QStringList captions(QTreeWidgetItem* node)
    {
        QStringList out;
        // Only direct children are read, and nothing is expanded, so the result depends on what
        // has already been loaded.
        for (int i = 0; i < node->childCount(); ++i)
            out << node->child(i)->text(0);
        return out;
    }

    // Every code the tree can show, opening every node.
    static QStringList allCodes(TADODBTreeView& tree)
    {
        QStringList codes;
        QList<QTreeWidgetItem*> pending;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            pending << tree.topLevelItem(i);
        // Nodes are visited breadth first from the top-level items.
        while (!pending.isEmpty()) {
            QTreeWidgetItem* n = pending.takeFirst();
            codes << tree.NodeCode(n);
            // Expanding before the child loop lets the tree load the real children, so the loop
            // queues real nodes rather than an unopened one's placeholder.
            n->setExpanded(true);
            for (int i = 0; i < n->childCount(); ++i)
                pending << n->child(i);
        }
        // Sorting makes the result independent of the visiting order.
        codes.sort();
        return codes;
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // The whole company: one top node whose children appear, in code order, when it is opened.
    void wholeCompany_data() { TestDb::AddEngineRows(); }
    void wholeCompany()
    {
        auto d = connect();
        TADODBTreeView tree;
        bind(tree, d.get(), QStringLiteral("0.001"));
        QVERIFY(tree.Active());
        QCOMPARE(tree.topLevelItemCount(), 1);
        QTreeWidgetItem* top = tree.topLevelItem(0);
        QCOMPARE(top->text(0), QStringLiteral("总公司"));
        QCOMPARE(tree.NodeCode(top), QStringLiteral("0.001"));
        // Before it is opened, the top node holds only a placeholder. Its children are read when
        // it expands, which removes the placeholder.
        QVERIFY(TADODBTreeView::HasPlaceholder(top));
        top->setExpanded(true);
        QVERIFY(!TADODBTreeView::HasPlaceholder(top));
        QCOMPARE(captions(top), (QStringList{"华北", "华东"}));
        // 华北 has children it has not shown yet; 华东 has none.
        QVERIFY(TADODBTreeView::HasPlaceholder(top->child(0)));
        // 华东 has no rows below it, so it gets no placeholder and no children.
        QCOMPARE(top->child(1)->childCount(), 0);
        top->child(0)->setExpanded(true);
        QCOMPARE(captions(top->child(0)), (QStringList{"北京", "天津"}));
        // All six inserted rows are reachable from 0.001 once every node is opened.
        QCOMPARE(allCodes(tree).size(), 6);
    }

    // A user of 0.001.002 sees that region alone at the top, and nothing outside it.
    void userSubtree_data() { TestDb::AddEngineRows(); }
    void userSubtree()
    {
        auto d = connect();
        TADODBTreeView tree;
        bind(tree, d.get(), QStringLiteral("0.001.002"));
        QCOMPARE(tree.topLevelItemCount(), 1);
        QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("华北"));
        // These are 0.001.002 itself and its three descendants. 0.001 and 0.001.003 are absent.
        QCOMPARE(allCodes(tree), (QStringList{"0.001.002", "0.001.002.001", "0.001.002.001.001", "0.001.002.002"}));
        // "0" shows every top-level region.
        TADODBTreeView all;
        // Only 0.001 hangs directly under "0" in the data, hence a single top node.
        bind(all, d.get(), QStringLiteral("0"));
        QCOMPARE(all.topLevelItemCount(), 1);
        QCOMPARE(all.NodeCode(all.topLevelItem(0)), QStringLiteral("0.001"));
    }

    // Refusing the expansion (no right to see sub-regions) keeps the node closed.
    void expandingRefused_data() { TestDb::AddEngineRows(); }
    void expandingRefused()
    {
        auto d = connect();
        TADODBTreeView tree;
        // The veto handler is installed before activation and refuses every expansion.
        tree.OnExpanding = [](QTreeWidgetItem*) { return false; };
        bind(tree, d.get(), QStringLiteral("0.001"));
        QTreeWidgetItem* top = tree.topLevelItem(0);
        top->setExpanded(true);
        // The refused node stays closed and still carries its placeholder, so nothing below it was
        // read.
        QVERIFY(!top->isExpanded());
        QVERIFY(TADODBTreeView::HasPlaceholder(top));
    }

    void findAndPosition_data() { TestDb::AddEngineRows(); }
    void findAndPosition()
    {
        auto d = connect();
        TADODBTreeView tree;
        bind(tree, d.get(), QStringLiteral("0.001"));
        // The target sits four levels below the top, none of them opened yet, so SelectCode has to
        // load the path down to it.
        QVERIFY(tree.SelectCode(QStringLiteral("0.001.002.001.001")));
        QCOMPARE(tree.NodeCode(), QStringLiteral("0.001.002.001.001"));
        // Positions are child indices below the top item. 华北 is index 0 under the top (002 sorts
        // before 003), 北京 is 0 under 华北, and 朝阳 is 0 under 北京.
        QCOMPARE(TADODBTreeView::NodePosition(tree.currentItem()), (QList<int>{0, 0, 0, 0}));
        // No row has this code, so the selection fails.
        QVERIFY(!tree.SelectCode(QStringLiteral("0.001.004")));
        // After a full re-read the node at the same position is found again.
        tree.SetActive(false);
        tree.SetActive(true);
        // Index 0 is the top, 0 under it is 华北, and 1 under that is 天津.
        QTreeWidgetItem* again = tree.NodeAtPosition({0, 0, 1});
        QVERIFY(again);
        QCOMPARE(tree.NodeCode(again), QStringLiteral("0.001.002.002"));
        // The top node has only two children, so index 5 is out of range and yields null.
        QVERIFY(!tree.NodeAtPosition({0, 5}));
    }

    void rightClickSelects_data()
    {
        QTest::addColumn<bool>("rightClickSelect");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void rightClickSelects()
    {
        QFETCH(bool, rightClickSelect);
        // This test uses only the sqlite engine and its own three rows instead of connect()'s
        // hierarchy.
        auto d = [] {
            auto data = std::make_unique<TQData>();
            data->Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite")));
            return data;
        }();
        QVERIFY(d->Exec("delete from dept_info"));
        QVERIFY(d->Exec("insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001', '0', '总公司'), "
                        "('0.001.001', '0.001', '甲'), ('0.001.002', '0.001', '乙')"));
        TADODBTreeView tree;
        tree.SetRightClickSelect(rightClickSelect);
        bind(tree, d.get(), QStringLiteral("0.001"));
        // The tree must be shown and exposed so that visualItemRect gives real coordinates and
        // mouse events reach the viewport.
        tree.resize(300, 300);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        tree.topLevelItem(0)->setExpanded(true);
        // Starting on the first child makes a switch to the second one observable. The spies are
        // created afterwards so that this setup is not counted.
        tree.setCurrentItem(tree.topLevelItem(0)->child(0));
        QSignalSpy changed(&tree, &QTreeWidget::currentItemChanged);
        QSignalSpy clicked(&tree, &QTreeWidget::itemClicked);
        int menuAt = -1;
        // With a custom policy the widget emits customContextMenuRequested. The handler records
        // which child is current at the moment the menu is asked for.
        tree.setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(&tree, &QWidget::customContextMenuRequested, &tree,
                         [&] { menuAt = tree.topLevelItem(0)->indexOfChild(tree.currentItem()); });
        QTreeWidgetItem* second = tree.topLevelItem(0)->child(1);
        const QPoint at = tree.visualItemRect(second).center();
        // The right click and the context-menu event are sent separately. menuAt therefore shows
        // whether the click had already moved the current item when the menu came.
        QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree.viewport(), &menu);
        if (rightClickSelect) {
            QCOMPARE(tree.currentItem(), second);
            QCOMPARE(changed.size(), 1);
            QCOMPARE(clicked.size(), 1);
            QCOMPARE(menuAt, 1);  // the menu acts on the node under the mouse
        } else {
            // With the option off, the right click leaves the first child current and emits no
            // change, so the menu sees index 0.
            QCOMPARE(tree.NodeCode(), QStringLiteral("0.001.001"));
            QCOMPARE(changed.size(), 0);
            QCOMPARE(menuAt, 0);
        }
    }

    void wrongNames_data() { TestDb::AddEngineRows(); }
    void wrongNames()
    {
        auto d = connect();
        // While scope lives, Messages::Shown() records each message the tree raises, and the test
        // reads the latest one.
        Messages::TTestScope scope;
        TADODBTreeView tree;
        bind(tree, d.get(), QStringLiteral("0.001"));
        // A column the table lacks makes activation fail, leaves the tree empty and produces the
        // field-name message.
        tree.SetValueField(QStringLiteral("no_such_column"));
        tree.SetActive(true);
        QVERIFY(!tree.Active());
        QCOMPARE(tree.topLevelItemCount(), 0);
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("字段名错误！"));

        // A name carrying a statement separator gets the same field-name message. The final
        // TableExists check shows that cm was not dropped.
        tree.SetValueField(QStringLiteral("dept_name; drop table cm"));
        tree.SetActive(true);
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("字段名错误！"));

        tree.SetValueField(QStringLiteral("dept_name"));
        // With valid field names but an unknown table, a different message is shown and the tree
        // stays inactive.
        tree.SetTableName(QStringLiteral("no_such_table"));
        tree.SetActive(true);
        QVERIFY(!tree.Active());
        QCOMPARE(Messages::Shown().last().Text, QStringLiteral("数据库打开失败！"));
        QVERIFY(d->TableExists(QStringLiteral("cm")));
    }

    void maintenance_data() { TestDb::AddEngineRows(); }
    void maintenance()
    {
        auto d = connect();
        Messages::TTestScope scope;
        TADODBTreeView tree;
        bind(tree, d.get(), QStringLiteral("0.001"));
        QStringList dialogFields;
        // The dialog hook receives the row being edited and accepts by returning true. Here it
        // fails if either value cannot be set.
        tree.RecordDialog = [&](TDataSet* row) {
            dialogFields = row->FieldNames();
            return row->SetValue(QStringLiteral("dept_name"), QStringLiteral("西北")) && row->SetValue(QStringLiteral("dept_tel"), QStringLiteral("123"));
        };
        // Add under 华北 (children 001 and 002): the new code is 003, the node appears at the end.
        QVERIFY(tree.SelectCode(QStringLiteral("0.001.002")));
        QVERIFY(tree.AddNodeByDialog());
        // After the add, the current item is still 华北, the parent, and the new node is its last
        // child.
        QTreeWidgetItem* north = tree.currentItem();
        QCOMPARE(captions(north), (QStringList{"北京", "天津", "西北"}));
        QCOMPARE(tree.NodeCode(north->child(2)), QStringLiteral("0.001.002.003"));
        // The new row's parent column holds the code of the node it was added under.
        QCOMPARE(d->OpenScalar("select dept_fatherid from dept_info where dept_name='西北'").toString(), QStringLiteral("0.001.002"));
        QCOMPARE(d->OpenScalar("select dept_tel from dept_info where dept_name='西北'").toString(), QStringLiteral("123"));

        // Cancelling the dialog changes nothing.
        tree.RecordDialog = [](TDataSet*) { return false; };
        QVERIFY(!tree.AddNodeByDialog());
        // Seven rows means the six from connect plus 西北. The rejected dialog added none.
        QCOMPARE(d->OpenScalar("select count(*) from dept_info").toInt(), 7);

        // Edit: the caption follows the row.
        tree.RecordDialog = [](TDataSet* row) { return row->SetValue(QStringLiteral("dept_name"), QStringLiteral("华北区")); };
        // EditNodeByDialog edits the current node, 华北, and its caption is refreshed from the saved
        // row.
        QVERIFY(tree.EditNodeByDialog());
        QCOMPARE(north->text(0), QStringLiteral("华北区"));
        QCOMPARE(d->OpenScalar("select dept_name from dept_info where dept_code='0.001.002'").toString(), QStringLiteral("华北区"));

        // AddChildNamed appends without a dialog.
        QVERIFY(tree.AddChildNamed(QStringLiteral("东北")));
        // The next free child code after 003 is 004.
        QCOMPARE(tree.NodeCode(north->child(3)), QStringLiteral("0.001.002.004"));

        // Delete: refused while a customer lives below, asked otherwise.
        QVERIFY(d->Exec("insert into cm (cm_areaname, cm_id, cm_name) values ('0.001.002.001.001', '0010701010001', '张')"));
        QVERIFY(!tree.DeleteNode());
        QCOMPARE(Messages::Shown().last().Text, RegionMessages::HasCustomers);
        QVERIFY(d->Exec("delete from cm"));
        // The next confirmation is answered No, so the node stays. The dialog is also shown with
        // No as its default answer.
        Messages::SetNextAnswer(Messages::TAnswer::No);
        QVERIFY(!tree.DeleteNode());
        QCOMPARE(Messages::Shown().last().Text, RegionMessages::ConfirmDelete);
        QCOMPARE(Messages::Shown().last().DefaultAnswer, Messages::TAnswer::No);
        Messages::SetNextAnswer(Messages::TAnswer::Yes);
        QVERIFY(tree.DeleteNode());
        // A Yes deletes 华北 together with every descendant, including the nodes added above, so no
        // code starting with 0.001.002 remains.
        QCOMPARE(d->OpenScalar("select count(*) from dept_info where dept_code like '0.001.002%'").toInt(), 0);
        QCOMPARE(captions(tree.topLevelItem(0)), QStringList{"华东"});
    }

    // Rows added behind the tree's back show after ReloadChildren.
    void reloadChildren_data() { TestDb::AddEngineRows(); }
    void reloadChildren()
    {
        auto d = connect();
        TADODBTreeView tree;
        bind(tree, d.get(), QStringLiteral("0.001"));
        // FindNode returns the item for a code without the test opening the top node first.
        QTreeWidgetItem* east = tree.FindNode(QStringLiteral("0.001.003"));
        QVERIFY(east);
        TRegionService s(d.get());
        // The rows are written through the region service, so the tree is not told about them.
        QVERIFY(s.AddChildren(QStringLiteral("0.001.003"), {"上海", "杭州"}, false, QVariant()).Ok());
        tree.ReloadChildren(east);
        // 华东 had no children before. After ReloadChildren it carries a placeholder, and the new
        // rows are read on the next expansion.
        QVERIFY(TADODBTreeView::HasPlaceholder(east));
        east->setExpanded(true);
        QCOMPARE(captions(east), (QStringList{"上海", "杭州"}));
    }
};

// QTEST_MAIN creates a full application object, which the widgets need.
QTEST_MAIN(TestADODBTreeView)
#include "tst_adodbtreeview.moc"
