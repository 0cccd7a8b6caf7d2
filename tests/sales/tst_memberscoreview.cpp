/*
 * Exercises TMemberScoreView, the page that asks for a year, computes member points under the
 * scheme set for the fixture database and lists them in a grid. It also tests the page's entry in
 * the main window's view menu. Each test connects through MemberScoreFixture and catches shown
 * messages and answers with Messages::TTestScope, so no dialog waits for a user. Rows are compared
 * as card|month keys. Under the network scheme the view also opens a window with a member's
 * introducer tree, and a later request returns the same window.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "tst_memberscoreview_fixture.h"
#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "mainwindow/Form_Main.h"
#include "sales/MemberScoreView.h"
#include "sales/ScoreNetworkWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

// The member-score page on the members of tst_memberscoreview_fixture.h, and its
// place in the main window.
class TestMemberScoreView : public QObject {
    Q_OBJECT

    static QStringList texts()
    {
        // Texts of every message shown in the current scope, in the order shown.
        QStringList out;
        for (const Messages::TMessage& m : Messages::Shown())
            out << m.Text;
        return out;
    }

    // One line per node, indented two more spaces for each level, so a whole tree compares as a
    // flat list.
    static QStringList treeLines(QTreeWidgetItem* item, const QString& indent = QString())
    {
        // A collapsed node with children is marked.
        QStringList lines{indent + item->text(0) + (item->childCount() > 0 && !item->isExpanded() ? "+" : "")};
        for (int i = 0; i < item->childCount(); ++i)
            lines << treeLines(item->child(i), indent + QStringLiteral("  "));
        return lines;
    }

    static int rowOf(TMemberScoreView& view, const QString& card, int month)
    {
        // Gives -1 when that card and month are not among the rows.
        const QStringList keys = MemberScoreFixture::Keys(*view.Rows());
        return static_cast<int>(keys.indexOf(card + QLatin1Char('|') + QString::number(month)));
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    // The year question: its texts and the current year proposed; a refused answer
    // says "非法输入。"; a cancelled one does nothing.
    void yearQuestion_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("a year") << true << "2025" << true << QStringList();
        QTest::newRow("not four characters") << true << "25" << false << QStringList{"非法输入。"};
        QTest::newRow("not a number") << true << "year" << false << QStringList{"非法输入。"};
        QTest::newRow("cancelled") << false << "" << false << QStringList();
    }
    void yearQuestion()
    {
        QFETCH(bool, answered);
        QFETCH(QString, answer);
        QFETCH(bool, runs);
        QFETCH(QStringList, said);
        auto data = MemberScoreFixture::Connect(QStringLiteral("sqlite"), QStringLiteral("network"));
        TMemberScoreView view(data.get());
        const Messages::TTestScope scope;
        // The next input question receives this answer, or is cancelled when the answer is
        // nullopt.
        Messages::SetNextInput(answered ? std::optional<QString>(answer) : std::nullopt);
        QCOMPARE(view.Start(), runs);
        const QList<Messages::TMessage> shown = Messages::Shown();
        QVERIFY(!shown.isEmpty());
        // The year question is always the first message, and it proposes the current year.
        QCOMPARE(shown.first().Kind, Messages::TKind::Input);
        QCOMPARE(shown.first().Title, QStringLiteral("设置参数"));
        QCOMPARE(shown.first().Text, QStringLiteral("请输入要统计的年份（四位整数表示）："));
        QCOMPARE(shown.first().Value, QString::number(QDate::currentDate().year()));
        // After the question, only the refusal text may follow.
        QCOMPARE(texts().mid(1), said);
        // A view that never ran may have no open data set, hence the Active check; a successful
        // run lists the fixture's 5 rows.
        QCOMPARE(view.Rows()->Active() ? view.Rows()->RecordCount() : 0, runs ? 5 : 0);
    }

    // The prize scheme: its panel, the default filter right after the run, a refused
    // filter, "全部", narrow columns and no network.
    void prizeScheme()
    {
        auto data = MemberScoreFixture::Connect(QStringLiteral("sqlite"), QStringLiteral("prize"));
        TMemberScoreView view(data.get());
        view.resize(900, 400);
        view.show();
        const Messages::TTestScope scope;
        // Run takes the year directly and asks nothing.
        QVERIFY(view.Run(2025));
        QVERIFY(view.PrizePanel()->isVisible());
        // Right after the run the default filter applies, an amount of 1600 and only members who
        // introduced someone, which leaves just B001 in March.
        QCOMPARE(view.AmountEdit()->text(), QStringLiteral("1600"));
        QVERIFY(view.IntroducedBox()->isChecked());
        QCOMPARE(view.Grid()->toolTip(), QString());
        QCOMPARE(MemberScoreFixture::Keys(*view.Rows()), QStringList{"B001|3"});
        QCOMPARE(view.Grid()->model()->columnCount(), 16);
        for (int c = 0; c < view.Grid()->model()->columnCount(); ++c) {
            QVERIFY(view.Grid()->columnWidth(c) >= TMemberScoreView::MinColumnWidth);
            QVERIFY(view.Grid()->columnWidth(c) <= TMemberScoreView::MaxColumnWidth);
            // Every title can be read: wrapped within its column, it fits the header.
            QHeaderView* header = view.Grid()->horizontalHeader();
            // The title is wrapped within the column width less 6 pixels, and its height must fit
            // the header.
            const QRect title = QFontMetrics(header->font()).boundingRect(
                QRect(0, 0, view.Grid()->columnWidth(c) - 6, 1000), Qt::TextWordWrap,
                view.Grid()->model()->headerData(c, Qt::Horizontal).toString());
            QVERIFY(title.height() <= header->height());
        }

        // Amount 0, any member, month 3: A001 and B001 in March remain.
        view.AmountEdit()->setText(QStringLiteral("0"));
        view.IntroducedBox()->setChecked(false);
        view.MonthEdit()->setText(QStringLiteral("3"));
        view.findChild<QPushButton*>(QStringLiteral("Button_Filter"))->click();
        QCOMPARE(MemberScoreFixture::Keys(*view.Rows()), (QStringList{"A001|3", "B001|3"}));
        // A non-numeric amount is refused with a message and leaves the rows of the last accepted
        // filter.
        view.AmountEdit()->setText(QStringLiteral("很多"));
        view.findChild<QPushButton*>(QStringLiteral("Button_Filter"))->click();
        QCOMPARE(texts(), QStringList{"金额应该是数值。"});
        QCOMPARE(MemberScoreFixture::Keys(*view.Rows()), (QStringList{"A001|3", "B001|3"}));
        // This button drops the filter, bringing back all 5 rows.
        view.findChild<QPushButton*>(QStringLiteral("Button_All"))->click();
        QCOMPARE(view.Rows()->RecordCount(), 5);
        // The prize scheme has no network, so ShowNetwork fails for any row and no window is made.
        QVERIFY(!view.ShowNetwork(0));
        QVERIFY(!view.NetworkWindow());
    }

    // The network scheme: the hint, the filter by card, and the network of a member by
    // a double click.
    void networkScheme()
    {
        auto data = MemberScoreFixture::Connect(QStringLiteral("sqlite"), QStringLiteral("network"));
        TMemberScoreView view(data.get());
        view.resize(900, 400);
        view.show();
        // Waits until the view is exposed, so the mouse events below land on a laid-out grid.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const Messages::TTestScope scope;
        QVERIFY(view.Run(2025));
        QVERIFY(!view.PrizePanel()->isVisible());
        QCOMPARE(view.Grid()->toolTip(), QStringLiteral("双击可查看该会员的积分网络结构"));
        QCOMPARE(view.Rows()->RecordCount(), 5);
        // Return in the card box filters at once; lower-case c0 finds C001, so the match ignores
        // case.
        view.CardEdit()->setText(QStringLiteral("c0"));
        QTest::keyClick(view.CardEdit(), Qt::Key_Return);
        QCOMPARE(MemberScoreFixture::Keys(*view.Rows()), QStringList{"C001|4"});

        view.findChild<QPushButton*>(QStringLiteral("Button_All"))->click();
        const int row = rowOf(view, QStringLiteral("A001"), 4);
        QVERIFY(row >= 0);
        QTableView* grid = view.Grid();
        const QModelIndex cell = grid->model()->index(row, 1);
        grid->scrollTo(cell);
        const QPoint at = grid->visualRect(cell).center();
        // A click first selects the row; the double click then opens the network of that member.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        TScoreNetworkWindow* net = view.NetworkWindow();
        QVERIFY(net);
        QVERIFY(net->isVisible());
        QCOMPARE(net->windowTitle(), QStringLiteral("A001的积分网络图"));
        QCOMPARE(net->Tree()->topLevelItemCount(), 1);
        // A001's tree holds B001 below it and C001 below that.
        QCOMPARE(treeLines(net->Tree()->topLevelItem(0)), (QStringList{"A001", "  B001", "    C001"}));
        QCOMPARE(net->Tree()->editTriggers(), QAbstractItemView::NoEditTriggers);

        // Another member reuses the same window, with a new title and a rebuilt tree.
        QVERIFY(view.ShowNetwork(rowOf(view, QStringLiteral("C001"), 4)) == net);
        QCOMPARE(net->windowTitle(), QStringLiteral("C001的积分网络图"));
        QCOMPARE(treeLines(net->Tree()->topLevelItem(0)), QStringList{"C001"});
        // Nothing in this scheme showed a message.
        QCOMPARE(texts(), QStringList());
    }

    // A failing run shows the database's text and leaves no rows.
    void failure()
    {
        auto data = MemberScoreFixture::Connect(QStringLiteral("sqlite"), QStringLiteral("network"));
        // Dropping the work table makes the run fail, and the database's error text names that
        // table.
        QVERIFY(data->Exec(QStringLiteral("drop table tempnet")));
        TMemberScoreView view(data.get());
        const Messages::TTestScope scope;
        QVERIFY(!view.Run(2025));
        QCOMPARE(Messages::Shown().size(), 1);
        QCOMPARE(Messages::Shown().first().Kind, Messages::TKind::Error);
        QVERIFY(Messages::Shown().first().Text.contains(QStringLiteral("tempnet"), Qt::CaseInsensitive));
    }

    // The main window lists "会员积分统计" only with a point scheme; choosing it asks
    // for the year and shows the page; a region click does not ask again.
    void mainWindow_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("prize") << "prize";
        QTest::newRow("network") << "network";
        QTest::newRow("none") << "";
    }
    void mainWindow()
    {
        QFETCH(QString, scheme);
        TestDb::TSession s;
        QVERIFY2(s.Connect(QStringLiteral("sqlite"), 20), qPrintable(s.Error));
        QVERIFY(s.Data.SetOption(Options::PointScheme, scheme));
        QVERIFY2(s.LogIn(), qPrintable(s.Error));
        TForm_Main w(&s.Data);
        w.show();
        QStringList views;
        for (QAction* a : w.ViewMenu()->actions())
            if (!a->isSeparator())
                views << a->text();
        // The entry exists only when a scheme is set; with none, choosing the view is refused.
        QCOMPARE(views.contains(QStringLiteral("会员积分统计")), !scheme.isEmpty());
        if (scheme.isEmpty()) {
            QVERIFY(!w.ChooseView(MainView::MemberPoints));
            return;
        }
        const Messages::TTestScope messages;
        // One answer for the first year question; a later question finds none and is cancelled.
        Messages::SetNextInput(QString::number(QDate::currentDate().year()));
        QVERIFY(w.ChooseView(MainView::MemberPoints));
        QCOMPARE(w.ViewMenu()->title(), QStringLiteral("会员积分统计(&I)"));
        QVERIFY(w.CurrentGrid());
        QCOMPARE(w.CurrentGrid()->objectName(), QStringLiteral("DBGrid_MemberScore"));
        QVERIFY(w.CurrentGrid()->isVisible());
        QCOMPARE(Messages::Shown().size(), 1);  // the question alone
        w.ShowCustomerList();                      // as a region click does
        QCOMPARE(Messages::Shown().size(), 1);
        QVERIFY(w.ChooseView(0));
        QVERIFY(w.ChooseView(MainView::MemberPoints));  // chosen again: asked again (cancelled)
        QCOMPARE(Messages::Shown().size(), 2);
        // Even though the repeated question was cancelled, the member-score grid remains the
        // current one.
        QCOMPARE(w.CurrentGrid()->objectName(), QStringLiteral("DBGrid_MemberScore"));
    }
};

QTEST_MAIN(TestMemberScoreView)
#include "tst_memberscoreview.moc"
