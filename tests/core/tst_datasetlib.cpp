/*
 * Tests DataSetLib's rowset text form and the in-memory datasets built from it. A rowset is
 * written as a binary stream: a four-byte magic, a version number, then the fields and rows. That
 * stream is zlib-compressed and Base64-encoded into plain text. The tests send a real query's
 * results through the text and back, and check that every value type survives unchanged. They also
 * feed hand-built broken texts and require each one to be rejected without changing the target
 * dataset. The file ends with empty rowsets built from type names and with how those names map to
 * rowset types.
 */
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/QData.h"
#include "core/ToolLib.h"

#include <QBuffer>
#include <QDataStream>
#include <QTest>

namespace {

// A zlib stream of `raw` in the rowset text form (qCompress puts a length in front).
QString packed(const QByteArray& raw)
{
    // qCompress puts a 4-byte big-endian length in front of the zlib stream; cutting it off leaves
    // the bare zlib data the rowset text holds, so a hand-built body can be packed the same way.
    return ToolLib::Base64Encode(qCompress(raw).mid(4));
}

// The raw layout of a rowset written by hand: header, then the given body.
QByteArray rawRowset(quint16 version, const std::function<void(QDataStream&)>& body)
{
    QByteArray raw;
    QBuffer b(&raw);
    b.open(QIODevice::WriteOnly);
    // The magic goes in as raw bytes through the buffer, and the version follows through the
    // QDataStream. The stream is pinned to Qt_6_0 so the bytes match what the library reads.
    b.write("NVRS");
    QDataStream out(&b);
    out.setVersion(QDataStream::Qt_6_0);
    out << version;
    body(out);
    return raw;
}

TRowset sample()
{
    TRowset r;
    r.Fields = {QStringLiteral("name"), QStringLiteral("qty"), QStringLiteral("money"), QStringLiteral("fdate")};
    r.Types = {TRowsetType::Text, TRowsetType::Integer, TRowsetType::Float, TRowsetType::DateTime};
    r.Rows << QVariantList{QStringLiteral("张三"), QVariant(qlonglong(3)), QVariant(12.5),
                           QVariant(QDateTime(QDate(2024, 1, 15), QTime(9, 30)))};
    // The second row is all nulls, so tests that load sample() check null handling as well.
    r.Rows << QVariantList{QVariant(), QVariant(), QVariant(), QVariant()};
    return r;
}

}  // namespace

class TestDataSetLib : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TestDb::IsolateHome();
    }

    void roundTripOfAQuery_data()
    {
        TestDb::AddEngineRows();
    }
    void roundTripOfAQuery()
    {
        TQData d;
        QVERIFY(d.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())));
        QVERIFY(d.Exec(QStringLiteral("create table t_rs (id integer, name varchar(40), qty integer, "
                                      "money numeric(12,2), fdate timestamp, fday date)")));
        QVERIFY(d.Exec(QStringLiteral("insert into t_rs values (1, '张三', 3, 12.5, '2024-01-15 09:30:00', '2024-01-15')")));
        // Row 2 holds an apostrophe, a comma and double quotes in the text, a negative quantity
        // and a leap day. Row 3 is null in every column. The last column carries a non-ASCII
        // alias, so field names must survive the text too.
        QVERIFY(d.Exec(QStringLiteral("insert into t_rs values (2, 'O''Brien, \"x\"', -7, 0.01, '1999-12-31 23:59:59', '2000-02-29')")));
        QVERIFY(d.Exec(QStringLiteral("insert into t_rs values (3, null, null, null, null, null)")));
        TDataSet source(d.adocMain());
        source.SetSQL(QStringLiteral("select id, name, qty, money, fdate, fday, name as 名称 from t_rs order by id"));
        QVERIFY2(source.Open(), qPrintable(source.LastError()));
        // Only the second field gets a label. After the round trip the 7 labels come back with
        // empty strings in every other place.
        DataSetLib::SetDisplayLabels(&source, {QString(), QStringLiteral("姓名")});

        const QString text = DataSetLib::RecordsetToText(&source);
        QVERIFY(!text.isEmpty());
        static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+=*$"));
        // The text must be pure Base64 with optional padding, with no line breaks or other
        // characters.
        QVERIFY(base64.match(text).hasMatch());

        TDataSet target;
        QString error;
        QVERIFY2(DataSetLib::TextToRecordset(&target, text, &error), qPrintable(error));
        QCOMPARE(target.FieldNames(), source.FieldNames());
        QCOMPARE(target.RecordCount(), 3);
        QCOMPARE(DataSetLib::DisplayLabels(&target), (QStringList{QString(), QStringLiteral("姓名"), QString(), QString(),
                                                                   QString(), QString(), QString()}));
        for (int row = 0; row < 3; ++row) {
            QVERIFY(source.SetRecNo(row));
            QVERIFY(target.SetRecNo(row));
            // For each field, the null flag and the string form must match the source. This
            // compares values as text, so engine-specific types do not cause false failures.
            for (const QString& f : source.FieldNames()) {
                QCOMPARE(target.IsNull(f), source.IsNull(f));
                QCOMPARE(target.AsString(f), source.AsString(f));
            }
        }
        QVERIFY(target.SetRecNo(0));
        QCOMPARE(target.AsString(QStringLiteral("name")), QStringLiteral("张三"));
        QCOMPARE(target.AsInteger(QStringLiteral("qty")), 3);
        QCOMPARE(target.AsFloat(QStringLiteral("money")), 12.5);
        QCOMPARE(target.AsDateTime(QStringLiteral("fdate")), QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
        QCOMPARE(target.AsDate(QStringLiteral("fday")), QDate(2024, 1, 15));
        const int qtyType = target.FieldType(QStringLiteral("qty")).id();
        // The integer column may come back as Int or LongLong depending on the engine, while money
        // must be a double after loading.
        QVERIFY(qtyType == QMetaType::Int || qtyType == QMetaType::LongLong);
        QCOMPARE(target.FieldType(QStringLiteral("money")).id(), int(QMetaType::Double));
        QVERIFY(target.SetRecNo(1));
        QCOMPARE(target.AsString(QStringLiteral("name")), QStringLiteral("O'Brien, \"x\""));
        QCOMPARE(target.AsInteger(QStringLiteral("qty")), -7);
        QVERIFY(target.SetRecNo(2));
        QVERIFY(target.IsNull(QStringLiteral("fdate")));
        QVERIFY(target.IsNull(QStringLiteral("qty")));

        // The loaded rows can be edited in memory.
        QVERIFY(target.Edit());
        QVERIFY(target.SetValue(QStringLiteral("name"), QStringLiteral("李四")));
        QVERIFY2(target.Post(), qPrintable(target.LastError()));
        QCOMPARE(target.AsString(QStringLiteral("name")), QStringLiteral("李四"));
        // The edit is posted only in memory; the table still has no row named 李四, so the loaded
        // dataset is not tied to t_rs.
        QCOMPARE(d.OpenScalar(QStringLiteral("select count(*) from t_rs where name = '李四'")).toInt(), 0);
    }

    void emptyDataSetAndEmptyText()
    {
        TRowset r = sample();
        r.Rows.clear();
        TDataSet q;
        // A rowset with fields and no rows loads as an active dataset with 4 columns and 0
        // records, and the field list survives the text round trip.
        QVERIFY(DataSetLib::LoadRowset(&q, r));
        QCOMPARE(q.RecordCount(), 0);
        QCOMPARE(q.FieldCount(), 4);
        const QString text = DataSetLib::RecordsetToText(&q);
        QVERIFY(!text.isEmpty());
        TDataSet back;
        QVERIFY(DataSetLib::TextToRecordset(&back, text));
        QCOMPARE(back.FieldNames(), r.Fields);
        QCOMPARE(back.RecordCount(), 0);

        // An empty text does nothing.
        QVERIFY(DataSetLib::TextToRecordset(&back, QString()));
        QCOMPARE(back.FieldCount(), 4);
        // A closed dataset gives no text.
        TDataSet closed;
        // A dataset that was never opened gives an empty string, and so does a null pointer.
        QCOMPARE(DataSetLib::RecordsetToText(&closed), QString());
        QCOMPARE(DataSetLib::RecordsetToText(nullptr), QString());
    }

    void rowsetValuesKeepTheirTypes()
    {
        TRowset r;
        r.Fields = {QStringLiteral("t"), QStringLiteral("i"), QStringLiteral("f"), QStringLiteral("b"), QStringLiteral("d"),
                    QStringLiteral("dt"), QStringLiteral("tm"), QStringLiteral("bytes")};
        r.Types = {TRowsetType::Text, TRowsetType::Integer, TRowsetType::Float, TRowsetType::Boolean,
                   TRowsetType::Date, TRowsetType::DateTime, TRowsetType::Time, TRowsetType::Bytes};
        r.Labels = {QStringLiteral("文本"), QString(), QString(), QString(), QString(), QString(), QString(), QString()};
        // Edge values: CRLF inside text, 2^62 (beyond 32 bits), 0.1+0.2 (compared exactly, so the
        // double's bits must survive), an 1900 date, milliseconds, and bytes with a zero and 0xff.
        r.Rows << QVariantList{QStringLiteral("多行\r\n文本"), QVariant(qlonglong(1) << 62), QVariant(0.1 + 0.2), QVariant(true),
                               QVariant(QDate(1900, 1, 1)), QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999))),
                               QVariant(QTime(12, 0, 1)), QVariant(QByteArray("\x00\xff", 2))};
        r.Rows << QVariantList{QString(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()};
        QString error;
        const auto back = DataSetLib::TextToRowset(DataSetLib::RowsetToText(r), &error);
        QVERIFY2(back.has_value(), qPrintable(error));
        QCOMPARE(back->Fields, r.Fields);
        QCOMPARE(back->Types, r.Types);
        QCOMPARE(back->Labels, r.Labels);
        QCOMPARE(back->Rows.size(), 2);
        QCOMPARE(back->Rows[0], r.Rows[0]);
        QCOMPARE(back->Rows[0][1].toLongLong(), qlonglong(1) << 62);
        // An empty QString in a text column comes back as a string, not as an invalid variant; the
        // other seven nulls must come back invalid.
        QCOMPARE(back->Rows[1][0].metaType().id(), int(QMetaType::QString));  // empty text stays text
        for (int f = 1; f < 8; ++f)
            QVERIFY(!back->Rows[1][f].isValid());
    }

    void brokenTexts_data()
    {
        QTest::addColumn<QString>("text");
        const QString good = DataSetLib::RowsetToText(sample());
        QTest::newRow("not base64") << QStringLiteral("这不是数据");
        QTest::newRow("too short") << QStringLiteral("QQ=");
        QTest::newRow("base64 of plain bytes") << ToolLib::Base64Encode("hello world, no zlib here");
        // The length is rounded down to a multiple of 4 so the half is still valid Base64. For
        // example, 102 characters become 51, then 12 groups of 4, giving 48. The failure must then
        // come from decompressing or decoding.
        QTest::newRow("cut in half") << good.left(good.size() / 2 / 4 * 4);
        QString flipped = ToolLib::Base64Encode([&] {
            QByteArray b = ToolLib::Base64Decode(good);
            // One byte in the middle of the compressed data is changed while the Base64 text stays
            // valid.
            b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x55);
            return b;
        }());
        QTest::newRow("a byte changed") << flipped;
        QTest::newRow("other magic") << packed(QByteArray("XXXX\x00\x01", 6));
        // Version 2 with an otherwise complete body, so the rejection can come only from the
        // version number.
        QTest::newRow("newer version") << packed(rawRowset(2, [](QDataStream& out) {
            out << quint32(1) << QStringLiteral("a") << quint8(1) << QString() << quint32(0);
        }));
        // Only the magic, with no version after it, so reading stops at the very first field.
        QTest::newRow("header only") << packed(QByteArray("NVRS"));
        QTest::newRow("unknown field type") << packed(rawRowset(1, [](QDataStream& out) {
            // The hand-written body gives, in order, the field count, the name, a type byte, the
            // label, then the row count and a tag byte per value. This row puts an out-of-range
            // type byte in the type slot.
            out << quint32(1) << QStringLiteral("a") << quint8(99) << QString() << quint32(0);
        }));
        QTest::newRow("more rows than data") << packed(rawRowset(1, [](QDataStream& out) {
            // It claims a million rows but holds one value byte, so the reader must fail when the
            // data runs out.
            out << quint32(1) << QStringLiteral("a") << quint8(1) << QString() << quint32(1000000) << quint8(0);
        }));
        // A field count near the 32-bit limit with nothing behind it.
        QTest::newRow("huge field count") << packed(rawRowset(1, [](QDataStream& out) { out << quint32(0xFFFFFFF0); }));
        QTest::newRow("unknown value type") << packed(rawRowset(1, [](QDataStream& out) {
            out << quint32(1) << QStringLiteral("a") << quint8(1) << QString() << quint32(1) << quint8(42);
        }));
        QTest::newRow("trailing bytes") << packed(rawRowset(1, [](QDataStream& out) {
            // A complete one-row rowset followed by one extra byte, so leftover bytes also count
            // as broken.
            out << quint32(1) << QStringLiteral("a") << quint8(1) << QString() << quint32(1) << quint8(0) << quint8(0);
        }));
    }
    void brokenTexts()
    {
        QFETCH(QString, text);
        // The query keeps what it held.
        TDataSet q;
        // The dataset is loaded first, so the test can show that a failed load leaves it active
        // with the sample's 4 fields and 2 rows.
        QVERIFY(DataSetLib::LoadRowset(&q, sample()));
        QString error;
        QVERIFY(!DataSetLib::TextToRecordset(&q, text, &error));
        QVERIFY2(error.startsWith(QStringLiteral("无法转换数据")), qPrintable(error));
        QVERIFY(q.Active());
        QCOMPARE(q.FieldNames(), sample().Fields);
        QCOMPARE(q.RecordCount(), 2);
    }

    void newerVersionSaysSo()
    {
        // It is one above the current FormatVersion and has an empty body, so the version is the
        // only reason to reject it.
        const QString text = packed(rawRowset(DataSetLib::FormatVersion + 1, [](QDataStream&) {}));
        QString error;
        TDataSet q;
        QVERIFY(!DataSetLib::TextToRecordset(&q, text, &error));
        // A fresh dataset stays closed after the failure, and the error text names the version.
        QVERIFY(!q.Active());
        QVERIFY2(error.startsWith(QStringLiteral("无法转换数据：")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("版本")), qPrintable(error));
    }

    void createEmptyRowset()
    {
        TDataSet q;
        // Field names are positions "0" to "3", and each type name maps through
        // RowsetTypeFromName, so "float" gives a Double column. The three labels come back exactly
        // as given, including the trailing "|".
        QVERIFY(DataSetLib::CreateEmptyRowset(&q, {QStringLiteral("string"), QStringLiteral("string"), QStringLiteral("float"),
                                                   QStringLiteral("int")},
                                              20, {QStringLiteral("地区|"), QStringLiteral("产品"), QStringLiteral("2024")}));
        QVERIFY(q.Active());
        QCOMPARE(q.FieldNames(), (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        QCOMPARE(q.RecordCount(), 0);
        QCOMPARE(q.FieldType(QStringLiteral("2")).id(), int(QMetaType::Double));
        QCOMPARE(DataSetLib::DisplayLabels(&q),
                 (QStringList{QStringLiteral("地区|"), QStringLiteral("产品"), QStringLiteral("2024")}));
        // Rows are added in memory, numbers stay numbers.
        QVERIFY(q.Append());
        QVERIFY(q.SetValue(QStringLiteral("0"), QStringLiteral("华东")));
        // A string set into the float field is stored as the double 12.5.
        QVERIFY(q.SetValue(QStringLiteral("2"), QStringLiteral("12.5")));
        QVERIFY2(q.Post(), qPrintable(q.LastError()));
        QCOMPARE(q.RecordCount(), 1);
        QCOMPARE(q.Value(QStringLiteral("2")), QVariant(12.5));
        // A second rowset on the same thread does not disturb the first.
        TDataSet other;
        QVERIFY(DataSetLib::CreateEmptyRowset(&other, {QStringLiteral("string")}, 20, {}));
        QCOMPARE(q.RecordCount(), 1);
        // An empty type list or a null dataset is refused and returns false.
        QVERIFY(!DataSetLib::CreateEmptyRowset(&other, {}, 20, {}));
        QVERIFY(!DataSetLib::CreateEmptyRowset(nullptr, {QStringLiteral("string")}, 20, {}));
    }

    void typeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::newRow("string") << "string" << int(TRowsetType::Text);
        QTest::newRow("i4") << "i4" << int(TRowsetType::Integer);
        QTest::newRow("int") << "int" << int(TRowsetType::Integer);
        QTest::newRow("float") << "float" << int(TRowsetType::Float);
        QTest::newRow("r8") << "r8" << int(TRowsetType::Float);
        QTest::newRow("number") << "number" << int(TRowsetType::Float);
        QTest::newRow("dateTime") << "dateTime" << int(TRowsetType::DateTime);
        QTest::newRow("boolean") << "boolean" << int(TRowsetType::Boolean);
        // Names are matched as listed, with i4/int, float/r8/number as aliases. An unknown name
        // falls back to Text instead of failing.
        QTest::newRow("unknown") << "whatever" << int(TRowsetType::Text);
    }
    void typeNames()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        QCOMPARE(int(DataSetLib::RowsetTypeFromName(name)), type);
    }
};

QTEST_GUILESS_MAIN(TestDataSetLib)
#include "tst_datasetlib.moc"
