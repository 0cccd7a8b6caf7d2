/*
 * Tests TUserRights permission queries against lists of right codes. Most checks are data-driven:
 * each row gives the granted codes, a login, a compact check string and the expected answer, and
 * rights() splits that string and routes it to the matching Has*Right call. otherRightCodes pairs
 * each TOtherRight value with the one catalogue code it accepts. dataModuleHandsOver runs the same
 * queries through TQData, whose LoginName takes the place of the login argument.
 */
#include "core/QData.h"
#include "core/UserRights.h"

#include <QTest>

class TestUserRights : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Check strings take the forms "table:<table>:<n>", "query:<name>:<n>", "analyze:<n>" and
    // "other:<n>"; for "other", n is cast to TOtherRight.
    void rights_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("check");
        QTest::addColumn<bool>("expected");
        const QStringList del{"SYS.DEL.FAMILYMEMBER"};
        // With only SYS.DEL.FAMILYMEMBER granted, index 3 on t_familymember is expected to pass
        // and index 1 to fail, so the index selects which operation word of the code is needed.
        QTest::newRow("delete family member") << del << "u" << "table:t_familymember:3" << true;
        QTest::newRow("add family member missing") << del << "u" << "table:t_familymember:1" << false;
        // An index of -1 is expected to pass on a table (cm) for which no code is granted at all.
        QTest::newRow("any table right") << del << "u" << "table:cm:-1" << true;
        QTest::newRow("query cm") << QStringList{"SYS.QUE.CM"} << "u" << "query:cm:1" << true;
        QTest::newRow("excel cm") << QStringList{"SYS.EXCEL.CM"} << "u" << "query:cm:2" << true;
        // Index -1 passes for analyze, while index 3 fails with only the PRINT code granted.
        QTest::newRow("analyze any") << QStringList{"SYS.ANALYZE.PRINT"} << "u" << "analyze:-1" << true;
        QTest::newRow("analyze que missing") << QStringList{"SYS.ANALYZE.PRINT"} << "u" << "analyze:3" << false;
        // A login of "Manager" passes other:0 with an empty rights list.
        QTest::newRow("manager is admin") << QStringList{} << "Manager" << "other:0" << true;
        // The bare code "SYS" alone also passes other:0.
        QTest::newRow("SYS is admin") << QStringList{"SYS"} << "x" << "other:0" << true;
        // SYS.OTHER.ADM does not give other:0, but it does give other:7 in the next row.
        QTest::newRow("no admin") << QStringList{"SYS.OTHER.ADM"} << "x" << "other:0" << false;
        QTest::newRow("adm") << QStringList{"SYS.OTHER.ADM"} << "x" << "other:7" << true;
        QTest::newRow("stock") << QStringList{"SYS.OTHER.STOCK"} << "x" << "other:21" << true;
        // Codes must match in full: "ADMX" does not count as "ADM".
        QTest::newRow("prefix is not exact") << QStringList{"SYS.OTHER.ADMX"} << "x" << "other:7" << false;
    }
    void rights()
    {
        QFETCH(QStringList, rights);
        QFETCH(QString, login);
        QFETCH(QString, check);
        QFETCH(bool, expected);
        TUserRights userRights;
        userRights.SetRights(rights);
        // Field 0 picks the query kind. Fields 1 and 2 are passed on unchanged, or turned into an
        // int where the call takes one.
        const QStringList p = check.split(':');
        bool result = false;
        // Any kind other than table, query or analyze goes to HasOtherRight, which is the only
        // call that receives the login.
        if (p[0] == "table")
            result = userRights.HasTableRight(p[1], p[2].toInt());
        else if (p[0] == "query")
            result = userRights.HasQueryRight(p[1], p[2].toInt());
        else if (p[0] == "analyze")
            result = userRights.HasAnalyzeRight(p[1].toInt());
        else
            result = userRights.HasOtherRight(TOtherRight(p[1].toInt()), login);
        QCOMPARE(result, expected);
    }

    // Each right under "其他功能" answers to its own code of the catalogue only.
    void otherRightCodes_data()
    {
        // Each row maps an enum value, stored as int so QTest can carry it, to its single
        // catalogue code.
        QTest::addColumn<int>("right");
        QTest::addColumn<QString>("code");
        QTest::newRow("change customers") << int(TOtherRight::ChangeCustomers) << "SYS.OTHER.CHANGE";
        QTest::newRow("check duplicates") << int(TOtherRight::CheckDuplicates) << "SYS.OTHER.REPEAT";
        QTest::newRow("see sub-regions") << int(TOtherRight::SeeSubRegions) << "SYS.OTHER.DOWN";
        QTest::newRow("important fields") << int(TOtherRight::ChangeImportantFields) << "SYS.OTHER.IMPORTANT";
        QTest::newRow("batch update") << int(TOtherRight::BatchUpdate) << "SYS.OTHER.UPDATE";
        QTest::newRow("maintain regions") << int(TOtherRight::MaintainRegions) << "SYS.OTHER.SETAREA";
        QTest::newRow("system management") << int(TOtherRight::SystemManagement) << "SYS.OTHER.ADM";
        QTest::newRow("search all") << int(TOtherRight::SearchAllCustomers) << "SYS.OTHER.SEARCHALL";
        QTest::newRow("sms") << int(TOtherRight::SendSms) << "SYS.OTHER.SMS";
        QTest::newRow("orders") << int(TOtherRight::Orders) << "SYS.OTHER.BILL";
        QTest::newRow("stock") << int(TOtherRight::Stock) << "SYS.OTHER.STOCK";
    }
    void otherRightCodes()
    {
        QFETCH(int, right);
        QFETCH(QString, code);
        TUserRights userRights;
        // The braced list makes a one-element QStringList holding only the code under test.
        userRights.SetRights({code});
        QVERIFY(userRights.HasOtherRight(TOtherRight(right), QStringLiteral("u")));
        // No single SYS.OTHER.* code grants Administrator.
        QVERIFY(!userRights.HasOtherRight(TOtherRight::Administrator, QStringLiteral("u")));
        // The second SetRights replaces the first list, because the right granted a moment ago is
        // now refused; the shared "SYS.OTHER" prefix on its own grants nothing.
        userRights.SetRights({QStringLiteral("SYS.OTHER")});
        QVERIFY(!userRights.HasOtherRight(TOtherRight(right), QStringLiteral("u")));
    }

    // The data module answers with the rights it was given and the user's login name.
    void dataModuleHandsOver()
    {
        TQData data;
        // TQData keeps the list it is given in its public Rights member and answers from it.
        data.SetRights({QStringLiteral("SYS.OTHER.ADM")});
        QCOMPARE(data.Rights, QStringList{QStringLiteral("SYS.OTHER.ADM")});
        QVERIFY(data.HasOtherRight(TOtherRight::SystemManagement));
        QVERIFY(!data.HasOtherRight(TOtherRight::Administrator));
        // An upper-case "MANAGER" login also grants Administrator, as "Manager" does in
        // rights_data.
        data.LoginName = QStringLiteral("MANAGER");
        QVERIFY(data.HasOtherRight(TOtherRight::Administrator));
        data.SetRights({});
        QVERIFY(data.Rights.isEmpty());
        // RightsTableWord drops the "t_" prefix and upper-cases the rest, giving the word used in
        // codes such as SYS.DEL.FAMILYMEMBER.
        QCOMPARE(TQData::RightsTableWord(QStringLiteral("t_familymember")), QStringLiteral("FAMILYMEMBER"));
    }
};

// The GUI-less main runs the slots without a window system.
QTEST_GUILESS_MAIN(TestUserRights)
#include "tst_userrights.moc"
