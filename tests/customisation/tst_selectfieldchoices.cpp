#include "TestDb.h"
#include "core/QData.h"
#include "customisation/SelectFieldChoices.h"

#include <QTest>

namespace {

TSelectFieldChoices sample()
{
    TSelectFieldChoices choices;
    choices.SetTables({
        {0, QStringLiteral("cm"), QStringLiteral("客户资料"),
         {{QStringLiteral("cm_name"), QStringLiteral("姓名")}, {QStringLiteral("memo"), QStringLiteral("备注")}}},
        {1, QStringLiteral("gm"), QStringLiteral("购买记录"),
         {{QStringLiteral("fboug1"), QStringLiteral("产品名称")}, {QStringLiteral("fmemo"), QStringLiteral("备注")}}},
        {3, QStringLiteral("health"), QStringLiteral("服务 记录"), {{QStringLiteral("fmemo"), QStringLiteral("备注")}}},
    });
    return choices;
}

}  // namespace

// The field chooser offers the fillable fields of each table by caption and finds
// the field a column title points to.
class TestSelectFieldChoices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("field");
        QTest::newRow("table caption and field caption") << QStringLiteral("购买记录 备注") << 1 << 1;
        QTest::newRow("a caption alone: first table having it") << QStringLiteral("备注") << 0 << 1;
        QTest::newRow("caption of a later table alone") << QStringLiteral("产品名称") << 1 << 0;
        QTest::newRow("known table, unknown field: nothing") << QStringLiteral("客户资料 产品名称") << -1 << -1;
        QTest::newRow("unknown table part: whole text searched") << QStringLiteral("其他 备注") << -1 << -1;
        QTest::newRow("field name is no caption") << QStringLiteral("cm_name") << -1 << -1;
        QTest::newRow("empty") << QString() << -1 << -1;
        // A table caption with a blank is not split there: the whole text is searched.
        QTest::newRow("caption with blank") << QStringLiteral("服务 记录 备注") << -1 << -1;
    }
    void find()
    {
        QFETCH(QString, text);
        QFETCH(int, page);
        QFETCH(int, field);
        const TSelectFieldChoices::TMatch match = sample().Find(text);
        QCOMPARE(match.Page, page);
        QCOMPARE(match.Field, field);
    }

    // The choices are the fields of the input order that are not read-only, by caption.
    void load_data() { TestDb::AddEngineRows(); }
    void load()
    {
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        TSelectFieldChoices choices;
        QVERIFY2(choices.Load(&data, {QStringLiteral("cm"), QStringLiteral("nosuchtable"), QStringLiteral("gm")},
                              {QStringLiteral("客户资料"), QStringLiteral("无"), QStringLiteral("购买记录")}),
                 qPrintable(choices.LastError()));
        QCOMPARE(choices.Tables().size(), 2);  // a table without rows gets no page
        const TSelectFieldChoices::TTable& cm = choices.Tables()[0];
        const TSelectFieldChoices::TTable& gm = choices.Tables()[1];
        QCOMPARE(cm.Index, 0);
        QCOMPARE(gm.Index, 2);
        QCOMPARE(gm.Caption, QStringLiteral("购买记录"));
        QStringList cmFields;
        for (const auto& f : cm.Fields)
            cmFields << f.Name;
        QVERIFY(cmFields.contains(QStringLiteral("cm_name")));
        QVERIFY(cmFields.contains(QStringLiteral("cm_tel")));
        QVERIFY(!cmFields.contains(QStringLiteral("cm_sum")));  // read-only (no data type)
        QStringList captions;
        for (const auto& f : gm.Fields)
            captions << f.Caption;
        QStringList sorted = captions;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(captions, sorted);  // by caption
        const TSelectFieldChoices::TMatch match = choices.Find(QStringLiteral("购买记录 产品名称"));
        QVERIFY(match.Found());
        QCOMPARE(gm.Fields[match.Field].Name, QStringLiteral("fboug1"));
        // a quote in a table name is a value, not SQL
        QVERIFY(choices.Load(&data, {QStringLiteral("cm' or '1'='1")}, {QStringLiteral("x")}));
        QVERIFY(choices.Tables().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSelectFieldChoices)
#include "tst_selectfieldchoices.moc"
