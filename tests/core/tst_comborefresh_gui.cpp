/*
 * Checks RefreshCombos, which reloads combo boxes on a form from lists stored in the database. A
 * combo's "tag" property selects the list id passed to TQData::GetListItems, whose items are
 * joined by "\r\n". The tests expect combos without a tag or with tag 0 to be left alone, and a
 * combo nested in another widget to be reached too. The current index must be kept while it still
 * exists, with no currentIndexChanged emitted. If the new list is too short, the index must drop
 * to -1.
 */
#include "TestDb.h"
#include "core/ComboRefreshGui.h"
#include "core/QData.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

class TestComboRefresh : public QObject {
    Q_OBJECT

    static QStringList items(const QComboBox* c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestDb::IsolateHome();
    }

    void refreshesTaggedCombos_data()
    {
        // The rows come from TestDb, and the test body picks its database through
        // TestDb::CurrentEngine().
        TestDb::AddEngineRows();
    }
    void refreshesTaggedCombos()
    {
        TQData d;
        QVERIFY(d.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        // List -9 of the installed database holds 16 items, which keeps the indexes 5 and 15 used
        // below in range.
        const QStringList colours = d.GetListItems(-9).split(QStringLiteral("\r\n"));
        QCOMPARE(colours.size(), 16);

        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        // Three wrong items with index 2: after the refresh it holds the 16 colours, and index 2
        // is still valid, so it is kept.
        auto* stale = new QComboBox;  // old items, third selected
        stale->setProperty("tag", -9);
        stale->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        stale->setCurrentIndex(2);
        auto* fresh = new QComboBox;  // already right
        fresh->setProperty("tag", -9);
        fresh->addItems(colours);
        fresh->setCurrentIndex(5);
        auto* untagged = new QComboBox;
        untagged->addItems({QStringLiteral("x")});
        auto* zero = new QComboBox;
        zero->setProperty("tag", 0);
        zero->addItems({QStringLiteral("y")});
        auto* nested = new QWidget;
        auto* inner = new QComboBox(nested);  // a combo on a page inside the form
        inner->setProperty("tag", -9);
        // The inner combo starts empty, and its -1 index must stay -1 once items are loaded.
        inner->setCurrentIndex(-1);
        // Only nested is put in the layout, so inner is found only as a child of nested.
        for (QWidget* w : {static_cast<QWidget*>(stale), static_cast<QWidget*>(fresh), static_cast<QWidget*>(untagged),
                           static_cast<QWidget*>(zero), nested})
            layout->addWidget(w);

        // The spies are made after setup, so signals from addItems and setCurrentIndex above do
        // not count.
        QSignalSpy staleChanged(stale, &QComboBox::currentIndexChanged);
        QSignalSpy freshChanged(fresh, &QComboBox::currentIndexChanged);
        RefreshCombos(&form, &d);
        QCOMPARE(items(stale), colours);
        QCOMPARE(stale->currentIndex(), 2);
        QCOMPARE(staleChanged.count(), 0);
        QCOMPARE(items(fresh), colours);
        QCOMPARE(fresh->currentIndex(), 5);
        QCOMPARE(freshChanged.count(), 0);
        QCOMPARE(items(untagged), QStringList{QStringLiteral("x")});
        QCOMPARE(items(zero), QStringList{QStringLiteral("y")});
        QCOMPARE(items(inner), colours);
        QCOMPARE(inner->currentIndex(), -1);
    }

    void listThatChanged()
    {
        TQData d;
        QVERIFY(d.Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite"))));
        QWidget form;
        auto* combo = new QComboBox(&form);
        combo->setProperty("tag", -9);
        RefreshCombos(&form, &d);
        // Index 15 is the last of the 16 items the first refresh loaded.
        combo->setCurrentIndex(15);
        // The list was replaced elsewhere (an editor of lists): shorter now.
        d.SetListItems(-9, QStringLiteral("红\r\n绿"));
        RefreshCombos(&form, &d);
        QCOMPARE(items(combo), (QStringList{QStringLiteral("红"), QStringLiteral("绿")}));
        // With two items, index 15 no longer exists, so no item is selected.
        QCOMPARE(combo->currentIndex(), -1);  // the old position is gone
        combo->setCurrentIndex(1);
        // Growing the list to three keeps index 1, which still names the same text.
        d.SetListItems(-9, QStringLiteral("红\r\n绿\r\n蓝"));
        RefreshCombos(&form, &d);
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(combo->currentText(), QStringLiteral("绿"));
        // A null form and null data are only required not to crash.
        RefreshCombos(nullptr, &d);
        RefreshCombos(&form, nullptr);
    }
};

QTEST_MAIN(TestComboRefresh)
#include "tst_comborefresh_gui.moc"
