/*
 * Checks TScoreNetwork, which merges introducer chains into one tree keyed by card. AddChain links
 * each card to the card written before it. Subtree cuts the tree below a card to a depth, Outline
 * renders it with two spaces per level, and Roots lists the top cards. Cards are matched
 * regardless of case and trimmed, blank positions are skipped, and each card gets one node. load
 * fills the network from tempnet after the network point scheme has run, and loadFails checks the
 * result when that table is gone.
 */
#include "TestDb.h"
#include "core/QData.h"
#include "sales/MemberPointSchemes.h"
#include "sales/ScoreNetwork.h"

#include <QTest>

// Chains are written as they come from tempnet: "introcard3>introcard2>introcard1>
// introcard>card", empty cards left empty.
class TestScoreNetwork : public QObject {
    Q_OBJECT

    static TScoreNetwork build(const QStringList& chains)
    {
        TScoreNetwork net;
        // Each chain becomes one AddChain call with its five positions, introducers first. The
        // order of the calls sets the order of siblings.
        for (const QString& chain : chains)
            net.AddChain(chain.split(QLatin1Char('>')));
        return net;
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void tree_data()
    {
        QTest::addColumn<QStringList>("chains");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QStringList>("outline");
        QTest::addColumn<QStringList>("roots");
        // A ← B ← C, A ← D: the chains of each member
        const QStringList family{">>>>A", ">>>A>B", ">>A>B>C", ">>>A>D"};
        // Outline indents two spaces for each level below the chosen card.
        const QStringList tree{"A", "  B", "    C", "  D"};
        QTest::newRow("introducers first") << family << "A" << tree << QStringList{"A"};
        // Reversing the list adds D's chain before B's, so D comes first under A; the tree is
        // otherwise the same.
        QStringList reversed = family;
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("members first") << reversed << "A" << QStringList{"A", "  D", "  B", "    C"}
                                       << QStringList{"A"};
        QTest::newRow("a member below") << family << "B" << QStringList{"B", "  C"} << QStringList{"A"};
        QTest::newRow("a member without members") << family << "C" << QStringList{"C"} << QStringList{"A"};
        // Cards match regardless of case, and the node keeps the spelling it was first added with,
        // a01.
        QTest::newRow("card in another case") << QStringList{">>>>a01", ">>>A01>B01"} << "A01"
                                              << QStringList{"a01", "  B01"} << QStringList{"a01"};
        QTest::newRow("blanks around cards") << QStringList{">>> A01 >B01"} << "a01" << QStringList{"A01", "  B01"}
                                             << QStringList{"A01"};
        // "> >A01>>B01" holds a blank and an empty position. Both are skipped, and B01 still hangs
        // under A01.
        QTest::newRow("empty cards skipped") << QStringList{"> >A01>>B01"} << "A01" << QStringList{"A01", "  B01"}
                                             << QStringList{"A01"};
        // Repeated chains, and the same cards in lower case, add no second node.
        QTest::newRow("each card once") << QStringList{">>>A>B", ">>>A>B", ">>>a>b"} << "A"
                                        << QStringList{"A", "  B"} << QStringList{"A"};
        // Six generations: the subtree stops four levels below the chosen card.
        const QStringList deep{">>>>G1", ">>>G1>G2", ">>G1>G2>G3", ">G1>G2>G3>G4", "G1>G2>G3>G4>G5",
                               "G2>G3>G4>G5>G6"};
        // With no depth given, G1's subtree ends at G5, four levels down, even though G6 exists.
        QTest::newRow("four levels below") << deep << "G1"
                                           << QStringList{"G1", "  G2", "    G3", "      G4", "        G5"}
                                           << QStringList{"G1"};
        // G2's subtree reaches G6 because the four levels count from the chosen card. Roots still
        // gives G1.
        QTest::newRow("four levels below a member") << deep << "G2"
                                                    << QStringList{"G2", "  G3", "    G4", "      G5", "        G6"}
                                                    << QStringList{"G1"};
        // Two members who introduced each other: no ring in the tree.
        QTest::newRow("ring") << QStringList{">>>Y>X", ">>>X>Y"} << "Y" << QStringList{"Y", "  X"}
                              << QStringList{"Y"};
        // An unknown card gives an outline of just itself, and the roots are unchanged.
        QTest::newRow("unknown card") << family << "Z9" << QStringList{"Z9"} << QStringList{"A"};
        // Roots lists the top card of each separate tree, here A then B.
        QTest::newRow("two trees") << QStringList{">>>>A", ">>>>B", ">>>B>C"} << "B" << QStringList{"B", "  C"}
                                   << QStringList{"A", "B"};
    }
    void tree()
    {
        QFETCH(QStringList, chains);
        QFETCH(QString, card);
        QFETCH(QStringList, outline);
        QFETCH(QStringList, roots);
        const TScoreNetwork net = build(chains);
        QCOMPARE(TScoreNetwork::Outline(net.Subtree(card)), outline);
        QCOMPARE(net.Roots(), roots);
    }

    void depth()
    {
        const TScoreNetwork net = build({">>>>A", ">>>A>B", ">>A>B>C"});
        // An explicit depth replaces the default of four: 1 keeps one level and 0 keeps only the
        // card.
        QCOMPARE(TScoreNetwork::Outline(net.Subtree(QStringLiteral("A"), 1)), (QStringList{"A", "  B"}));
        QCOMPARE(TScoreNetwork::Outline(net.Subtree(QStringLiteral("A"), 0)), QStringList{"A"});
        QVERIFY(net.Contains(QStringLiteral("c")));
        QVERIFY(!net.Contains(QStringLiteral("D")));
    }

    // The network of tempnet after the network scheme ran, on each engine.
    void load_data() { TestDb::AddEngineRows(); }
    void load()
    {
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        data.LoginName = QStringLiteral("manager");
        // Starts from an empty cm so the tree holds only the members below.
        QVERIFY(data.Exec(QStringLiteral("delete from cm")));
        // Each entry is id, card and introducer card. They form a straight line from A001 to F001,
        // G001 names its introducer as a001, and member 8 has no card of its own.
        const QList<QStringList> members{{"1", "A001", ""},     {"2", "B001", "A001"}, {"3", "C001", "B001"},
                                         {"4", "D001", "C001"}, {"5", "E001", "D001"}, {"6", "F001", "E001"},
                                         {"7", "G001", "a001"}, {"8", "", "A001"}};
        for (const QStringList& m : members)
            QVERIFY(data.Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, cm_introcard) "
                                             "values ('0.001', '%1', 'n', '%2', '%3')")
                                  .arg(m[0], m[1], m[2])));
        TMemberPointSchemes schemes(&data);
        // Computes the network scheme for 2025 with default parameters, which fills tempnet for
        // Load to read.
        QVERIFY2(schemes.Compute(TPointScheme::Network, 2025, TMemberScoreParams()), qPrintable(schemes.LastError()));
        TScoreNetwork net;
        QVERIFY2(net.Load(&data), qPrintable(net.LastError()));
        // The default depth stops at E001, so F001 is missing here. G001 sits under A001 through
        // the lowercase a001, and the cardless member adds no node.
        QCOMPARE(TScoreNetwork::Outline(net.Subtree(QStringLiteral("A001"))),
                 (QStringList{"A001", "  B001", "    C001", "      D001", "        E001", "  G001"}));
        // F001 appears once the subtree starts two levels lower.
        QCOMPARE(TScoreNetwork::Outline(net.Subtree(QStringLiteral("C001"))),
                 (QStringList{"C001", "  D001", "    E001", "      F001"}));
        // G001 names its introducer a001: the node of A001.
        QCOMPARE(net.Roots(), (QStringList{"A001"}));
    }

    void loadFails()
    {
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite"))));
        // Without tempnet, Load must fail, report an error and leave the network empty.
        QVERIFY(data.Exec(QStringLiteral("drop table tempnet")));
        TScoreNetwork net;
        QVERIFY(!net.Load(&data));
        QVERIFY(!net.LastError().isEmpty());
        QVERIFY(net.IsEmpty());
    }
};

QTEST_GUILESS_MAIN(TestScoreNetwork)
#include "tst_scorenetwork.moc"
