/*
 * Qt Test suite for the Envelope helpers over the cm table, one TestDb::TSession per engine row.
 * It checks that the display names offered for the table are unique and sorted by Chinese
 * collation, that the default selection picks the usual four names, and that names map back to
 * field names, with unknown or empty names giving an empty string. It also checks that
 * Envelope::Records builds one record per bookmark, in bookmark order, without moving the list.
 */
#include <QtTest>

#include "TestDb.h"
#include "TestSession.h"
#include "controls/Envelope.h"
#include "core/DataSet.h"
#include "core/TableInfo.h"

#include <QCollator>

// Envelope records: the fields offered by display name, and one record per bookmarked
// customer in bookmark order.
class TestEnvelope : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void fieldsByDisplayName_data() { TestDb::AddEngineRows(); }
    void fieldsByDisplayName()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        // The table info of cm supplies the display names and the field behind each of them.
        TTableInfo* info = s.Data.TableInfos()->GetTableInfo(QStringLiteral("cm"));
        QVERIFY(info);
        const QStringList names = Envelope::DisplayNames(*info);
        QVERIFY(names.contains(QStringLiteral("姓名")));
        QVERIFY(names.contains(QStringLiteral("邮政编码")));
        // removeDuplicates returns how many entries it removed, so zero means no name appears
        // twice; it runs on a copy because names is const.
        QCOMPARE(QStringList(names).removeDuplicates(), 0);
        // Each neighbouring pair must compare less or equal under the Chinese collator; a failure
        // prints the later name of the pair.
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        for (int i = 1; i < names.size(); ++i)
            QVERIFY2(collator.compare(names.at(i - 1), names.at(i)) <= 0, qPrintable(names.at(i)));

        // The preset gives the display names for post code, address, work unit and addressee.
        const TEnvelopeFields preset = Envelope::DefaultDisplayNames(*info);
        QCOMPARE(preset.Code, QStringLiteral("邮政编码"));
        QCOMPARE(preset.Address, QStringLiteral("联系地址"));
        QCOMPARE(preset.WorkUnit, QStringLiteral("工作单位"));
        QCOMPARE(preset.Name, QStringLiteral("姓名"));
        // Compared in lower case, so the case in which the table info keeps the field name does
        // not matter.
        QCOMPARE(Envelope::FieldOfDisplayName(*info, QStringLiteral("邮政编码")).toLower(), QStringLiteral("cm_post"));
        QCOMPARE(Envelope::FieldOfDisplayName(*info, QStringLiteral("没有这一项")), QString());
        QCOMPARE(Envelope::FieldOfDisplayName(*info, QString()), QString());
    }

    void recordsInBookmarkOrder_data() { TestDb::AddEngineRows(); }
    void recordsInBookmarkOrder()
    {
        TestDb::TSession s;
        // Opened with 5, after which the list below must hold exactly five customers.
        QVERIFY2(s.Open(TestDb::CurrentEngine(), 5), qPrintable(s.Error));
        // Every row gets the same post code and work unit so each record can be compared with
        // constants.
        QVERIFY2(s.Exec(QStringLiteral("update cm set cm_post='200001', cm_work_unit='星岚贸易'")), qPrintable(s.Error));
        TDataSet list(s.Data.adocMain());
        QVERIFY(s.Data.Open(QStringLiteral("select id, cm_name, cm_address, cm_post, cm_work_unit, cm_sex from cm order by id"),
                            &list));
        QCOMPARE(list.RecordCount(), 5);
        QList<TDataSet::TBookmark> marks;
        QStringList names, sexes;
        // Bookmarks are taken out of order (rows 3, 0, 1), with the expected names and sexes
        // collected in the same order; each name carries the suffix " 收" that the records add.
        for (const int row : {3, 0, 1}) {
            list.SetRecNo(row);
            marks << list.GetBookmark();
            names << list.AsString(QStringLiteral("cm_name")) + QStringLiteral(" 收");
            sexes << list.AsString(QStringLiteral("cm_sex"));
        }
        // The list is parked on row 2 to check that building the records brings it back there.
        list.SetRecNo(2);
        // Fields in the order Code, Address, WorkUnit, Name; the empty work unit means that part
        // is not chosen.
        const TEnvelopeFields fields{QStringLiteral("cm_post"), QStringLiteral("cm_address"), QString(),
                                     QStringLiteral("cm_name")};
        const QList<TEnvelopeRecord> records = Envelope::Records(list, marks, fields);
        QCOMPARE(list.RecNo(), 2);  // the list stays where it was
        QCOMPARE(records.size(), 3);
        for (int i = 0; i < records.size(); ++i) {
            QCOMPARE(records.at(i).Name, names.at(i));
            QCOMPARE(records.at(i).Code, QStringLiteral("200001"));
            QCOMPARE(records.at(i).WorkUnit, QString());  // not chosen
            QCOMPARE(records.at(i).Sex, sexes.at(i));
            QVERIFY(!records.at(i).Address.isEmpty());
        }
        // a field the list lacks prints empty
        const QList<TEnvelopeRecord> missing =
            Envelope::Records(list, marks.mid(0, 1), {QStringLiteral("no_such"), {}, {}, {}});
        QCOMPARE(missing.at(0).Code, QString());
        QCOMPARE(missing.at(0).Name, QStringLiteral(" 收"));
    }
};

QTEST_GUILESS_MAIN(TestEnvelope)
#include "tst_envelope.moc"
