/*
 * Tests ResultCsv: how single values are quoted, the saved file with its byte-order mark, headings
 * and CRLF line ends, and two failed saves. A full disk is imitated by giving TSafeFileWriter a
 * device whose every write fails, which shows that a failed save leaves the earlier file as it
 * was.
 */
#include "TestDb.h"
#include "analysis/ResultCsv.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/SafeFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Fails every write, like a full disk.
class TFullDisk : public QIODevice {
protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override
    {
        // The error string is set before -1 is returned, so the writer has a reason to report.
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }
};

TRowset sample()
{
    TRowset r;
    r.Fields = {"name", "note", "qty"};
    r.Types = {TRowsetType::Text, TRowsetType::Text, TRowsetType::Float};
    // The empty third label makes that heading fall back to the field name, and the second row
    // holds nulls and an empty string.
    r.Labels = {"姓名", "备注, 说明", ""};
    r.Rows << QVariantList{"张三", "a \"b\"", 2.5};
    r.Rows << QVariantList{QVariant(), "", QVariant()};
    return r;
}

}  // namespace

// A result saved as comma-separated values.
class TestResultCsv : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void quoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "华北2019" << "华北2019";
        QTest::newRow("empty stays empty") << "" << "";
        // A value is quoted when it holds a blank, comma, quote, line break or tab, and inner
        // quotes are doubled.
        QTest::newRow("blank") << "a b" << "\"a b\"";
        QTest::newRow("comma") << "1,5" << "\"1,5\"";
        QTest::newRow("quote doubled") << "say \"hi\"" << "\"say \"\"hi\"\"\"";
        QTest::newRow("line break") << "a\r\nb" << "\"a\r\nb\"";
        QTest::newRow("tab") << "a\tb" << "\"a\tb\"";
        QTest::newRow("level separator is no reason") << "2019|12" << "2019|12";
    }
    void quoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(ResultCsv::Quoted(value), written);
    }

    void savesHeadingsAndRows()
    {
        TDataSet data;
        QVERIFY(DataSetLib::LoadRowset(&data, sample()));
        QTemporaryDir dir;
        const QString file = dir.filePath("result.csv");
        QString error;
        // The columns shown: the note column is hidden.
        QList<ResultCsv::TColumn> columns = ResultCsv::AllColumns(&data);
        QCOMPARE(columns.size(), 3);
        QCOMPARE(columns[2].Heading, QString("qty"));  // no label: the field name
        // Dropping column 1 writes only name and qty, and the row of nulls becomes a lone comma.
        columns.removeAt(1);
        QVERIFY2(ResultCsv::Save(&data, columns, file, &error), qPrintable(error));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("\xEF\xBB\xBF") + QString("姓名,qty\r\n张三,2.5\r\n,\r\n").toUtf8());

        // mid(3) drops the three-byte mark. With all columns, the comma in the label and the
        // quotes in the note are both quoted.
        QCOMPARE(QString::fromUtf8(ResultCsv::Text(&data, ResultCsv::AllColumns(&data)).mid(3)),
                 QString("姓名,\"备注, 说明\",qty\r\n张三,\"a \"\"b\"\"\",2.5\r\n,,\r\n"));
    }

    void failures()
    {
        TDataSet data;
        QVERIFY(DataSetLib::LoadRowset(&data, sample()));
        QTemporaryDir dir;
        QString error;
        // A folder that does not exist fails with the general save message.
        QVERIFY(!ResultCsv::Save(&data, ResultCsv::AllColumns(&data), dir.filePath("missing/result.csv"), &error));
        QCOMPARE(error, QString("保存文件失败！"));

        // A full disk leaves the file that was there.
        const QString file = dir.filePath("kept.csv");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        // Every device the writer opens now fails on write; the factory is cleared right after the
        // save.
        TSafeFileWriter::SetDeviceFactoryForTests([](const QString&) { return std::make_unique<TFullDisk>(); });
        const bool saved = ResultCsv::Save(&data, ResultCsv::AllColumns(&data), file, &error);
        TSafeFileWriter::SetDeviceFactoryForTests({});
        QVERIFY(!saved);
        QVERIFY2(error.startsWith("文件保存错误:"), qPrintable(error));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The failed write leaves the old content in place.
        QCOMPARE(f.readAll(), QByteArray("old"));
    }
};

QTEST_GUILESS_MAIN(TestResultCsv)
#include "tst_resultcsv.moc"
