/*
 * Unit-tests the FieldKinds helpers without an application object: the ordered kind captions and
 * their data types, new-column naming, the plain-name check, validation of a new column's default,
 * and the SQL column type and default literal built from a TNewColumn.
 */
#include "customisation/FieldKinds.h"

#include <QtTest>

class TestFieldKinds : public QObject {
    Q_OBJECT

private slots:
    void kindsInOrder()
    {
        QCOMPARE(FieldKinds::Captions(), (QStringList{"只读", "文本", "整数", "数字", "逻辑", "下拉", "颜色", "日期", "多行文本"}));
        QCOMPARE(FieldKinds::DataTypeOf("多行文本"), QStringLiteral("memo"));
        QCOMPARE(FieldKinds::DataTypeOf("只读"), QString());
        // CaptionOf ignores case, and an unknown type is returned unchanged.
        QCOMPARE(FieldKinds::CaptionOf("COMBO"), QStringLiteral("下拉"));
        QCOMPARE(FieldKinds::CaptionOf("cndate"), QStringLiteral("cndate"));
    }

    void newColumnName_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList{"cm_id"} << "cm_NEW_COLUMN_1";
        // Taken names are compared without regard to case.
        QTest::newRow("first taken") << QStringList{"CM_new_column_1"} << "cm_NEW_COLUMN_2";
        // The lowest free number is used, so a gap at 2 is filled first.
        QTest::newRow("gap") << QStringList{"cm_NEW_COLUMN_1", "cm_NEW_COLUMN_3"} << "cm_NEW_COLUMN_2";
    }
    void newColumnName()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QCOMPARE(FieldKinds::NewColumnName("cm", taken), expected);
    }

    void plainNames()
    {
        // Underscores are allowed; names with a separator or space, a leading digit, or no
        // characters are refused.
        QVERIFY(FieldKinds::IsPlainName("t_familymember"));
        QVERIFY(!FieldKinds::IsPlainName("cm;drop table cm"));
        QVERIFY(!FieldKinds::IsPlainName("1cm"));
        QVERIFY(!FieldKinds::IsPlainName(""));
    }

    // The checks of the new-column dialog's "确定".
    void checkDefault_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("notNull");
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("message");
        // An empty message means the column passes; text and memo need no default even when
        // required.
        QTest::newRow("text needs nothing") << "string" << "" << true << 0 << "";
        QTest::newRow("memo needs nothing") << "memo" << "" << true << 0 << "";
        QTest::newRow("required without default") << "int" << "" << true << 0 << "错误：如果不可以为空，必须设定缺省值";
        // A check column with an empty default is treated as required.
        QTest::newRow("check always required") << "check" << "" << true << 0 << "错误：如果不可以为空，必须设定缺省值";
        QTest::newRow("check 2") << "check" << "2" << true << 0 << "错误：缺省值只能为0或1";
        QTest::newRow("check 1") << "check" << "1" << true << 0 << "";
        QTest::newRow("check 0") << "check" << "0" << true << 0 << "";
        // A fractional value is not a valid int default.
        QTest::newRow("int text") << "int" << "1.5" << false << 0 << "错误：缺省值应该是合法的整数";
        QTest::newRow("int ok") << "int" << "-7" << false << 0 << "";
        QTest::newRow("numeric text") << "numeric" << "abc" << false << 0 << "错误：缺省值应该是合法的数字";
        QTest::newRow("numeric ok") << "numeric" << "1.25" << false << 0 << "";
        // Month 13 is refused, while the unpadded leap day 2024-2-29 passes.
        QTest::newRow("date bad") << "date" << "2024-13-01" << false << 0 << "错误：缺省值应该是合法的日期";
        QTest::newRow("date ok") << "date" << "2024-2-29" << false << 0 << "";
        // A combo needs a list code other than 0, whatever its default.
        QTest::newRow("combo without list") << "combo" << "" << false << 0 << "错误：请选择一个分类";
        QTest::newRow("combo with list") << "combo" << "金卡" << false << 3 << "";
        // An empty default passes when the column may be null.
        QTest::newRow("optional empty") << "int" << "" << false << 0 << "";
    }
    void checkDefault()
    {
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(bool, notNull);
        QFETCH(int, list);
        QFETCH(QString, message);
        TNewColumn c;
        c.DataType = type;
        c.Default = value;
        c.NotNull = notNull;
        c.ListCode = list;
        QCOMPARE(FieldKinds::CheckDefault(c), message);
    }

    void columnTypesAndDefaults()
    {
        TNewColumn c;
        c.DataType = "string";
        c.Length = 9000;
        c.Default = "O'Brien";
        // Length 9000 is capped at varchar(8000).
        QCOMPARE(FieldKinds::ColumnType(c, nullptr), QStringLiteral("varchar(8000)"));
        // The single quote is doubled inside the literal.
        QCOMPARE(FieldKinds::DefaultLiteral(c), QStringLiteral("'O''Brien'"));
        c.DataType = "numeric";
        c.Length = 19;
        c.Scale = 6;
        c.Default = "1.50";
        // Scale 6 comes out as 4 in the column type.
        QCOMPARE(FieldKinds::ColumnType(c, nullptr), QStringLiteral("numeric(19,4)"));
        // Numeric defaults lose trailing zeros.
        QCOMPARE(FieldKinds::DefaultLiteral(c), QStringLiteral("1.5"));
        c.DataType = "date";
        c.Default = "2024/2/3";
        // Slash-separated dates become zero-padded ISO literals.
        QCOMPARE(FieldKinds::DefaultLiteral(c), QStringLiteral("'2024-02-03'"));
        c.DataType = "";
        // An empty type gives no column type.
        QCOMPARE(FieldKinds::ColumnType(c, nullptr), QString());
    }
};

// Runs without any QApplication, since no widget or event loop is used.
QTEST_APPLESS_MAIN(TestFieldKinds)
#include "tst_fieldkinds.moc"
