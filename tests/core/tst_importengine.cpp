/*
 * Drives TImportEngine against each database engine that TestDb provides. Headers are mapped to
 * table fields, and sheet rows are checked and run into the customer table cm and into detail
 * tables such as gm; the last run can then be undone. Every test connects afresh through connect
 * and builds its grid with sheet, whose first row is the header. The first data row is therefore
 * sheet row 2 in messages and start rows. addCustomer places a stored customer before a run,
 * settings fills in the region, area text and staff entry that each run needs, and the expected
 * counts rely on cm and gm starting empty on each connection.
 */
#include "TestDb.h"
#include "core/ImportEngine.h"
#include "core/QData.h"
#include "core/SheetReader.h"
#include "core/SqlText.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Empty cell strings become null variants, so the engine sees them as missing values rather than
// as empty text.
QList<QVariantList> sheet(const QList<QStringList>& rows)
{
    QList<QVariantList> out;
    for (const QStringList& row : rows) {
        QVariantList cells;
        for (const QString& cell : row)
            cells << (cell.isEmpty() ? QVariant() : QVariant(cell));
        out << cells;
    }
    return out;
}

QString scalar(TQData& data, const QString& sql)
{
    return data.OpenScalar(sql).toString();
}

// The stored customer gets region 0.001, the same code that settings uses, and fdelete 0. Every
// value passes through SqlText::Quoted before it is placed into the statement.
void addCustomer(TQData& data, const QString& code, const QString& name, const QString& tel)
{
    QVERIFY(data.Exec(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_tel, fdelete) values ('0.001', ")
                      + SqlText::Quoted(code) + QStringLiteral(", ") + SqlText::Quoted(name) + QStringLiteral(", ")
                      + SqlText::Quoted(tel) + QStringLiteral(", 0)")));
}

// Later checks rely on these values: new customer codes start with the 007 before the dash, and
// gm.fzgname receives the area text.
TImportEngine::TSettings settings(int mode)
{
    TImportEngine::TSettings s;
    s.Region = QStringLiteral("0.001");
    s.AreaText = QStringLiteral("总部");
    s.StaffEntry = QStringLiteral("007-小王");
    s.Mode = mode;
    return s;
}

}  // namespace

// Customers and their purchases come in from sheet rows; duplicates are skipped or
// completed as chosen, a failing row leaves nothing, and the last run can be undone.
class TestImportEngine : public QObject {
    Q_OBJECT

    bool connect(TQData& data) { return data.Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())); }

private Q_SLOTS:
    // The home folder is isolated once for the whole class, before the first test runs.
    void initTestCase() { TestDb::IsolateHome(); }

    // Headers name a field, a caption or table.field; a caption already taken by an
    // earlier column goes to the next table having it.
    void mapping_data() { TestDb::AddEngineRows(); }
    // The headers resolve in different ways: 姓名 by caption to cm.cm_name, cm_tel by field name and
    // gm.fboug1 by table and field. An unknown field and an empty header resolve to nothing, and
    // fmoney, which cm lacks, resolves to gm.fmoney. Unresolved columns stay as empty slots in
    // MappingText, so it keeps one entry per column.
    void mapping()
    {
        TQData data;
        QVERIFY(connect(data));
        TImportEngine engine(&data);
        QCOMPARE(engine.Tables().value(0), QStringLiteral("cm"));
        engine.MapHeaders({QStringLiteral("姓名"), QStringLiteral("cm_tel"), QStringLiteral("gm.fboug1"),
                           QStringLiteral("gm.nosuchfield"), QString(), QStringLiteral("gm.fdate"),
                           QStringLiteral("fmoney")});
        QCOMPARE(engine.MappingText(), QStringLiteral("cm.cm_name,cm.cm_tel,gm.fboug1,,,gm.fdate,gm.fmoney"));
        QCOMPARE(engine.Columns()[5].Kind, int(TImportEngine::KindDate));
        QCOMPARE(engine.Columns()[6].Kind, int(TImportEngine::KindNumber));
        QCOMPARE(engine.Columns()[0].Kind, int(TImportEngine::KindText));
        // the remembered mapping replaces headers only when the counts agree
        QCOMPARE(TImportEngine::HeadersWithRemembered({"a", "b"}, QStringLiteral("cm.cm_name,gm.fboug1")),
                 QStringList({"cm.cm_name", "gm.fboug1"}));
        QCOMPARE(TImportEngine::HeadersWithRemembered({"a", "b", "c"}, QStringLiteral("cm.cm_name,gm.fboug1")),
                 QStringList({"a", "b", "c"}));
        // two columns on the same field are reported together
        engine.MapHeaders({QStringLiteral("cm.memo"), QStringLiteral("cm.cm_name"), QStringLiteral("cm.memo")});
        // Column numbers in the warning count from 1, so the first and third columns appear as 第1列
        // and 第3列.
        QVERIFY(engine.SameFieldWarning().startsWith(QStringLiteral("第1列、第3列选择了相同的字段：")));
        QVERIFY(engine.SameFieldWarning().endsWith(QStringLiteral("确定吗？")));
    }

    void checks_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("message");
        // These rows fill the engine column themselves, so each engine gets every case.
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            QTest::newRow(e + " unmapped column") << engine << QStringList{"cm_name", "nothing"} << QStringList{"a", "b"}
                                                  << QStringLiteral("第2列没有设定对应的字段。请选择字段或者清空字段。");
            QTest::newRow(e + " no name column") << engine << QStringList{"cm_tel"} << QStringList{"1"}
                                                 << QStringLiteral("必须定义 客户资料 表中的 姓名 字段！");
            QTest::newRow(e + " empty name") << engine << QStringList{"cm_name", "cm_tel"} << QStringList{"", "1"}
                                             << QStringLiteral("第2行的 客户资料 姓名 不能为空，因为该行已经录入了部分的 客户资料。");
            QTest::newRow(e + " bad number") << engine << QStringList{"cm_name", "gm.fmoney"} << QStringList{"张三", "x1"}
                                             << QStringLiteral("第2行 购买记录 金额 的数据格式不正确！");
            QTest::newRow(e + " bad date") << engine << QStringList{"cm_name", "gm.fdate"} << QStringList{"张三", "2026-13-45"}
                                           << QStringLiteral("第2行 购买记录 购买日期 的数据格式不正确！");
            // The name limit is 50 characters: exactly 50 passes with no message, while 51 fails
            // and the message states both counts.
            const QString name50 = QStringLiteral("星").repeated(50);
            QTest::newRow(e + " name of exactly its length") << engine << QStringList{"cm_name", "cm_tel"}
                                                             << QStringList{name50, "1"} << QString();
            QTest::newRow(e + " name one character too long")
                << engine << QStringList{"cm_name", "cm_tel"} << QStringList{name50 + "岚", "1"}
                << QStringLiteral("第2行 “客户资料 姓名”的内容太长：最多只能有 50 个字，现在有 51 个字。");
            QTest::newRow(e + " telephone too long") << engine << QStringList{"cm_name", "cm_tel"}
                                                     << QStringList{"张三", QString(51, QLatin1Char('1'))}
                                                     << QStringLiteral("第2行 “客户资料 联系电话”的内容太长：最多只能有 50 个字，现在有 51 个字。");
            // A value as large as 123456789012.5 and a slash-separated date are valid input, so
            // both rows expect an empty message.
            QTest::newRow(e + " big number") << engine << QStringList{"cm_name", "gm.fmoney"}
                                             << QStringList{"张三", "123456789012.5"} << QString();
            QTest::newRow(e + " good") << engine << QStringList{"cm_name", "gm.fdate"} << QStringList{"张三", "2026/3/4"}
                                       << QString();
        }
    }
    // The engine column is not fetched here; connect chooses the database through
    // TestDb::CurrentEngine. The grid is the headers plus one row, checked from sheet row 2, and
    // the row passes exactly when no message is expected.
    void checks()
    {
        QFETCH(QStringList, headers);
        QFETCH(QStringList, row);
        QFETCH(QString, message);
        TQData data;
        QVERIFY(connect(data));
        TImportEngine engine(&data);
        engine.MapHeaders(headers);
        QString text;
        const bool ok = engine.Check(sheet({headers, row}), 2, &text);
        QCOMPARE(ok, message.isEmpty());
        QCOMPARE(text, message);
    }

    // A stored 张三/13800000001; the sheet has him again with a purchase, and a new customer.
    void duplicateModes_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("customers");   // in cm afterwards
        QTest::addColumn<int>("hisPurchases");  // gm rows of the stored customer
        QTest::addColumn<int>("duplicates");
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            QTest::newRow(e + " add") << engine << int(TImportEngine::ModeAdd) << 3 << 0 << 0;
            QTest::newRow(e + " skip") << engine << int(TImportEngine::ModeSkip) << 2 << 0 << 1;
            QTest::newRow(e + " append") << engine << int(TImportEngine::ModeAppend) << 2 << 1 << 0;
        }
    }
    // The sheet's 张三 has the same name and telephone as the stored customer. Adding creates a
    // third customer and gives him the purchase, while skipping leaves cm at two and counts one
    // duplicate. Appending adds the purchase to the stored 0012601010001 and counts the row as a
    // success, hence 2 - duplicates successes.
    void duplicateModes()
    {
        QFETCH(int, mode);
        QFETCH(int, customers);
        QFETCH(int, hisPurchases);
        QFETCH(int, duplicates);
        TQData data;
        QVERIFY(connect(data));
        addCustomer(data, QStringLiteral("0012601010001"), QStringLiteral("张三"), QStringLiteral("13800000001"));
        TImportEngine engine(&data);
        const QList<QVariantList> rows = sheet({{"cm_name", "cm_tel", "gm.fboug1", "gm.fmoney"},
                                                {"张三", "13800000001", "电视机", "1200"},
                                                {"李四", "13800000002", "冰箱", "800.5"}});
        engine.MapHeaders({"cm_name", "cm_tel", "gm.fboug1", "gm.fmoney"});
        TImportEngine::TResult result;
        QVERIFY2(engine.Run(rows, settings(mode), &result), qPrintable(engine.LastError()));
        QCOMPARE(result.Duplicates, duplicates);
        QCOMPARE(result.Successes, 2 - duplicates);
        QCOMPARE(result.Failures, 0);
        QCOMPARE(scalar(data, "select count(*) from cm").toInt(), customers);
        QCOMPARE(scalar(data, "select count(*) from gm where fcm_id='0012601010001'").toInt(), hisPurchases);
        // the new customer: a code of the staff prefix, the region, the purchase with its defaults
        QVERIFY(scalar(data, "select cm_id from cm where cm_name='李四'").startsWith(QStringLiteral("007")));
        // the region's text, as the recomputation after the purchases writes it
        QCOMPARE(scalar(data, "select cm_area from cm where cm_name='李四'"),
                 scalar(data, "select dept_name from dept_info where dept_code='0.001'"));
        // The purchase's fzgname comes from the AreaText in settings.
        QCOMPARE(scalar(data, "select fzgname from gm where fboug1='冰箱'"), QStringLiteral("总部"));
        QCOMPARE(scalar(data, "select fmoney from gm where fboug1='冰箱'").toDouble(), 800.5);
        // The new purchase must be linked to its customer by both code and area name.
        QCOMPARE(scalar(data, "select count(*) from gm g join cm c on c.cm_id=g.fcm_id and c.cm_areaname=g.fcm_areaname "
                              "where c.cm_name='李四'").toInt(), 1);
        // with two stored matches appending is refused: the row is a duplicate
        if (mode == TImportEngine::ModeAppend) {
            // A second stored customer with the same name and telephone makes the match ambiguous.
            // rows.mid(0, 2) keeps the header and the 张三 row, and his purchase count stays at the
            // 1 from the first run.
            addCustomer(data, QStringLiteral("0012601010009"), QStringLiteral("张三"), QStringLiteral("13800000001"));
            QVERIFY(engine.Run(rows.mid(0, 2), settings(mode), &result));
            QCOMPARE(result.Duplicates, 1);
            QCOMPARE(scalar(data, "select count(*) from gm where fcm_id='0012601010001'").toInt(), 1);
        }
    }

    // A row whose detail row fails after its customer was written leaves nothing; the
    // run goes on, and the message names the row.
    void failingRowLeavesNothing_data() { TestDb::AddEngineRows(); }
    // The empty fname in 王五's row is what fails. No cm row remains for him, while 赵六's complete
    // row comes in, leaving one cm and one t_familymember row.
    void failingRowLeavesNothing()
    {
        TQData data;
        QVERIFY(connect(data));
        TImportEngine engine(&data);
        engine.MapHeaders({"cm_name", "t_familymember.frelation", "t_familymember.fname"});
        const QList<QVariantList> rows =
            sheet({{"cm_name", "t_familymember.frelation", "t_familymember.fname"}, {"王五", "父亲", ""}, {"赵六", "母亲", "钱七"}});
        TImportEngine::TResult result;
        QVERIFY(engine.Run(rows, settings(TImportEngine::ModeAdd), &result));
        QCOMPARE(result.Successes, 1);
        QCOMPARE(result.Failures, 1);
        QCOMPARE(result.Messages.size(), 1);
        QVERIFY2(result.Messages[0].startsWith(QStringLiteral("第2行的 ")), qPrintable(result.Messages[0]));
        QCOMPARE(scalar(data, "select count(*) from cm where cm_name='王五'").toInt(), 0);
        QCOMPARE(scalar(data, "select count(*) from cm where cm_name='赵六'").toInt(), 1);
        QCOMPARE(scalar(data, "select count(*) from t_familymember").toInt(), 1);
    }

    // A row the database refuses after its customer was written (a purchase clashing with
    // a unique index) or at its customer leaves nothing of itself; the rows after it come
    // in, the totals are those of the rows kept, and undo removes exactly what came in.
    void refusedWriteLeavesNothing_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("index");    // the unique index the third grid row clashes with
        QTest::addColumn<QString>("tel");      // of the third grid row
        QTest::addColumn<QString>("product");  // of the third grid row
        QTest::addColumn<int>("table");        // whose caption the message names
        for (const QString& engine : TestDb::Engines()) {
            const QByteArray e = engine.toUtf8();
            QTest::newRow(e + " detail") << engine << QStringLiteral("gm (fboug1)") << QStringLiteral("2")
                                         << QStringLiteral("电视机") << 1;
            QTest::newRow(e + " customer") << engine << QStringLiteral("cm (cm_tel)") << QStringLiteral("1")
                                           << QStringLiteral("冰箱") << 0;
        }
    }
    // The grid rows are 李四 with telephone 1 and 电视机, then 王五, then 赵六 with 洗衣机. In the detail
    // case, 王五 buys 电视机 again, and the unique index on gm.fboug1 refuses that purchase. In the
    // customer case, his telephone 1 repeats 李四's, and the index on cm.cm_tel refuses the customer
    // itself; the stored 张三 has telephone 139 and clashes with neither.
    void refusedWriteLeavesNothing()
    {
        QFETCH(QString, index);
        QFETCH(QString, tel);
        QFETCH(QString, product);
        QFETCH(int, table);
        TQData data;
        QVERIFY(connect(data));
        addCustomer(data, QStringLiteral("0012601010001"), QStringLiteral("张三"), QStringLiteral("139"));
        QVERIFY(data.Exec(QStringLiteral("create unique index tst_refused on ") + index));
        TImportEngine engine(&data);
        const QStringList headers{"cm_name", "cm_tel", "gm.fboug1", "gm.fgetmoney"};
        engine.MapHeaders(headers);
        TImportEngine::TResult result;
        QVERIFY2(engine.Run(sheet({headers, {"李四", "1", "电视机", "100"}, {"王五", tel, product, "50"},
                                   {"赵六", "3", "洗衣机", "30"}}),
                            settings(TImportEngine::ModeAdd), &result),
                 qPrintable(engine.LastError()));
        // Both cases give the same tallies: 李四 and 赵六 in, 王五 out, three customers counting 张三, two
        // purchases, and no purchase without its customer.
        QCOMPARE(result.Successes, 2);
        QCOMPARE(result.Failures, 1);
        QCOMPARE(result.RowResults, QList<int>({TImportEngine::RowSuccess, TImportEngine::RowFailure,
                                                TImportEngine::RowSuccess}));
        QCOMPARE(result.Messages.size(), 1);
        // The message names sheet row 3 and the caption of the table at the index given in the
        // data row.
        const QString start = QStringLiteral("第3行的 %1 数据不正确:").arg(engine.TableCaption(table));
        QVERIFY2(result.Messages[0].startsWith(start), qPrintable(result.Messages[0]));
        QCOMPARE(scalar(data, "select count(*) from cm where cm_name='王五'").toInt(), 0);
        QCOMPARE(scalar(data, "select count(*) from cm").toInt(), 3);
        QCOMPARE(scalar(data, "select count(*) from gm").toInt(), 2);
        QCOMPARE(scalar(data, "select count(*) from gm g where not exists (select 1 from cm c where "
                              "c.cm_id=g.fcm_id and c.cm_areaname=g.fcm_areaname)").toInt(), 0);
        // 赵六's total equals the 30 of his single purchase.
        QCOMPARE(scalar(data, "select cm_sum from cm where cm_name='赵六'").toDouble(), 30.0);
        QString message;
        int customers = 0, details = 0;
        // Undo removes this run's two customers and two purchases and keeps the stored 张三.
        QVERIFY2(TImportEngine::UndoLast(&data, &message, &customers, &details), qPrintable(message));
        QCOMPARE(customers, 2);
        QCOMPARE(details, 2);
        QCOMPARE(scalar(data, "select count(*) from cm").toInt(), 1);
        QCOMPARE(scalar(data, "select cm_name from cm"), QStringLiteral("张三"));
        QCOMPARE(scalar(data, "select count(*) from gm").toInt(), 0);
    }

    // Undo deletes what the last run created, also detail rows appended to stored
    // customers, and nothing else; a second undo has nothing to do.
    void undoLast_data() { TestDb::AddEngineRows(); }
    // The first run adds 李四 with purchase a. The second run, in append mode, adds purchase b to
    // the stored 张三, creates 王五 with c, and creates 孙八, whose empty product gives no purchase: 4
    // customers and 3 purchases. Undo takes back only the second run (王五, 孙八, b and c), leaving 李四
    // and purchase a.
    void undoLast()
    {
        TQData data;
        QVERIFY(connect(data));
        addCustomer(data, QStringLiteral("0012601010001"), QStringLiteral("张三"), QStringLiteral("13800000001"));
        TImportEngine engine(&data);
        const QStringList headers{"cm_name", "cm_tel", "gm.fboug1"};
        engine.MapHeaders(headers);
        QVERIFY(engine.Run(sheet({headers, {"李四", "1", "a"}}), settings(TImportEngine::ModeAdd), nullptr));
        QVERIFY(engine.Run(sheet({headers, {"张三", "13800000001", "b"}, {"王五", "2", "c"}, {"孙八", "3", ""}}),
                           settings(TImportEngine::ModeAppend), nullptr));
        QCOMPARE(scalar(data, "select count(*) from cm").toInt(), 4);
        QCOMPARE(scalar(data, "select count(*) from gm").toInt(), 3);
        QString message;
        int customers = 0, details = 0;
        QVERIFY2(TImportEngine::UndoLast(&data, &message, &customers, &details), qPrintable(message));
        QCOMPARE(customers, 2);
        QCOMPARE(details, 2);
        QCOMPARE(scalar(data, "select count(*) from cm").toInt(), 2);
        QCOMPARE(scalar(data, "select fboug1 from gm"), QStringLiteral("a"));
        // Once the last run is undone, a further undo fails with this message. The first run stays
        // in place, as the unchanged count of 2 shows.
        QVERIFY(!TImportEngine::UndoLast(&data, &message));
        QCOMPARE(message, QStringLiteral("没有可以撤销的导入。"));
        QCOMPARE(scalar(data, "select count(*) from cm").toInt(), 2);
    }

    // Purchases that come in bring their customers' totals up to date, as a save in the
    // record editor does, and undoing them takes the totals back; a run that creates
    // nothing leaves the run before it to be undone.
    void totalsFollowPurchases_data() { TestDb::AddEngineRows(); }
    // 张三's appended purchase of 120 raises his cm_sum to 120, and the new 李四 gets 80.
    void totalsFollowPurchases()
    {
        TQData data;
        QVERIFY(connect(data));
        addCustomer(data, QStringLiteral("0012601010001"), QStringLiteral("张三"), QStringLiteral("13800000001"));
        TImportEngine engine(&data);
        const QStringList headers{"cm_name", "cm_tel", "gm.fboug1", "gm.fmoney", "gm.fgetmoney"};
        engine.MapHeaders(headers);
        QVERIFY(engine.Run(sheet({headers, {"张三", "13800000001", "电视机", "120", "120"}, {"李四", "2", "冰箱", "80", "80"}}),
                           settings(TImportEngine::ModeAppend), nullptr));
        QCOMPARE(scalar(data, "select cm_sum from cm where cm_name='张三'").toDouble(), 120.0);
        QCOMPARE(scalar(data, "select cm_sum from cm where cm_name='李四'").toDouble(), 80.0);

        TImportEngine::TResult result;
        // The second run holds only 李四, who is a duplicate in skip mode and has no purchase, so it
        // creates nothing. UndoLast therefore undoes the append run: it removes 李四 and both
        // purchases and brings 张三's total back to 0.
        QVERIFY(engine.Run(sheet({headers, {"李四", "2", "", "", ""}}), settings(TImportEngine::ModeSkip), &result));
        QCOMPARE(result.Duplicates, 1);
        QString message;
        QVERIFY2(TImportEngine::UndoLast(&data, &message), qPrintable(message));
        QCOMPARE(scalar(data, "select count(*) from cm").toInt(), 1);
        QCOMPARE(scalar(data, "select count(*) from gm").toInt(), 0);
        QCOMPARE(scalar(data, "select cm_sum from cm where cm_name='张三'").toDouble(), 0.0);
    }

    // A CSV file with Chinese headers (captions) and text, a quoted field and CRLF.
    void csvWithChineseText_data() { TestDb::AddEngineRows(); }
    // The file mixes captions (姓名, 联系电话) with table.field headers, quotes a product that holds a
    // comma, and leaves the second row's date and quantity empty.
    void csvWithChineseText()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("客户.csv"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("姓名,联系电话,gm.fboug1,gm.fdate,gm.fqty\r\n"
                               "陈小明,139 0000 1111,\"按摩椅,豪华型\",2026-02-03,2\r\n"
                               "林美玲,13911112222,净水器,,\r\n").toUtf8());
        f.close();
        TSheetReader reader;
        QVERIFY2(reader.Read(file), qPrintable(reader.LastError()));
        TQData data;
        QVERIFY(connect(data));
        TImportEngine engine(&data);
        engine.MapHeaders(reader.Header());
        QString message;
        QVERIFY2(engine.Check(reader.Rows(), 2, &message), qPrintable(message));
        TImportEngine::TResult result;
        // Two calls are expected for the two data rows. Returning false once done reaches total
        // drops no imported row, as Successes confirms.
        int calls = 0;
        QVERIFY(engine.Run(reader.Rows(), settings(TImportEngine::ModeSkip), &result,
                           [&calls](int done, int total, const TImportEngine::TResult&) {
                               ++calls;
                               return done < total;
                           }));
        QCOMPARE(calls, 2);
        QCOMPARE(result.Successes, 2);
        // The spaces survive, so the telephone is stored as text.
        QCOMPARE(scalar(data, "select cm_tel from cm where cm_name='陈小明'"), QStringLiteral("139 0000 1111"));
        QCOMPARE(scalar(data, "select fboug1 from gm where fboug1<>'净水器'"), QStringLiteral("按摩椅,豪华型"));
        // Only the date part, the first 10 characters, is compared, whatever time part the engine
        // adds.
        QCOMPARE(scalar(data, "select fdate from gm where fboug1<>'净水器'").left(10), QStringLiteral("2026-02-03"));
        QCOMPARE(scalar(data, "select count(*) from gm where fboug1='净水器'").toInt(), 1);
        // The filled quantity is 2, so a sum of 3 means the empty cell took a default of 1.
        QCOMPARE(scalar(data, "select sum(fqty) from gm").toInt(), 3);  // the column default for the empty cell
    }

    // Cancelling keeps the rows done so far.
    void cancel_data() { TestDb::AddEngineRows(); }
    // The callback returns false once done reaches 2. Of the three rows, 甲 and 乙 are written and 丙
    // is not, and Cancelled is set.
    void cancel()
    {
        TQData data;
        QVERIFY(connect(data));
        TImportEngine engine(&data);
        engine.MapHeaders({"cm_name"});
        TImportEngine::TResult result;
        QVERIFY(engine.Run(sheet({{"cm_name"}, {"甲"}, {"乙"}, {"丙"}}), settings(TImportEngine::ModeAdd), &result,
                           [](int done, int, const TImportEngine::TResult&) { return done < 2; }));
        QVERIFY(result.Cancelled);
        QCOMPARE(scalar(data, "select count(*) from cm").toInt(), 2);
        // ProgressText puts done/total after the running text, then a CRLF, then the success,
        // failure and duplicate counts.
        QCOMPARE(TImportEngine::ProgressText(2, 3, result), QStringLiteral("正在导入...2/3\r\n2 条成功 0 条失败 0 条重复 "));
    }

    // A row with a value longer than its column is not written (SQLite would keep it);
    // the rows around it are. Shared columns are measured as joined.
    void tooLongValueFailsItsRow_data() { TestDb::AddEngineRows(); }
    // Row 3's name has 51 characters against a limit of 50. Row 4 has two memo cells of 245
    // characters each; neither exceeds the 500 limit alone, so its expected failure shows that the
    // joined text is what gets measured. Row 5 holds 50 × 1024 × 1024 = 52428800 characters in one
    // memo cell. Only 甲 remains, and each failing row gives one message, in row order.
    void tooLongValueFailsItsRow()
    {
        TQData data;
        QVERIFY(connect(data));
        TImportEngine engine(&data);
        const QStringList headers{"cm_name", "cm.memo", "cm.memo"};
        engine.MapHeaders(headers);
        const QString half = QStringLiteral("茶").repeated(245);
        TImportEngine::TSettings s = settings(TImportEngine::ModeAdd);
        TImportEngine::TResult result;
        QVERIFY(engine.Run(sheet({headers,
                                  {"甲", "x", "y"},
                                  {QStringLiteral("乙").repeated(51), "x", "y"},
                                  {"丙", half, half},
                                  {"丁", QString(50 * 1024 * 1024, QLatin1Char('z')), ""}}),
                           s, &result));
        QCOMPARE(result.Successes, 1);
        QCOMPARE(result.Failures, 3);
        QCOMPARE(scalar(data, "select count(*) from cm").toInt(), 1);
        QCOMPARE(scalar(data, "select cm_name from cm"), QStringLiteral("甲"));
        QCOMPARE(result.Messages.size(), 3);
        QVERIFY2(result.Messages[0].startsWith(QStringLiteral("第3行的 客户资料 数据不正确:“姓名”的内容太长：最多只能有 50 个字")),
                 qPrintable(result.Messages[0]));
        QVERIFY2(result.Messages[1].contains(QStringLiteral("“备注”的内容太长：最多只能有 500 个字")), qPrintable(result.Messages[1]));
        QVERIFY2(result.Messages[2].contains(QStringLiteral("“备注”的内容太长")), qPrintable(result.Messages[2]));
    }

    // Two columns on the memo field join as "header:value" lines; the start row passes
    // over the rows before it.
    void sharedColumnsAndStartRow_data() { TestDb::AddEngineRows(); }
    // StartRow 4 skips sheet rows 2 and 3, so the valid 甲 and 乙 are not imported. Each memo cell
    // gets the column header and a colon in front, and the parts are joined by CRLF. The header is
    // read from Columns, so the check does not depend on the caption text.
    void sharedColumnsAndStartRow()
    {
        TQData data;
        QVERIFY(connect(data));
        TImportEngine engine(&data);
        const QStringList headers{"cm_name", "cm.memo", "cm.memo"};
        engine.MapHeaders(headers);
        const QString memoHeader = engine.Columns()[1].Header;
        TImportEngine::TSettings s = settings(TImportEngine::ModeAdd);
        s.StartRow = 4;
        TImportEngine::TResult result;
        QVERIFY(engine.Run(sheet({headers, {"甲", "x", "y"}, {"乙", "x", "y"}, {"丙", "喜欢茶", "周末来"}}), s, &result));
        QCOMPARE(result.Successes, 1);
        QCOMPARE(scalar(data, "select count(*) from cm").toInt(), 1);
        QCOMPARE(scalar(data, "select memo from cm where cm_name='丙'"),
                 memoHeader + QStringLiteral(":喜欢茶\r\n") + memoHeader + QStringLiteral(":周末来"));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestImportEngine)
#include "tst_importengine.moc"
