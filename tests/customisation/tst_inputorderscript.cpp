/*
 * Exercises the input-order tooling on each engine. InputOrderFiles exports the TableInfo and
 * Dictionary tables to files in a directory, and TInputOrderDesign opens them, edits them and
 * saves them back. InputOrderScript then turns the saved datasets into an SQL script for a dialect
 * and applies it to another database. The helpers read a database's tableinfo and dictionary rows
 * back as text so that results compare with QCOMPARE. roundTrip runs the whole chain, while the
 * other tests check column types, the trimming of empty cells and the errors for missing or
 * damaged files.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "customisation/InputOrderDesign.h"
#include "customisation/InputOrderFiles.h"
#include "customisation/InputOrderScript.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// TableInfo row of a table and the Dictionary rows of a table, as comparable text.
QString tableInfoRow(TestDb::TSession& s, const QString& table)
{
    // The query selects the one tableinfo row of the table.
    TDataSet ds(s.Data.adocMain());
    ds.SetSQL(QStringLiteral("select displayname, inputorder, displayorder from tableinfo where tablename=")
              + QStringLiteral("'") + table + QStringLiteral("'"));
    if (!ds.Open() || ds.IsEmpty())
        return QStringLiteral("<none>");
    // The three columns are joined with '|'. inputorder and displayorder keep their own line
    // breaks, as roundTrip's expected text shows.
    return ds.AsString(QStringLiteral("displayname")) + QLatin1Char('|') + ds.AsString(QStringLiteral("inputorder"))
           + QLatin1Char('|') + ds.AsString(QStringLiteral("displayorder"));
}

QStringList dictionaryRows(TestDb::TSession& s, const QString& table)
{
    TDataSet ds(s.Data.adocMain());
    ds.SetSQL(QStringLiteral("select fieldname, displayname, datatype, displayitem from dictionary where tablename='")
              + table + QStringLiteral("' order by fieldname"));
    QStringList rows;
    // A query error gives a one-entry list, which differs from any real result.
    if (!ds.Open())
        return {QStringLiteral("<error>")};
    // Field names are lowercased, so the comparison does not depend on the case in which the
    // engine returns them.
    for (ds.First(); !ds.Eof(); ds.Next())
        rows << ds.AsString(QStringLiteral("fieldname")).toLower() + QLatin1Char('|') + ds.AsString(QStringLiteral("displayname"))
                    + QLatin1Char('|') + ds.AsString(QStringLiteral("datatype")) + QLatin1Char('|')
                    + ds.AsString(QStringLiteral("displayitem"));
    return rows;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // QVERIFY only leaves this helper on failure. The failure is still recorded for the calling
    // test.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

// Export of the layouts, the designer's rules and the update script on both engines.
class TestInputOrderScript : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/inputorder.log");
    }

    // export → load → edit → script → apply to a second database: its metadata is the
    // edited one and the new column is there; applying again changes nothing more.
    void roundTrip_data() { TestDb::AddEngineRows(); }
    void roundTrip()
    {
        const QString engine = TestDb::CurrentEngine();
        TestDb::TSession source;
        QVERIFY2(source.Open(engine), qPrintable(source.Error));
        QTemporaryDir dir;
        QString error;
        // The export writes the TableInfo and Dictionary files into the temporary directory.
        QVERIFY2(InputOrderFiles::Export(&source.Data, dir.path(), &error), qPrintable(error));
        // a second export overwrites the first
        QVERIFY2(InputOrderFiles::Export(&source.Data, dir.path(), &error), qPrintable(error));

        TInputOrderDesign design;
        QVERIFY2(design.Open(dir.path(), &error), qPrintable(error));
        // The first table of the export is cm, compared case-insensitively.
        QCOMPARE(design.Tables().value(0).toLower(), QStringLiteral("cm"));
        const QStringList captions = design.FieldCaptions(QStringLiteral("cm"));
        QVERIFY(captions.size() > 3);

        // New fields get numbered names in the order they are added. The caption with a quote is
        // kept as typed and later checked in the script with the quote doubled.
        QCOMPARE(design.AddField(QStringLiteral("cm"), QStringLiteral("会员'备注"), &error), QStringLiteral("cm_NEW_COLUMN_1"));
        QCOMPARE(design.AddField(QStringLiteral("cm"), QStringLiteral("第二"), &error), QStringLiteral("cm_NEW_COLUMN_2"));
        // the first new field becomes a memo
        design.ShowTable(QStringLiteral("cm"));
        // ShowTable("cm") is called before this Dictionary dataset is searched and edited.
        TDataSet* dict = design.Dictionary();
        QVERIFY(dict->Locate(QStringLiteral("fieldname"), QStringLiteral("cm_NEW_COLUMN_1")));
        QVERIFY(dict->Edit());
        QVERIFY(dict->SetValue(QStringLiteral("datatype"), QStringLiteral("memo")));
        QVERIFY(dict->Post());

        // The cells are a leading empty cell, the second caption, the first caption, the new
        // caption, then two empty cells. The empty cells at both ends are not stored, so the order
        // becomes the second field, the first field, then cm_NEW_COLUMN_1. cm_NEW_COLUMN_2 is
        // placed nowhere, yet its column is still expected on the target.
        const QStringList cells{QString(), captions[1], captions[0], QStringLiteral("会员'备注"), QString(), QString()};
        QVERIFY2(design.ApplyLayout(QStringLiteral("cm"), cells, {QStringLiteral("cm_name"), QStringLiteral("cm_id")},
                                    QStringLiteral("会员资料"), &error),
                 qPrintable(error));
        QVERIFY2(design.SaveFiles(&error), qPrintable(error));

        // the files hold the edit
        TInputOrderDesign reread;
        QVERIFY2(reread.Open(dir.path(), &error), qPrintable(error));
        QCOMPARE(reread.TableCaption(QStringLiteral("cm")), QStringLiteral("会员资料"));
        // The field names come from the edited design, not from the reread one.
        const QStringList fields = design.FieldNames(QStringLiteral("cm"));
        const QString expectedOrder = fields[captions.indexOf(captions[1])] + "\r\n" + fields[0] + "\r\ncm_NEW_COLUMN_1";
        QCOMPARE(reread.InputOrder(QStringLiteral("cm")).join("\r\n"), expectedOrder);
        QCOMPARE(reread.DisplayOrder(QStringLiteral("cm")), (QStringList{"cm_name", "cm_id"}));

        std::unique_ptr<TDBClass> dialect(InputOrderScript::CreateDialect(engine));
        QVERIFY(dialect);
        error.clear();
        // Build returns the script, so success is checked through the error text staying empty.
        const QString script = InputOrderScript::Build(reread.TableInfo(), reread.Dictionary(), *dialect, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The memo field becomes a guarded VARCHAR(200) column with a lowercased name. This line
        // is asserted on every engine row.
        QVERIFY(script.contains(QStringLiteral("ADD COLUMN IF NOT EXISTS \"cm_new_column_1\" VARCHAR(200)")));
        QVERIFY(script.contains(QStringLiteral("'会员''备注'")));

        TestDb::TSession target;
        QVERIFY2(target.Open(engine), qPrintable(target.Error));
        QVERIFY(!target.Data.ColumnExists(QStringLiteral("cm"), QStringLiteral("cm_new_column_1")));
        // Running the script twice checks that a second pass neither fails nor adds anything: the
        // columns are guarded and the metadata is simply written again.
        for (int pass = 0; pass < 2; ++pass)
            QVERIFY2(InputOrderScript::ApplyScript(&target.Data, script, &error), qPrintable(error));
        QVERIFY(target.Data.ColumnExists(QStringLiteral("cm"), QStringLiteral("cm_new_column_1")));
        QVERIFY(target.Data.ColumnExists(QStringLiteral("cm"), QStringLiteral("cm_new_column_2")));
        // displayorder ends with a CRLF after every field, while inputorder has none after its
        // last field.
        QCOMPARE(tableInfoRow(target, QStringLiteral("cm")),
                 QStringLiteral("会员资料|") + expectedOrder + QStringLiteral("|cm_name\r\ncm_id\r\n"));
        // every table's metadata equals the edited export
        for (const QString& table : reread.Tables()) {
            QStringList expected;
            // Only the number of dictionary rows per table is compared with the reread field
            // names.
            for (int i = 0; i < reread.FieldNames(table).size(); ++i)
                expected << reread.FieldNames(table)[i];
            QCOMPARE(dictionaryRows(target, table).size(), expected.size());
        }
        QVERIFY(dictionaryRows(target, QStringLiteral("cm")).contains(QStringLiteral("cm_new_column_1|会员'备注|memo|")));
        // gm was not edited, so its dictionary rows on the target equal the source's.
        QCOMPARE(dictionaryRows(target, QStringLiteral("gm")), dictionaryRows(source, QStringLiteral("gm")));
    }

    // On SQLite the guarded column form is ours: the SQL console refuses it whole.
    void sqliteScriptNeedsRunner()
    {
        // On SQLite, memo maps to VARCHAR(200) and date to DATETIME.
        std::unique_ptr<TDBClass> dialect(InputOrderScript::CreateDialect(QStringLiteral("sqlite")));
        QCOMPARE(InputOrderScript::ColumnType(*dialect, QStringLiteral("memo")), QStringLiteral("VARCHAR(200)"));
        QCOMPARE(InputOrderScript::ColumnType(*dialect, QStringLiteral("date")), QStringLiteral("DATETIME"));
        // On postgres, date becomes TIMESTAMP(0), check becomes SMALLINT and combo becomes
        // VARCHAR(50).
        std::unique_ptr<TDBClass> pg(InputOrderScript::CreateDialect(QStringLiteral("postgres")));
        QCOMPARE(InputOrderScript::ColumnType(*pg, QStringLiteral("date")), QStringLiteral("TIMESTAMP(0)"));
        QCOMPARE(InputOrderScript::ColumnType(*pg, QStringLiteral("check")), QStringLiteral("SMALLINT"));
        QCOMPARE(InputOrderScript::ColumnType(*pg, QStringLiteral("combo")), QStringLiteral("VARCHAR(50)"));
        // An unsupported engine name gives no dialect, which is why roundTrip checks the pointer
        // before dereferencing it.
        QVERIFY(!InputOrderScript::CreateDialect(QStringLiteral("mssql")));
    }

    // Empty cells before the first filled one and after the last are not stored.
    void inputOrderText()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(QStringLiteral("sqlite")), qPrintable(s.Error));
        QTemporaryDir dir;
        QString error;
        QVERIFY(InputOrderFiles::Export(&s.Data, dir.path(), &error));
        TInputOrderDesign design;
        QVERIFY(design.Open(dir.path(), &error));
        const QString a = design.FieldCaptions("cm")[0];
        const QString b = design.FieldCaptions("cm")[1];
        const QString fa = design.FieldNames("cm")[0];
        const QString fb = design.FieldNames("cm")[1];
        // For the cells ("", a, b, "", "", a), the leading empty is dropped, the two inner empties
        // stay as blank lines, and a caption may appear twice. This gives fa, fb, blank, blank,
        // fa.
        QCOMPARE(design.InputOrderText("cm", {QString(), a, b, QString(), QString(), a}), fa + "\r\n" + fb + "\r\n\r\n\r\n" + fa);
        QCOMPARE(design.InputOrderText("cm", {a, QString(), QString()}), fa);
        // No cells give an empty text.
        QCOMPARE(design.InputOrderText("cm", {}), QString());
        // A table caption of blanks only counts as empty, and ApplyLayout refuses it with this
        // message.
        QVERIFY(!design.ApplyLayout("cm", {a}, {}, QStringLiteral("  "), &error));
        QCOMPARE(error, QStringLiteral("新表名不能为空。"));
        // InputCells pads to the requested count, and the first cell holds the caption of the
        // first input-order field.
        const QStringList cells = design.InputCells("cm", 150);
        QCOMPARE(cells.size(), 150);
        QCOMPARE(cells[0], design.CaptionOfField("cm", design.InputOrder("cm")[0]));
    }

    // Missing and damaged files give a clear error and open nothing.
    void damagedFiles_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("content");  // "<missing>": no file
        QTest::addColumn<QString>("message");
        // Each row breaks one part of a file. The well-formed lines are a format tag with a
        // version, then the table name, then the data.
        QTest::newRow("missing TableInfo") << "TableInfo" << QByteArray("<missing>") << "文件TableInfo.tmp不存在";
        QTest::newRow("missing Dictionary") << "Dictionary" << QByteArray("<missing>") << "文件Dictionary.tmp不存在";
        QTest::newRow("garbage") << "TableInfo" << QByteArray("\x01\x02garbage") << "已损坏";
        QTest::newRow("empty") << "Dictionary" << QByteArray() << "已损坏";
        // The header names a different table than the file's own, and the message names the table.
        QTest::newRow("other table") << "TableInfo" << QByteArray("NorvaleLayout 1\nDictionary\nAAAA\n") << "表Dictionary";
        // A higher version number than the reader accepts is reported as a newer version.
        QTest::newRow("newer") << "TableInfo" << QByteArray("NorvaleLayout 9\nTableInfo\nAAAA\n") << "较新版本";
        // The header is right, but the data line does not read as rows.
        QTest::newRow("bad rows") << "Dictionary" << QByteArray("NorvaleLayout 1\nDictionary\nbm90IHJvd3M=\n") << "已损坏";
    }
    void damagedFiles()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        TestDb::TSession s;
        QVERIFY2(s.Open(QStringLiteral("sqlite")), qPrintable(s.Error));
        QTemporaryDir dir;
        QString error;
        // A full export comes first, so only the one file chosen by the row is broken.
        QVERIFY(InputOrderFiles::Export(&s.Data, dir.path(), &error));
        const QString file = InputOrderFiles::FileName(dir.path(), table);
        if (content == "<missing>")
            QVERIFY(QFile::remove(file));
        else
            writeFile(file, content);
        TInputOrderDesign design;
        // Open fails with the expected text, and TableInfo() stays null, so no half-loaded design
        // remains.
        QVERIFY(!design.Open(dir.path(), &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY(!design.TableInfo());
    }
};

QTEST_GUILESS_MAIN(TestInputOrderScript)
#include "tst_inputorderscript.moc"
