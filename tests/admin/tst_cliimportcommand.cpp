/*
 * Drives the command-line import end to end on each database engine. It writes a small UTF-8 CSV
 * into a temporary directory and runs the import through TestDb::RunCli. It then checks exit
 * codes, the printed tally, and the row counts of cm and gm, read back over a separate connection
 * after each step.
 */
#include "TestCli.h"
#include "TestDb.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a single-value query on a fresh connection and returns its first column as an int. It
// returns -1 when the query fails or yields no row, so a failing query can never pass for an
// expected count of 0.
int count(const TConnectionParams& params, const QString& sql)
{
    QSqlDatabase db = TestDb::Connect(params);
    QSqlQuery q(db);
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

}  // namespace

// `import FILE` with a column map, the duplicate modes and `--undo-last`, as a user would.
class TestCliImportCommand : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

    // Writes the text as UTF-8 into FDir and returns the path whether or not the file could be
    // opened.
    QString writeCsv(const QString& name, const QString& text)
    {
        const QString file = FDir.filePath(name);
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8());
        return file;
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void importAndUndo_data() { TestDb::AddEngineRows(); }
    void importAndUndo()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        // the third column has a header of no field: --map gives it one
        const QString file = writeCsv(QStringLiteral("purchases.csv"),
                                      QStringLiteral("姓名,联系电话,商品\n周一,131,茶叶\n吴二,132,香皂\n周一,131,毛巾\n"));
        // The first run has no map and exits 1 with an error naming column 3. No cm row appears,
        // so the refusal comes before anything is inserted.
        TestDb::TCliResult r = TestDb::RunCli(params, {"import", file});
        QCOMPARE(r.Code, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("第3列（商品）没有对应的字段。")), qPrintable(r.Err));
        QCOMPARE(count(params, "select count(*) from cm"), 0);

        // The third data row repeats the first row's name and telephone, so skip mode reports 2
        // successes and 1 duplicate. That leaves two customers with one gm row each.
        r = TestDb::RunCli(params, {"import", file, "--map", "3=gm.fboug1", "--mode", "skip"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(r.Out, QStringLiteral("2 条成功 0 条失败 1 条重复\n"));
        QCOMPARE(count(params, "select count(*) from cm"), 2);
        QCOMPARE(count(params, "select count(*) from gm"), 2);

        // This run maps the same column by its header name instead of its number. With dedup on
        // cm_name, cm stays at 2 while every row adds a purchase: 2 + 3 = 5 gm rows.
        r = TestDb::RunCli(params, {"import", file, "--map", "商品=gm.fboug1", "--mode", "append", "--dedup", "cm_name"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(count(params, "select count(*) from cm"), 2);
        QCOMPARE(count(params, "select count(*) from gm"), 5);

        // Undo removes only the three gm rows of the last import, back to 2, and keeps the
        // customers of the first one.
        r = TestDb::RunCli(params, {"import", "--undo-last"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        QCOMPARE(count(params, "select count(*) from gm"), 2);
        QCOMPARE(count(params, "select count(*) from cm"), 2);

        // An unknown mode and a dedup list with a non-field entry both exit 2, and cm is
        // unchanged.
        r = TestDb::RunCli(params, {"import", file, "--mode", "sometimes"});
        QCOMPARE(r.Code, 2);
        r = TestDb::RunCli(params, {"import", file, "--map", "3=gm.fboug1", "--dedup", "cm_name,1=1"});
        QCOMPARE(r.Code, 2);
        QCOMPARE(count(params, "select count(*) from cm"), 2);
    }
};

QTEST_GUILESS_MAIN(TestCliImportCommand)
#include "tst_cliimportcommand.moc"
