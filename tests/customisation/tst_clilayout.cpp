/*
 * Runs the CLI "layout" subcommand end to end against installed databases of each engine. "export"
 * writes TableInfo.tmp and Dictionary.tmp into a folder, "script" turns them into inputorder.sql
 * for a named engine, and "apply" runs such a script on a database. The tests pin down exit codes:
 * 0 for success, 2 for usage errors, and 1 for damaged files or refused layouts. Layout items that
 * are not columns are refused both when the script is written and when it is applied, and a
 * refused apply leaves the target as it was. initTestCase must run first so that RunCli finds the
 * command registered and logs into the temporary folder.
 */
#include "CliLayoutCommand.h"
#include "TestCli.h"
#include "TestDb.h"
#include "core/Log.h"
#include "core/SqlText.h"
#include "customisation/InputOrderDesign.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// `norvale-cli layout`: export, script and apply from the command line on both engines.
class TestCliLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Isolates the home folder so the CLI runs do not read or write the user's real settings.
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/cli.log");
        // Registers "layout" before any RunCli, otherwise the subcommand would be unknown.
        TCliLayoutCommand::Register();
    }

    // Adds one row per engine; CurrentEngine() then returns the engine of the running row.
    void exportScriptApply_data() { TestDb::AddEngineRows(); }
    void exportScriptApply()
    {
        const QString engine = TestDb::CurrentEngine();
        const TConnectionParams source = TestDb::InstalledDatabase(engine);
        {
            QSqlDatabase db = TestDb::Connect(source);
            QSqlQuery q(db);
            QVERIFY(q.exec("update tableinfo set displayname='会员''资料' where tablename='cm'"));
            QVERIFY(q.exec("insert into dictionary (tablename, fieldname, displayname, datatype) "
                           "values ('cm', 'cm_NEW_COLUMN_1', '新', 'int')"));
        }
        QTemporaryDir dir;
        TestDb::TCliResult r = TestDb::RunCli(source, {"layout", "export", dir.path()});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QVERIFY(QFile::exists(dir.filePath("TableInfo.tmp")));
        QVERIFY(QFile::exists(dir.filePath("Dictionary.tmp")));

        // Script generation needs the engine explicitly; leaving it out is a usage error (see
        // usage_data).
        r = TestDb::RunCli(source, {"layout", "script", dir.path(), "--engine", engine});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        const QString script = dir.filePath("inputorder.sql");
        QVERIFY(QFile::exists(script));

        // The target comes from a second InstalledDatabase call. The checks below expect the
        // source's edits in it after the script is applied.
        const TConnectionParams target = TestDb::InstalledDatabase(engine);
        // Two passes require that applying the same script again still succeeds.
        for (int pass = 0; pass < 2; ++pass) {
            r = TestDb::RunCli(target, {"layout", "apply", script});
            QVERIFY2(r.Code == 0, qPrintable(r.Err));
        }
        // PairRows joins two selected columns with "|" per row.
        QCOMPARE(TestDb::PairRows(target, "select tablename, displayname from tableinfo where tablename='cm'"),
                 QStringList{"cm|会员'资料"});
        QCOMPARE(TestDb::PairRows(target, "select fieldname, datatype from dictionary where fieldname='cm_NEW_COLUMN_1'"),
                 QStringList{"cm_NEW_COLUMN_1|int"});
        // The constant 1 gives PairRows its second column. The count of a new column's non-null
        // values is 0, which only proves the column exists.
        QCOMPARE(TestDb::PairRows(target, "select count(cm_new_column_1), 1 from cm"), QStringList{"0|1"});

        // PostgreSQL's form also runs in the SQL console
        if (engine == QLatin1String("postgres")) {
            // For PostgreSQL the same file must also run through the generic "sql --file" command.
            r = TestDb::RunCli(TestDb::InstalledDatabase(engine), {"sql", "--file", script});
            // Only the last 400 characters of stderr are shown on failure.
            QVERIFY2(r.Code == 0, qPrintable(r.Err.right(400)));
        }
    }

    // Every row here must end with exit code 2, the usage error.
    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList{"layout"};
        QTest::newRow("unknown") << QStringList{"layout", "print"};
        // "script" without --engine.
        QTest::newRow("no engine") << QStringList{"layout", "script", "/tmp"};
        // An engine name that the command does not support.
        QTest::newRow("bad engine") << QStringList{"layout", "script", "/tmp", "--engine", "mssql"};
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        const TestDb::TCliResult r = TestDb::RunCli(TestDb::InstalledDatabase("sqlite"), arguments);
        QCOMPARE(r.Code, 2);
    }

    void damagedExport()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("TableInfo.tmp"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A TableInfo.tmp with arbitrary bytes and no Dictionary.tmp.
        f.write("not a layout");
        f.close();
        const TestDb::TCliResult r =
            TestDb::RunCli(TestDb::InstalledDatabase("sqlite"), {"layout", "script", dir.path(), "--engine", "sqlite"});
        // Exit 1, not 2: the arguments are valid but the files are not.
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains("已损坏"), qPrintable(r.Err));
    }

    // Layouts come from outside the shop: an applied script whose layout names anything
    // but a column (of the table, or of cm in a display order) is refused as a whole,
    // the message naming the item; the names of real columns pass in any case.
    void applyRefusesItemsThatAreNoColumns_data()
    {
        // Rows are the product of the engines and the items below, with the expected verdict for
        // each.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("part");  // displayorder, inputorder or fieldname
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("accepted");
        // Refused kinds include sub-selects, statement separators, comments, quoted identifiers,
        // function calls, unknown names and names qualified by another table. Case differences and
        // a "cm." qualifier pass; the gm column fqty fails both bare and qualified.
        const QList<std::tuple<QString, QString, bool>> items{
            {"displayorder", "(select emp_pwd from emp_info limit 1)", false},
            {"displayorder", "cm_tel;delete from cm", false},
            {"displayorder", "cm_tel -- comment", false},
            {"displayorder", "\"cm_tel\"", false},
            {"displayorder", "cm_tel' or '1'='1", false},
            {"displayorder", "upper(cm_name)", false},
            {"displayorder", "no_such_column", false},
            {"displayorder", "emp_info.emp_pwd", false},
            {"displayorder", "gm.fqty", false},
            {"displayorder", "CM_TEL", true},
            {"displayorder", "cm.Cm_Tel", true},
            {"inputorder", "(select 1)", false},
            {"inputorder", "fqty", false},
            {"inputorder", "Cm_Tel", true},
            {"fieldname", "upper(cm_name)", false},
            {"fieldname", "emp_pwd", false},
            {"fieldname", "CM_WORK_TEL", true},
        };
        // The row name includes engine, part and item so every data tag is unique.
        for (const QString& engine : TestDb::Engines())
            for (const auto& [part, item, accepted] : items)
                QTest::newRow(qPrintable(engine + " " + part + ": " + item)) << engine << part << item << accepted;
    }
    void applyRefusesItemsThatAreNoColumns()
    {
        QFETCH(QString, engine);
        QFETCH(QString, part);
        QFETCH(QString, item);
        QFETCH(bool, accepted);
        const TConnectionParams target = TestDb::InstalledDatabase(engine);
        const QString before = TestDb::PairRows(target, "select displayorder, inputorder from tableinfo where tablename='cm'")
                                   .join('\n');
        QString statement;
        // A "fieldname" item renames the cm_work_tel Dictionary row. Order items go between two
        // valid entries in the CRLF-separated layout text, so only the middle one can cause a
        // refusal.
        if (part == "fieldname")
            statement = "UPDATE dictionary SET fieldname=" + SqlText::Quoted(item)
                        + ", displayname='新' WHERE tablename='cm' AND fieldname='cm_work_tel';";
        else
            statement = "UPDATE tableinfo SET " + part + "=" + SqlText::Quoted("cm_name\r\n" + item + "\r\ncm_id")
                        + " WHERE tablename='cm';";
        QTemporaryDir dir;
        const QString file = dir.filePath("inputorder.sql");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The first statement is harmless and comes before the checked one; "GO" ends the batch. A
        // refusal must undo this statement too, as checked afterwards.
        f.write(("UPDATE tableinfo SET displayname='改过' WHERE tablename='cm';\n" + statement + "\nGO\n").toUtf8());
        f.close();
        const TestDb::TCliResult r = TestDb::RunCli(target, {"layout", "apply", file});
        if (accepted) {
            QVERIFY2(r.Code == 0, qPrintable(r.Err));
            QCOMPARE(TestDb::PairRows(target, "select displayname, 1 from tableinfo where tablename='cm'"),
                     QStringList{"改过|1"});
            return;
        }
        // Refusal means exit 1, the not-a-column message, and the offending item named in stderr.
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains("布局中有不是数据库列的项目"), qPrintable(r.Err));
        // 客户资料 is the installed caption of cm, so the displayname update from the same script must
        // not remain.
        QVERIFY2(r.Err.contains(item), qPrintable(r.Err));
        // nothing of the script stays
        QCOMPARE(TestDb::PairRows(target, "select displayname, 1 from tableinfo where tablename='cm'"),
                 QStringList{"客户资料|1"});
        QCOMPARE(TestDb::PairRows(target, "select displayorder, inputorder from tableinfo where tablename='cm'").join('\n'),
                 before);
        // No Dictionary row may carry the caption 新 that the fieldname statement would have set.
        QCOMPARE(TestDb::PairRows(target, "select count(*), 1 from dictionary where displayname='新'"), QStringList{"0|1"});
    }

    // The script of an export whose display order holds a sub-select is not written.
    void scriptRefusesItemsThatAreNoFields_data() { TestDb::AddEngineRows(); }
    void scriptRefusesItemsThatAreNoFields()
    {
        const QString engine = TestDb::CurrentEngine();
        const TConnectionParams source = TestDb::InstalledDatabase(engine);
        {
            QSqlDatabase db = TestDb::Connect(source);
            QSqlQuery q(db);
            // The sub-select is written straight into the source's display order, bypassing the
            // designer's checks.
            QVERIFY(q.exec("update tableinfo set displayorder='cm_name\r\n(select emp_pwd from emp_info limit 1)' "
                           "where tablename='cm'"));
        }
        QTemporaryDir dir;
        TestDb::TCliResult r = TestDb::RunCli(source, {"layout", "export", dir.path()});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        // The export itself succeeds; only the script step refuses, with exit 1.
        r = TestDb::RunCli(source, {"layout", "script", dir.path(), "--engine", engine});
        QCOMPARE(r.Code, 1);
        // The refused item is quoted verbatim in the error.
        QVERIFY2(r.Err.contains("(select emp_pwd from emp_info limit 1)"), qPrintable(r.Err));
        // No partial inputorder.sql may be left behind.
        QVERIFY(!QFile::exists(dir.filePath("inputorder.sql")));

        // The designer refuses such an item too, naming it; the export's fields pass in
        // any case.
        TInputOrderDesign design;
        QString error;
        // Opens the exported folder; here the path is given with a trailing slash.
        QVERIFY2(design.Open(dir.path() + "/", &error), qPrintable(error));
        // Arguments are table, input order text, display field list, caption and error output. The
        // bad entry here is in the display list, and the error names it after the display-order
        // label.
        QVERIFY(!design.ApplyLayoutText("cm", "cm_name", {"cm_name", "upper(cm_name)"}, "客户资料", &error));
        QVERIFY2(error.contains("显示顺序：upper(cm_name)"), qPrintable(error));
        // The bad entry here is in the input order text; emp_pwd is not a cm column.
        QVERIFY(!design.ApplyLayoutText("cm", "cm_name\r\nemp_pwd", {"cm_name"}, "客户资料", &error));
        QVERIFY2(error.contains("录入顺序：emp_pwd"), qPrintable(error));
        // Accepting a valid layout replaces the stored sub-select, so the script written
        // afterwards succeeds.
        QVERIFY2(design.ApplyLayoutText("cm", "CM_NAME", {"Cm_Name", "cm.cm_tel"}, "客户资料", &error), qPrintable(error));
        // The files must be saved before the CLI reads the folder again.
        QVERIFY(design.SaveFiles(&error));
        r = TestDb::RunCli(source, {"layout", "script", dir.path(), "--engine", engine});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
    }
};

// Runs the slots without a window system.
QTEST_GUILESS_MAIN(TestCliLayout)
#include "tst_clilayout.moc"
