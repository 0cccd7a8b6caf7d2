/*
 * Checks the display-and-sort page logic of TDisplaySortFields through its static helpers, with no
 * window involved. fields() is a fixed three-entry list that maps sort captions to field names,
 * used both to build and to read back sort expressions. Further tests cover the text of a sort
 * entry, editing the sort list, and the SQL that reads and writes the user_defined row. Two tests
 * run against each database engine from TestDb: Build reads the table dictionary, and a save
 * followed by InitData must show the chosen columns in the order they were saved.
 */
#include <QtTest>

#include "TestDb.h"
#include "TestSession.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "query/DisplaySortFields.h"

// The display and sort page of the query window without its window: the field list of
// the shown table, the sort expression and the user's display setting.
class TestDisplaySortFields : public QObject {
    Q_OBJECT

    static QList<TDisplayFieldEntry> fields()
    {
        // Each entry holds a caption, a field name, a table code and a ticked flag. 电话 is
        // unticked, and a later sort row shows that unticked fields can still be sorted on.
        return {{QStringLiteral("姓名"), QStringLiteral("cm_name"), QStringLiteral("CM"), true},
                {QStringLiteral("电话"), QStringLiteral("cm_tel"), QStringLiteral("CM"), false},
                {QStringLiteral("购买日期"), QStringLiteral("fdate"), QStringLiteral("GM"), true}};
    }

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void sortExpression_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<bool>>("descending");
        QTest::addColumn<QString>("expected");
        // An empty sort list gives an empty string, not a lone separator.
        QTest::newRow("empty list") << QStringList() << QList<bool>() << QString();
        QTest::newRow("one ascending") << QStringList{QStringLiteral("姓名")} << QList<bool>{false} << "cm_name";
        // The entries are joined by bare commas in list order, and only descending ones get "
        // DESC".
        QTest::newRow("order kept, ticked descending")
            << QStringList{QStringLiteral("购买日期"), QStringLiteral("姓名")} << QList<bool>{true, false}
            << "fdate DESC,cm_name";
        // 年龄 has no entry in fields(), so it is dropped and only "cm_tel DESC" remains.
        QTest::newRow("caption not in the field list left out")
            << QStringList{QStringLiteral("年龄"), QStringLiteral("电话")} << QList<bool>{true, true} << "cm_tel DESC";
    }
    void sortExpression()
    {
        QFETCH(QStringList, captions);
        QFETCH(QList<bool>, descending);
        QFETCH(QString, expected);
        QList<TSortEntry> sort;
        // The captions and descending columns of each row must be the same length.
        for (qsizetype i = 0; i < captions.size(); ++i)
            sort << TSortEntry{captions[i], descending[i]};
        QCOMPARE(TDisplaySortFields::SortExpression(fields(), sort), expected);
    }

    // The sort list the main window fills from the list's current order.
    void sortEntriesOf()
    {
        // The input has spaces after commas, a "CM." prefix and a lower-case "desc", and all of
        // them are accepted. A field with no entry in the list is kept, with its field name as the
        // caption.
        const QList<TSortEntry> sort =
            TDisplaySortFields::SortEntriesOf(QStringLiteral("fdate DESC, CM.cm_name,cm_unknown desc"), fields());
        QCOMPARE(sort.size(), 3);
        QCOMPARE(sort[0].Caption, QStringLiteral("购买日期"));
        QVERIFY(sort[0].Descending);
        QCOMPARE(sort[1].Caption, QStringLiteral("姓名"));
        QVERIFY(!sort[1].Descending);
        QCOMPARE(sort[2].Caption, QStringLiteral("cm_unknown"));
        // The round trip drops cm_unknown again, because SortExpression finds no entry with that
        // caption.
        QCOMPARE(TDisplaySortFields::SortExpression(fields(), sort), QStringLiteral("fdate DESC,cm_name"));
    }

    void sortText()
    {
        // The arrow and the bracketed word follow the Descending flag.
        QCOMPARE(TDisplaySortFields::SortText({QStringLiteral("姓名"), true}), QStringLiteral("↓[降序]姓名"));
        QCOMPARE(TDisplaySortFields::SortText({QStringLiteral("姓名"), false}), QStringLiteral("↑[升序]姓名"));
    }

    // A field dropped on the sort list goes to the drop position, to the end below the
    // last entry, and never twice.
    void insertSortEntry()
    {
        QList<TSortEntry> sort{{QStringLiteral("A"), false}, {QStringLiteral("B"), true}};
        // Inserting C at 1 pushes B to index 2. Position -1 appends D. A caption already in the
        // list returns false and leaves the list unchanged, so B keeps its descending flag.
        QVERIFY(TDisplaySortFields::InsertSortEntry(sort, QStringLiteral("C"), 1));
        QVERIFY(TDisplaySortFields::InsertSortEntry(sort, QStringLiteral("D"), -1));
        QVERIFY(!TDisplaySortFields::InsertSortEntry(sort, QStringLiteral("B"), 0));
        QStringList captions;
        for (const TSortEntry& e : sort)
            captions << e.Caption;
        QCOMPARE(captions, (QStringList{"A", "C", "B", "D"}));
        QVERIFY(sort[2].Descending);
        // MoveEntry takes the entry from index 3 and puts it at index 0.
        TDisplaySortFields::MoveEntry(sort, 3, 0);
        QCOMPARE(sort.first().Caption, QStringLiteral("D"));
    }

    void settingStatements()
    {
        // Only ticked fields are kept, joined by a CR: cm_name and fdate, but not cm_tel.
        QCOMPARE(TDisplaySortFields::SettingValue(fields()), QStringLiteral("cm_name\rfdate"));
        // The table code is upper-cased into Display_GM, and the single quote in the user code is
        // doubled.
        QCOMPARE(TDisplaySortFields::SettingLookupSql(QStringLiteral("gm"), QStringLiteral("O'Neil")),
                 QStringLiteral("Select * from user_defined where paramname='Display_GM' and emp_code='O''Neil'"));
        QCOMPARE(TDisplaySortFields::SettingInsertSql(QStringLiteral("cm"), QStringLiteral("u1"), QStringLiteral("a\rb")),
                 QStringLiteral("Insert into user_defined (emp_code,paramname,paramvalue) Values('u1','Display_CM','a\rb')"));
        QCOMPARE(TDisplaySortFields::SettingUpdateSql(QStringLiteral("cm"), QStringLiteral("u1"), QStringLiteral("x")),
                 QStringLiteral("Update user_defined Set paramvalue='x' Where paramname='Display_CM' and emp_code='u1'"));
    }

    // The shown table's columns first and ticked, then the other dictionary fields; no
    // cm_areaname and no field twice; fields of the detail table marked as such.
    void build_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("table");
        // Each engine gets a row for "CM" and for lower-case "gm", so the dictionary lookup must
        // accept either case.
        for (const QString& engine : TestDb::Engines()) {
            QTest::newRow(qPrintable(engine + QStringLiteral(" cm"))) << engine << QStringLiteral("CM");
            QTest::newRow(qPrintable(engine + QStringLiteral(" gm"))) << engine << QStringLiteral("gm");
        }
    }
    void build()
    {
        QFETCH(QString, engine);
        QFETCH(QString, table);
        TestDb::TSession s;
        QVERIFY(s.Open(engine));
        TTableInfo* info = s.Data.TableInfos()->GetTableInfo(table);
        QVERIFY(info && !info->FDisplayFields.isEmpty());
        const QList<TDisplayFieldEntry> list = TDisplaySortFields::Build(&s.Data, table);
        // Build must add dictionary fields beyond the shown columns.
        QVERIFY(list.size() > info->FDisplayFields.size());
        QSet<QString> seen;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const TDisplayFieldEntry& e = list[i];
            // The first FDisplayFields.size() entries are the shown columns, ticked and in their
            // order; every later entry is unticked.
            const bool shown = i < info->FDisplayFields.size();
            QCOMPARE(e.Checked, shown);
            if (shown) {
                QCOMPARE(e.FieldName, info->FDisplayFields[i]);
                QCOMPARE(e.Caption, info->FDisplayCaptions[i]);
            }
            // Duplicates are found by the lower-cased field name.
            QVERIFY2(!seen.contains(e.FieldName.toLower()), qPrintable(e.FieldName));
            seen.insert(e.FieldName.toLower());
            QVERIFY(e.FieldName.compare(QLatin1String("cm_areaname"), Qt::CaseInsensitive) != 0);
            QVERIFY(!e.Caption.isEmpty());
        }
        // CM itself lists no field of another table, while gm must list at least one; both must
        // list customer fields.
        const bool detail = table.compare(QLatin1String("CM"), Qt::CaseInsensitive) != 0;
        const bool anyOther = std::any_of(list.cbegin(), list.cend(), [](const TDisplayFieldEntry& e) { return e.OtherTable(); });
        const bool anyCustomer = std::any_of(list.cbegin(), list.cend(), [](const TDisplayFieldEntry& e) { return !e.OtherTable(); });
        QCOMPARE(anyOther, detail);
        QVERIFY(anyCustomer);
    }

    // Nothing ticked leaves the setting alone; the first save inserts the user's row, the
    // next one updates it; the dictionary then lists the chosen columns in that order.
    void saveDisplaySetting_data() { TestDb::AddEngineRows(); }
    void saveDisplaySetting()
    {
        TestDb::TSession s;
        QVERIFY(s.Open(TestDb::CurrentEngine()));
        // Counts this user's Display_CM rows; each save must leave zero rows or one.
        const QString count = QStringLiteral("select count(*) from user_defined where paramname='Display_CM' and emp_code='manager'");
        QList<TDisplayFieldEntry> list = TDisplaySortFields::Build(&s.Data, QStringLiteral("CM"));
        QVERIFY(list.size() > 3);
        QList<TDisplayFieldEntry> none = list;
        for (TDisplayFieldEntry& e : none)
            e.Checked = false;
        // Saving with nothing ticked reports success but writes no row.
        QVERIFY(TDisplaySortFields::SaveDisplaySetting(&s.Data, QStringLiteral("manager"), QStringLiteral("cm"), none));
        QCOMPARE(s.Data.OpenScalar(count).toInt(), 0);

        for (TDisplayFieldEntry& e : list)
            e.Checked = false;
        // Entries 0 and 2 are ticked, then entry 2 is moved to the front, so the saved order is
        // the list order: entry 2 before entry 0.
        list[2].Checked = true;
        list[0].Checked = true;
        TDisplaySortFields::MoveEntry(list, 2, 0);
        QVERIFY(TDisplaySortFields::SaveDisplaySetting(&s.Data, QStringLiteral("manager"), QStringLiteral("cm"), list));
        QCOMPARE(s.Data.OpenScalar(count).toInt(), 1);
        // After the move, index 3 holds an entry that was unticked. Ticking it and saving again
        // updates the existing row instead of adding a second one.
        list[3].Checked = true;
        QVERIFY(TDisplaySortFields::SaveDisplaySetting(&s.Data, QStringLiteral("manager"), QStringLiteral("cm"), list));
        QCOMPARE(s.Data.OpenScalar(count).toInt(), 1);

        TTableInfo* info = s.Data.TableInfos()->GetTableInfo(QStringLiteral("CM"));
        // InitData reloads the dictionary, so FDisplayFields must now match the ticked fields in
        // list order, ignoring case.
        info->InitData();
        QCOMPARE(info->FDisplayFields.join(QLatin1Char(',')).toLower(),
                 TDisplaySortFields::CheckedFields(list).join(QLatin1Char(',')).toLower());
    }
};

QTEST_GUILESS_MAIN(TestDisplaySortFields)
#include "tst_displaysortfields.moc"
