// The rows a new database starts with: rights catalogue, administrator group, data
// dictionary, drop-down lists and shared settings, checked on both engines.
#include "TestDb.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

// Every test slot calls open() to connect m_db to the installed database of the current engine
// row, and cleanup() closes and unregisters that connection after each row. The rows() and
// columnsOf() helpers both read through m_db, so they work only between those two calls.
class TestSeed : public QObject {
    Q_OBJECT

    QSqlDatabase m_db;

    // cm first, then the tables whose rows belong to a customer, in page order.
    static QStringList recordTables()
    {
        // This list drives the set of rights words, the list of required table rights and the
        // per-table tableinfo check. A table added here must get a tableinfo row and all six table
        // rights, or those tests fail.
        return {QStringLiteral("cm"),        QStringLiteral("t_familymember"), QStringLiteral("gm"),
                QStringLiteral("follow"),    QStringLiteral("health"),         QStringLiteral("claim_info"),
                QStringLiteral("t_questionnaire"), QStringLiteral("Contract"), QStringLiteral("Class"),
                QStringLiteral("Attend"),    QStringLiteral("T_EXTEND1"),      QStringLiteral("T_EXTEND2"),
                QStringLiteral("T_EXTEND3"), QStringLiteral("T_EXTEND4"),      QStringLiteral("ScoreInfo"),
                QStringLiteral("AwareInfo"), QStringLiteral("SMSInfo"),        QStringLiteral("ModInfo")};
    }

    // The table word of a rights code: the name without everything up to and including
    // its first "_", in upper case.
    static QString tableWord(const QString& table)
    {
        // Only the first "_" counts. "t_familymember" gives "FAMILYMEMBER", "claim_info" gives
        // "INFO", "T_EXTEND1" gives "EXTEND1", and "cm", which has no "_", gives "CM".
        const int i = table.indexOf(QLatin1Char('_'));
        return (i >= 0 ? table.mid(i + 1) : table).toUpper();
    }

    static QStringList lines(const QString& text)
    {
        // "\r\n" is tried before "\r", so a Windows break gives one split, not an empty cell
        // between the two characters. Blank lines still produce empty strings, which most callers
        // skip after trimming.
        static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
        return text.split(breaks);
    }

    void open()
    {
        // The engine comes from the data row that AddEngineRows added. The same test body
        // therefore checks the seed of each engine in turn.
        m_db = TestDb::Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine()));
        QVERIFY(m_db.isOpen());
    }

    // The statement is run as given and every record is copied into the list. On an SQL error the
    // statement and the driver's message are logged and an empty list is returned, so the failure
    // surfaces at the caller's emptiness or size check.
    QList<QSqlRecord> rows(const QString& sql)
    {
        QList<QSqlRecord> result;
        QSqlQuery q(m_db);
        // A forward-only query lets the driver stream rows instead of keeping them for backward
        // navigation. Only next() is used here.
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return result;
        }
        while (q.next())
            result.append(q.record());
        return result;
    }

    // Lower-case column names of a table; empty when the table does not exist.
    QSet<QString> columnsOf(const QString& table)
    {
        QSet<QString> names;
        QSqlQuery q(m_db);
        // The "where 1=0" condition matches no rows but still gives a record carrying the table's
        // field names. If exec fails, for example because the table is missing, the empty set is
        // returned, and callers read that as "no table".
        if (!q.exec(QStringLiteral("select * from %1 where 1=0").arg(table.toLower())))
            return names;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            names.insert(r.fieldName(i).toLower());
        return names;
    }

private slots:
    void cleanup()
    {
        // The name is read before close so the connection can still be found for removal.
        const QString name = m_db.connectionName();
        m_db.close();
        // m_db is reset before removeDatabase, because Qt warns when a QSqlDatabase handle still
        // refers to a connection being removed.
        m_db = QSqlDatabase();
        // The name is empty when open() never connected, and then there is nothing to remove.
        if (!name.isEmpty())
            QSqlDatabase::removeDatabase(name);
    }

    // One row per engine, so the body below runs once on each engine.
    void dictionaryNamesRealColumns_data() { TestDb::AddEngineRows(); }
    void dictionaryNamesRealColumns()
    {
        open();
        const auto dict = rows(QStringLiteral("select tablename, fieldname, displayname from dictionary"));
        // More than 100 rows are required, so a dictionary seeded with only a few rows fails here.
        QVERIFY(dict.size() > 100);
        QHash<QString, QSet<QString>> captions;
        for (const QSqlRecord& r : dict) {
            const QString table = r.value(0).toString();
            const QString field = r.value(1).toString();
            // The columns are read again for every dictionary row, even when several rows name the
            // same table.
            const QSet<QString> columns = columnsOf(table);
            QVERIFY2(!columns.isEmpty(), qPrintable(QStringLiteral("no table ") + table));
            QVERIFY2(columns.contains(field.toLower()), qPrintable(table + QLatin1Char('.') + field));
            const QString caption = r.value(2).toString();
            QVERIFY2(!caption.trimmed().isEmpty(), qPrintable(table + QLatin1Char('.') + field));
            // One caption names one field of a table (the import wizard maps headers by caption).
            QVERIFY2(!captions[table.toLower()].contains(caption), qPrintable(table + QLatin1Char(' ') + caption));
            // Captions are grouped by lower-cased table name. Two rows for "cm" both captioned the
            // same fail on the second row, even if the table name is written with different case.
            captions[table.toLower()].insert(caption);
        }
    }

    void inputAndDisplayOrders_data() { TestDb::AddEngineRows(); }
    void inputAndDisplayOrders()
    {
        open();
        const auto infos = rows(QStringLiteral("select tablename, inputorder, displayorder from tableinfo"));
        QVERIFY(!infos.isEmpty());
        const QSet<QString> cmColumns = columnsOf(QStringLiteral("cm"));
        for (const QSqlRecord& r : infos) {
            const QString table = r.value(0).toString();
            const QSet<QString> columns = columnsOf(table);
            QVERIFY2(!columns.isEmpty(), qPrintable(QStringLiteral("no table ") + table));
            QSet<QString> described;
            // The dictionary is filtered by exact text equality with the tableinfo name. Rows
            // whose tablename differs only in case are not counted as described.
            for (const QSqlRecord& d : rows(QStringLiteral("select fieldname from dictionary where tablename='%1'").arg(table)))
                described.insert(d.value(0).toString().toLower());

            const QStringList cells = lines(r.value(1).toString());
            // The input order holds one column name per line, and at least three lines are
            // demanded.
            QVERIFY2(cells.size() >= 3, qPrintable(table));
            QSet<QString> inForm;
            for (const QString& cell : cells) {
                const QString name = cell.trimmed().toLower();
                if (name.isEmpty())
                    continue;
                // Each non-blank cell must be a real column of the table and must also have a
                // dictionary caption. inForm collects these names for the display-order check
                // below.
                QVERIFY2(columns.contains(name), qPrintable(table + QStringLiteral(" input order: ") + name));
                QVERIFY2(described.contains(name), qPrintable(table + QStringLiteral(" without caption: ") + name));
                inForm.insert(name);
            }
            // Lists show what the form shows, apart from the columns the program keeps itself;
            // a record table may show columns of its customer.
            static const QSet<QString> systemColumns{
                QStringLiteral("cm_area"),     QStringLiteral("cm_sum"),     QStringLiteral("cm_score"),
                QStringLiteral("cm_historyscore"), QStringLiteral("cm_modify_d"), QStringLiteral("cm_input_d"),
                QStringLiteral("input_emp")};
            for (const QString& entry : lines(r.value(2).toString())) {
                const QString name = entry.trimmed().toLower();
                if (name.isEmpty())
                    continue;
                // A name that is a column of the table must appear on the form or be one of the
                // system columns. Any other name must be a column of cm. For example, a follow
                // list showing cm_name passes through the cm branch when follow has no such
                // column.
                if (columns.contains(name))
                    QVERIFY2(inForm.contains(name) || systemColumns.contains(name),
                             qPrintable(table + QStringLiteral(" display order: ") + name));
                else
                    QVERIFY2(cmColumns.contains(name), qPrintable(table + QStringLiteral(" display order: ") + name));
            }
        }
    }

    // A field that takes several cells is written in each of them: a memo is as wide as the form.
    void memoFieldsSpanTheForm_data() { TestDb::AddEngineRows(); }
    void memoFieldsSpanTheForm()
    {
        open();
        // The join keeps only memo fields of tables that have a tableinfo row. Each result row
        // carries its table's whole input order.
        const auto memos = rows(QStringLiteral("select d.tablename, d.fieldname, t.inputorder from dictionary d, tableinfo t "
                                               "where t.tablename=d.tablename and d.datatype='memo'"));
        QVERIFY(!memos.isEmpty());
        for (const QSqlRecord& r : memos) {
            const QString field = r.value(1).toString().toLower();
            const QStringList cells = lines(r.value(2).toString());
            // Cells are searched without trimming, against the lower-cased field name. A memo cell
            // written in another case or with spaces is not found, and the field is skipped.
            const int first = cells.indexOf(field);
            // A memo that is not placed on the form has nothing to check.
            if (first < 0)
                continue;
            const QString where = r.value(0).toString() + QLatin1Char('.') + field;
            // With three cells per form row, a memo first found at index 6 must also fill cells 7
            // and 8. At index 4 it would start in the middle of a row and fail.
            QCOMPARE(first % 3, 0);
            QVERIFY2(cells.value(first + 1) == field && cells.value(first + 2) == field, qPrintable(where));
        }
    }

    void rightsCodesFollowTheScheme_data() { TestDb::AddEngineRows(); }
    void rightsCodesFollowTheScheme()
    {
        open();
        const auto rights = rows(QStringLiteral("select rights_code, rights_fathercode, rights_name from rights_info"));
        QSet<QString> codes;
        // All codes are collected before any parent is checked, so a parent may come after its
        // child in the result.
        for (const QSqlRecord& r : rights)
            codes.insert(r.value(0).toString());

        QSet<QString> words;
        for (const QString& t : recordTables())
            words.insert(tableWord(t));
        // Group 1 is the kind of action and group 2 the optional table word. "SYS.DEL" has a kind
        // alone, and "SYS.DEL.FAMILYMEMBER" adds a word.
        static const QRegularExpression tableRight(QStringLiteral("^SYS\\.(ADD|MOD|DEL|QUE|EXCEL|PRI)(?:\\.(\\w+))?$"));
        static const QRegularExpression analyzeRight(QStringLiteral("^SYS\\.ANALYZE(?:\\.(EXCEL|PRINT|QUE))?$"));
        static const QRegularExpression otherRight(QStringLiteral(
            "^SYS\\.OTHER(?:\\.(CHANGE|REPEAT|DOWN|IMPORTANT|UPDATE|SETAREA|ADM|SEARCHALL|SMS|BILL|STOCK))?$"));
        for (const QSqlRecord& r : rights) {
            const QString code = r.value(0).toString();
            const QString father = r.value(1).toString();
            QVERIFY2(!r.value(2).toString().trimmed().isEmpty(), qPrintable(code));
            // The rights window names a box after the code with "." turned into "_" and reads
            // the first two "_" back as ".": no "_" before the third segment.
            const QStringList segments = code.split(QLatin1Char('.'));
            // For a one-segment code such as "SYS", value(1) returns an empty string, so only the
            // segments that exist are tested.
            QVERIFY2(!segments.value(0).contains(QLatin1Char('_')) && !segments.value(1).contains(QLatin1Char('_')),
                     qPrintable(code));
            // "SYS" is the only root and must have no parent.
            if (code == QLatin1String("SYS")) {
                QVERIFY(father.isEmpty());
                continue;
            }
            // Every code other than "SYS" needs its parent in the catalogue. This also forces the
            // group codes such as "SYS.ADD" to exist.
            QVERIFY2(codes.contains(father), qPrintable(code + QStringLiteral(" has no parent ") + father));
            const auto t = tableRight.match(code);
            if (t.hasMatch()) {
                if (t.captured(2).isEmpty()) {
                    QCOMPARE(father, QStringLiteral("SYS"));
                } else {
                    // The word must be one that tableWord derives from recordTables, and the
                    // parent is the bare kind. "SYS.DEL.FAMILYMEMBER" must hang under "SYS.DEL".
                    QVERIFY2(words.contains(t.captured(2)), qPrintable(code));
                    QCOMPARE(father, QStringLiteral("SYS.") + t.captured(1));
                }
                continue;
            }
            QVERIFY2(analyzeRight.match(code).hasMatch() || otherRight.match(code).hasMatch(), qPrintable(code));
            // With one dot the parent is "SYS", so "SYS.OTHER" hangs under "SYS". Otherwise the
            // parent is the first two segments, so "SYS.OTHER.SMS" hangs under "SYS.OTHER".
            QCOMPARE(father, code.count(QLatin1Char('.')) == 1 ? QStringLiteral("SYS") : code.section(QLatin1Char('.'), 0, 1));
        }

        // Every right the program asks for is in the catalogue.
        QStringList wanted{QStringLiteral("SYS"), QStringLiteral("SYS.ANALYZE.EXCEL"), QStringLiteral("SYS.ANALYZE.PRINT"),
                           QStringLiteral("SYS.ANALYZE.QUE")};
        // Each of the eleven "other" words becomes one required code.
        for (const char* w : {"CHANGE", "REPEAT", "DOWN", "IMPORTANT", "UPDATE", "SETAREA", "ADM", "SEARCHALL", "SMS",
                              "BILL", "STOCK"})
            wanted << QStringLiteral("SYS.OTHER.") + QLatin1String(w);
        // The 18 record tables times 6 kinds give 108 table rights. Together with the 4 codes
        // above and the 11 "other" codes, 123 codes are required.
        for (const QString& t : recordTables())
            for (const char* kind : {"ADD", "MOD", "DEL", "QUE", "EXCEL", "PRI"})
                wanted << QStringLiteral("SYS.%1.%2").arg(QLatin1String(kind), tableWord(t));
        // std::as_const keeps the range-for from detaching the list.
        for (const QString& w : std::as_const(wanted))
            QVERIFY2(codes.contains(w), qPrintable(w));
    }

    // The rights window: "order" 0 stands alone, a multiple of 10 opens a group box and the
    // rows after it are the group's entries; group boxes go four to a row and the window is
    // made for two rows.
    void rightsLayout_data() { TestDb::AddEngineRows(); }
    void rightsLayout()
    {
        open();
        // "order" is quoted because it is an SQL keyword. Sorting by order, then code, puts each
        // heading before its entries.
        const auto rights = rows(QStringLiteral("select rights_code, rights_fathercode, \"order\" from rights_info "
                                                "order by \"order\", rights_code"));
        QVERIFY(!rights.isEmpty());
        QString heading;
        int groups = 0;
        for (const QSqlRecord& r : rights) {
            const QString code = r.value(0).toString();
            QVERIFY2(!r.value(2).isNull(), qPrintable(code));
            const int order = r.value(2).toInt();
            // With orders 10, 11, 12, 20, the row at 10 becomes the heading, and the rows at 11
            // and 12 must name it as their parent. The row at 20 starts the next group.
            if (order == 0) {
                QCOMPARE(code, QStringLiteral("SYS"));
            } else if (order % 10 == 0) {
                heading = code;
                ++groups;
            } else {
                // An entry ordered before any heading has no group to join and fails here.
                QVERIFY2(!heading.isEmpty(), qPrintable(code));
                QCOMPARE(r.value(1).toString(), heading);
            }
        }
        // At most eight groups fit: four to a row over two rows.
        QVERIFY(groups > 0 && groups <= 8);
    }

    void administratorHoldsEveryRight_data() { TestDb::AddEngineRows(); }
    void administratorHoldsEveryRight()
    {
        open();
        const auto groups = rows(QStringLiteral("select titlegroup_code, titlegroup_deptcode from titlegroup_info "
                                                "where titlegroup_name='管理员'"));
        // Exactly one group may carry that name. Its department code must be "0.001", the code
        // that settingsRows checks as the department root.
        QCOMPARE(groups.size(), 1);
        const int group = groups.first().value(0).toInt();
        QCOMPARE(groups.first().value(1).toString(), QStringLiteral("0.001"));
        // The anti-join returns every catalogue code the group lacks, and the failure message
        // shows the first of them.
        const auto missing = rows(QStringLiteral("select rights_code from rights_info r where not exists "
                                                 "(select 1 from titlegroup_rights t where t.titlegroup_code=%1 "
                                                 "and t.rights_code=r.rights_code)").arg(group));
        QVERIFY2(missing.isEmpty(), qPrintable(missing.value(0).value(0).toString()));
        // The "manager" user must sit in that same group and department.
        const auto admin = rows(QStringLiteral("select emp_titlegroupcode, emp_deptcode from emp_info where emp_code='manager'"));
        QCOMPARE(admin.size(), 1);
        QCOMPARE(admin.first().value(0).toInt(), group);
        QCOMPARE(admin.first().value(1).toString(), QStringLiteral("0.001"));
    }

    void dropDownsHaveLists_data() { TestDb::AddEngineRows(); }
    void dropDownsHaveLists()
    {
        open();
        const auto fields = rows(QStringLiteral("select tablename, fieldname, datatype, displayitem from dictionary "
                                                "where datatype in ('combo', 'list', 'color')"));
        QVERIFY(!fields.isEmpty());
        // Negative ids are built-in lists, so no usertype rows are looked up for them. Any
        // negative id outside this set fails.
        static const QSet<int> systemLists{-1, -2, -3, -4, -5, -6, -7, -8, -9, -11, -12, -13, -14, -20};
        for (const QSqlRecord& r : fields) {
            const QString where = r.value(0).toString() + QLatin1Char('.') + r.value(1).toString();
            // A drop-down without a list would be given a new empty one at the next start.
            QVERIFY2(!r.value(3).isNull(), qPrintable(where));
            const int list = r.value(3).toInt();
            // Every color field must use list -9, which is one of the built-in ids above.
            if (r.value(2).toString() == QLatin1String("color"))
                QCOMPARE(list, -9);
            if (list < 0) {
                QVERIFY2(systemLists.contains(list), qPrintable(where));
                continue;
            }
            // A positive id needs exactly one usertype row and at least one item, and every item
            // name must be non-blank.
            const auto type = rows(QStringLiteral("select typename from usertype where typeid=%1").arg(list));
            QVERIFY2(type.size() == 1, qPrintable(where));
            const auto items = rows(QStringLiteral("select itemname from usertypeitem where typeid=%1 order by itemid").arg(list));
            QVERIFY2(!items.isEmpty(), qPrintable(where));
            for (const QSqlRecord& item : items)
                QVERIFY2(!item.value(0).toString().trimmed().isEmpty(), qPrintable(where));
        }
    }

    void tableInfoForEveryRecordTable_data() { TestDb::AddEngineRows(); }
    void tableInfoForEveryRecordTable()
    {
        open();
        for (const QString& table : recordTables()) {
            const auto info = rows(QStringLiteral("select displayname, inputorder, displayorder from tableinfo "
                                                  "where tablename='%1'").arg(table));
            // Each record table needs exactly one tableinfo row, with a caption and non-blank
            // input and display orders.
            QVERIFY2(info.size() == 1, qPrintable(table));
            QVERIFY2(!info.first().value(0).toString().isEmpty(), qPrintable(table));
            QVERIFY2(!info.first().value(1).toString().trimmed().isEmpty(), qPrintable(table));
            QVERIFY2(!info.first().value(2).toString().trimmed().isEmpty(), qPrintable(table));
            // The table's rights carry the table's caption.
            const auto rights = rows(QStringLiteral("select rights_name from rights_info where rights_code='SYS.ADD.%1'")
                                         .arg(tableWord(table)));
            QCOMPARE(rights.size(), 1);
            QCOMPARE(rights.first().value(0).toString(), info.first().value(0).toString());
        }
    }

    void settingsRows_data() { TestDb::AddEngineRows(); }
    void settingsRows()
    {
        open();
        const auto parameter = rows(QStringLiteral("select checkrepeated, hidegm, calcbyscore from t_parameter"));
        QCOMPARE(parameter.size(), 1);
        // The whole string is compared exactly, so any change to the order or spacing of its
        // comma-separated pairs fails.
        QCOMPARE(parameter.first().value(0).toString(),
                 QStringLiteral("t_familymember=0,cm_name=1,cm_cardno=1,cm_tel=1,cm_address=0,cm_identity=1"));
        QCOMPARE(parameter.first().value(1).toInt(), 0);
        QCOMPARE(parameter.first().value(2).toInt(), 0);

        const auto root = rows(QStringLiteral("select dept_name, dept_fatherid from dept_info where dept_code='0.001'"));
        QCOMPARE(root.size(), 1);
        // The root department's father id is compared as the text "0".
        QCOMPARE(root.first().value(1).toString(), QStringLiteral("0"));

        // Member levels follow each other without gaps or overlaps, by money and by points.
        const auto levels = rows(QStringLiteral("select fname, fmin, fmax, minscore, maxscore, discount from member order by fmin"));
        QVERIFY(levels.size() >= 2);
        for (int i = 0; i < levels.size(); ++i) {
            const QSqlRecord& l = levels.at(i);
            // Each level's lower bounds must sit below its upper bounds, and its discount must lie
            // in (0, 1].
            QVERIFY(l.value(1).toDouble() < l.value(2).toDouble());
            QVERIFY(l.value(3).toDouble() < l.value(4).toDouble());
            QVERIFY(l.value(5).toDouble() > 0 && l.value(5).toDouble() <= 1);
            if (i > 0) {
                // Levels sorted by fmin must touch. Money ranges 0–1000 then 1000–5000 pass, while
                // a second level starting at 1200 fails. The points ranges are held to the same
                // rule.
                QCOMPARE(l.value(1).toDouble(), levels.at(i - 1).value(2).toDouble());
                QCOMPARE(l.value(3).toDouble(), levels.at(i - 1).value(4).toDouble());
            }
        }

        // The product lists read item_type by these three words.
        const auto types = rows(QStringLiteral("select distinct item_type from itemset"));
        // Every distinct item_type must be one of the three literals.
        for (const QSqlRecord& t : types)
            QVERIFY(QStringList({QStringLiteral("产品"), QStringLiteral("赠品"), QStringLiteral("都是")})
                        .contains(t.value(0).toString()));
        // These two queries require items of the first and second kind. The third literal counts
        // toward both.
        QVERIFY(!rows(QStringLiteral("select 1 from itemset where item_type in ('产品', '都是')")).isEmpty());
        QVERIFY(!rows(QStringLiteral("select 1 from itemset where item_type in ('赠品', '都是')")).isEmpty());
    }
};

// QTEST_GUILESS_MAIN builds main around a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestSeed)
#include "tst_seed.moc"
