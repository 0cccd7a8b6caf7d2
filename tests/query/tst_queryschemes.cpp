/*
 * Exercises the stored query schemes on each installed database engine with two logins on one
 * database: an administrator and a clerk. Each test first builds its users through user(), which
 * connects, sets the login name and attaches table infos. Only then are TQuerySchemes and
 * TConditions made, receiving raw pointers from a TUser that lives for the whole test body. The
 * tests cover kind tags, which schemes each user may see, save, load and delete, quote handling,
 * and round-tripping very long texts.
 */
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "query/ConditionModel.h"
#include "query/QuerySchemes.h"

#include <QTest>

#include <memory>

class TestQuerySchemes : public QObject {
    Q_OBJECT

    struct TUser {
        // Infos is built from Data and then handed back to Data, so both are kept together;
        // members are destroyed in reverse order, so Infos goes before the Data it was built from.
        std::unique_ptr<TQData> Data;
        std::unique_ptr<TTableInfos> Infos;
    };

    // Two users on one database: the administrator "manager" and the clerk "clerk".
    static TUser user(const TConnectionParams& params, bool administrator)
    {
        TUser u;
        u.Data = std::make_unique<TQData>();
        // A failed connection only warns here; saveListLoadDelete asserts Connected() afterwards.
        if (!u.Data->Connect(params))
            qWarning("connect failed: %s", qPrintable(u.Data->LastError()));
        u.Data->LoginName = administrator ? QStringLiteral("manager") : QStringLiteral("clerk");
        u.Infos = std::make_unique<TTableInfos>(u.Data.get());
        u.Infos->SetTables({QStringLiteral("cm"), QStringLiteral("t_familymember"), QStringLiteral("gm"),
                            QStringLiteral("follow")});
        // The table list is set before the infos are attached to the data.
        u.Data->SetTableInfos(u.Infos.get());
        return u;
    }

    // Renders each scheme as "Name@UserCode" in list order, so a comparison checks both ownership
    // and ordering; public schemes show the user code 0.001 rather than a login.
    static QStringList names(const QList<TQueryScheme>& list)
    {
        QStringList out;
        for (const TQueryScheme& s : list)
            out << s.Name + QLatin1Char('@') + s.UserCode;
        return out;
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void kinds()
    {
        // The kind comes from a leading numeric tag, and text without one, or empty text, gives
        // -1.
        QCOMPARE(TQuerySchemes::KindOf(QStringLiteral("<2><main></main>")), 2);
        QCOMPARE(TQuerySchemes::KindOf(QStringLiteral("<main>")), -1);
        QCOMPARE(TQuerySchemes::KindOf(QString()), -1);
        // Every asserted pair is consistent with a kind loading only when it is non-negative and
        // no greater than the target: 1 loads on 2, but 2 does not load on 1.
        QVERIFY(TQuerySchemes::KindLoadsOn(0, 0));
        QVERIFY(TQuerySchemes::KindLoadsOn(0, 2));
        QVERIFY(TQuerySchemes::KindLoadsOn(1, 2));
        QVERIFY(!TQuerySchemes::KindLoadsOn(2, 1));
        QVERIFY(!TQuerySchemes::KindLoadsOn(-1, 2));
    }

    void saveListLoadDelete_data()
    {
        // Adds one data row per engine, so the test body runs once per engine.
        TestDb::AddEngineRows();
    }
    void saveListLoadDelete()
    {
        const TConnectionParams db = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        TUser admin = user(db, true);
        TUser clerk = user(db, false);
        QVERIFY(admin.Data->Connected() && clerk.Data->Connected());
        TQuerySchemes adminSchemes(admin.Data.get());
        TQuerySchemes clerkSchemes(clerk.Data.get());
        QVERIFY(adminSchemes.IsAdministrator());
        QVERIFY(!clerkSchemes.IsAdministrator());

        // A clerk's own scheme, built by the condition model; values keep their quotes.
        TConditions conditions(clerk.Data.get());
        conditions.SetMode(1, false);
        // Hides every condition but the first, so only item 0 feeds the saved scheme.
        for (int i = 1; i < conditions.Count(); ++i)
            conditions.Item(i)->SetVisible(false);
        TCondition* c = conditions.Item(0);
        c->AddSubConditions(1);
        c->SetRowFieldName(0, QStringLiteral("cm_name"));
        c->SetRowOperator(0, QStringLiteral("等于"));
        // The apostrophe is doubled in the where text ('O''Neil') but kept raw in the remark,
        // which is how the value comes back on load.
        c->SetRowValue(0, QStringLiteral("O'Neil"));
        // The name also holds a quote; the scheme is saved as kind 1.
        const int own = clerkSchemes.SaveConditions(QStringLiteral("我的'方案"), &conditions, 1);
        QVERIFY2(own > 0, qPrintable(clerkSchemes.LastError()));

        // A clerk cannot make a public scheme; an administrator can.
        QCOMPARE(clerkSchemes.Save(QStringLiteral("公用"), QStringLiteral("1=1"), QString(), true), -1);
        // Only an administrator may save a public scheme, shown here as kind 0.
        const int pub = adminSchemes.Save(QStringLiteral("公用"), QStringLiteral("1=1"),
                                          QStringLiteral("<0><main></main>"), true);
        QVERIFY(pub > 0);
        const int adminOwn = adminSchemes.Save(QStringLiteral("管理员的"), QStringLiteral("1=1"), QString());
        QVERIFY(adminOwn > 0);
        // Nothing to save without a condition.
        QCOMPARE(clerkSchemes.Save(QStringLiteral("空"), QString(), QString()), -1);
        QCOMPARE(clerkSchemes.LastError(), QStringLiteral("没有设定条件。"));
        TConditions none(clerk.Data.get());
        QCOMPARE(clerkSchemes.SaveConditions(QStringLiteral("空"), &none, 0), -1);
        QCOMPARE(clerkSchemes.LastError(), QStringLiteral("没有设定条件。"));

        // Menus: the clerk sees his own only; the administrator his own and the public ones.
        bool ok = false;
        QCOMPARE(names(clerkSchemes.List(&ok)), QStringList{QStringLiteral("我的'方案@clerk")});
        QVERIFY(ok);
        // The administrator's list shows the public scheme before his own.
        QCOMPARE(names(adminSchemes.List()), (QStringList{QStringLiteral("公用@0.001"), QStringLiteral("管理员的@manager")}));
        // The clerk's visible list adds the public scheme after his own.
        QCOMPARE(names(clerkSchemes.ListVisible()), (QStringList{QStringLiteral("我的'方案@clerk"), QStringLiteral("公用@0.001")}));
        QCOMPARE(clerkSchemes.OwnNames(), QStringList{QStringLiteral("我的'方案")});

        // Loading: the stored texts are exactly what was saved.
        TQueryScheme scheme;
        QVERIFY(clerkSchemes.Load(own, &scheme));
        QCOMPARE(scheme.Condition, QStringLiteral(" (cm_name = 'O''Neil') "));
        QCOMPARE(scheme.Remark, QStringLiteral("<1><main><^>0<^>CM<^>存在<^><^><sub><^>0<^>cm_name<^>等于<^>O'Neil</sub></main>"));
        QCOMPARE(scheme.Kind(), 1);
        // Load refuses another user's private scheme.
        QVERIFY(!clerkSchemes.Load(adminOwn, &scheme));  // another user's own scheme
        TConditions target(clerk.Data.get());
        // A kind 1 scheme is rejected by target 0 and accepted by target 2.
        QVERIFY(!clerkSchemes.LoadInto(own, &target, 0));
        QCOMPARE(clerkSchemes.LastError(), QStringLiteral("此方案属于组合查询，不能在快捷查询中加载。"));
        QVERIFY(clerkSchemes.LoadInto(own, &target, 2));
        QCOMPARE(target.Item(0)->Row(0).Value, QStringLiteral("O'Neil"));

        // Saving under the same name replaces the scheme with a new ID.
        const int again = clerkSchemes.Save(QStringLiteral("我的'方案"), QStringLiteral("2=2"), scheme.Remark);
        // Reusing a name replaces the old row: the ID grows and the count stays at 1.
        QVERIFY(again > own);
        QCOMPARE(clerkSchemes.List().size(), 1);
        QCOMPARE(clerkSchemes.List().first().Condition, QStringLiteral("2=2"));

        // Deleting: a clerk only his own; the administrator any.
        QVERIFY(!clerkSchemes.Delete(pub));
        QVERIFY(!clerkSchemes.Delete(adminOwn));
        // Both failed deletions left the administrator's two schemes in place.
        QCOMPARE(adminSchemes.List().size(), 2);
        QVERIFY(clerkSchemes.Delete(again));
        QVERIFY(clerkSchemes.List().isEmpty());
        QVERIFY(adminSchemes.Delete(pub));
        QCOMPARE(names(adminSchemes.List()), QStringList{QStringLiteral("管理员的@manager")});
    }

    void wideTexts_data()
    {
        TestDb::AddEngineRows();
    }
    // The where expression and the scheme text are stored whole, however long.
    void wideTexts()
    {
        TUser admin = user(TestDb::InstalledDatabase(TestDb::CurrentEngine()), true);
        TQuerySchemes schemes(admin.Data.get());
        // A where text of 3000 x characters plus quotes and column name.
        const QString condition = QStringLiteral("cm_name = '") + QString(3000, QLatin1Char('x')) + QStringLiteral("'");
        // A kind 2 remark followed by 9000 CJK characters.
        const QString remark = QStringLiteral("<2>") + QString(9000, QChar(0x5f20));
        const int id = schemes.Save(QStringLiteral("长"), condition, remark);
        QVERIFY2(id > 0, qPrintable(schemes.LastError()));
        TQueryScheme scheme;
        QVERIFY(schemes.Load(id, &scheme));
        QCOMPARE(scheme.Condition, condition);
        QCOMPARE(scheme.Remark, remark);
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestQuerySchemes)
#include "tst_queryschemes.moc"
