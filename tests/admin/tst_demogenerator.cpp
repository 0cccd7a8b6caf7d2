/*
 * Tests the demo data generator on SQLite and, where a server is configured, on PostgreSQL. The
 * generate() helper drives TDemoGenerator with given options and reports its counts and error.
 * dump() and dumpAll() turn the generated tables into sorted, engine-neutral text, so runs can be
 * compared across batch sizes, seeds and engines. Other tests query the data for its rules: unique
 * codes, valid identity numbers, detail rows that belong to a customer, totals that match, and
 * values taken from the forms' lists. Further tests cover a load stopped by a trigger, a code
 * taken while the load runs, and the refusals.
 */
#include "TestDb.h"

#include "admin/DemoGenerator.h"
#include "core/QData.h"

#include <QDate>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

// The identity number rule written out once more, independently of the generator:
// 17 digits, the check character from the weighted sum modulo 11.
bool identityValid(const QString& id)
{
    // The first 17 characters are checked against this table of weights. For example,
    // "11010519491231002" gives a weighted sum of 167, 167 % 11 = 2, and index 2 of the check
    // string is 'X', which matches the "X" row of identityCheckChar_data.
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    if (id.size() != 18)
        return false;
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        if (!id[i].isDigit())
            return false;
        sum += id[i].digitValue() * weights[i];
    }
    return id[17] == QLatin1Char("10X98765432"[sum % 11]);
}

// Turns a value into text that is the same on both engines. NULL becomes "<null>". Numbers get two
// decimals, so 5 becomes "5.00". A midnight time part is dropped, so "2024-03-02 00:00:00" becomes
// "2024-03-02".
QString normalised(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("<null>");
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(v.toDouble(), 'f', 2);
    case QMetaType::QDateTime: {
        QString s = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (s.endsWith(QLatin1String(" 00:00:00")))
            s.chop(9);
        return s;
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default: {
        QString s = v.toString();
        if (s.endsWith(QLatin1String(" 00:00:00")))
            s.chop(9);
        // Numbers that come back as text (PostgreSQL numeric) compare as numbers.
        bool isNumber = false;
        const double d = s.toDouble(&isNumber);
        // Text turns into a number only if it is shorter than 12 characters and does not start
        // with '0'. "1234.5" becomes "1234.50", while a region code "0.001" and an 18-digit
        // identity number stay as text.
        if (isNumber && s.size() < 12 && !s.startsWith(QLatin1Char('0')))
            return QString::number(d, 'f', 2);
        return s;
    }
    }
}

// Every row of the table as text, without identity columns, sorted.
QStringList dump(const QSqlDatabase& db, const QString& table, const QString& columns)
{
    QStringList rows;
    QSqlQuery q(db);
    // The table and column names are pasted into the SQL, so only the fixed names from dumpAll
    // reach this statement.
    if (!q.exec(QStringLiteral("select ") + columns + QStringLiteral(" from ") + table)) {
        qWarning("%s", qPrintable(q.lastError().text()));
        return rows;
    }
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < q.record().count(); ++c)
            cells << normalised(q.value(c));
        rows << cells.join(QLatin1Char('|'));
    }
    // The rows are sorted, so insertion order, batch size and engine order have no effect on the
    // comparison.
    rows.sort();
    return rows;
}

QStringList dumpAll(const QSqlDatabase& db)
{
    QStringList all;
    // Only the listed columns are dumped, so identity ids and columns whose values depend on the
    // run are left out of the comparison.
    all << dump(db, QStringLiteral("cm"),
                QStringLiteral("cm_areaname,cm_id,cm_area,cm_name,cm_sex,cm_birtdate,cm_age,cm_identity,cm_tel,"
                               "cm_work_tel,cm_email,cm_address,cm_post,cm_work_unit,cm_duty,cm_degree,cm_marriage,"
                               "cm_interest,cm_source,cm_ljtj,cm_type,cm_district,cm_cardno,cm_introcard,"
                               "cm_commendname,cm_zgname,cm_emp,cm_member,cm_memberdate,cm_sum,cm_score,"
                               "cm_historyscore,memo,fdelete,cm_input_d,input_emp"));
    all << dump(db, QStringLiteral("t_familymember"),
                QStringLiteral("fcm_areaname,fcm_id,fname,fsex,frelation,fbirthday,ftel,fmobile,faddress,fwork_unit"));
    all << dump(db, QStringLiteral("gm"),
                QStringLiteral("fcm_areaname,fcm_id,fdate,fboug1,fqty,fprice,fcutrate,fmoney,fgetmoney,fscore,femp,"
                               "fzgname,fenddate"));
    all << dump(db, QStringLiteral("follow"),
                QStringLiteral("fcm_areaname,fcm_id,fbdate,fbyway,fcmtype,fempname,fmemo,fscore,fnextdate"));
    all << dump(db, QStringLiteral("dept_info"), QStringLiteral("dept_code,dept_fatherid,dept_name,dept_post"));
    all << dump(db, QStringLiteral("emp_info"), QStringLiteral("emp_code,emp_name,emp_deptcode,leadcus_code"));
    return all;
}

QStringList indexNames(const QSqlDatabase& db, bool fileMode)
{
    QStringList names;
    QSqlQuery q(db);
    // Index names come from sqlite_master on SQLite and from pg_indexes in the current schema on
    // PostgreSQL, in both cases only for the four tables the generator loads.
    q.exec(fileMode ? QStringLiteral("select name from sqlite_master where type='index' and "
                                     "tbl_name in ('cm','t_familymember','gm','follow')")
                    : QStringLiteral("select indexname from pg_indexes where schemaname=current_schema() and "
                                     "tablename in ('cm','t_familymember','gm','follow')"));
    while (q.next())
        names << q.value(0).toString();
    names.sort();
    return names;
}

// The foreign keys that point at cm, each as its table and definition.
QStringList foreignKeysToCm(const QSqlDatabase& db, bool fileMode)
{
    QStringList keys;
    QSqlQuery q(db);
    q.exec(fileMode ? QStringLiteral("select m.name || ' ' || f.\"from\" || ' ' || f.\"to\" || ' ' || f.on_delete || ' ' || f.on_update "
                                     "from sqlite_master m join pragma_foreign_key_list(m.name) f "
                                     "where m.type='table' and f.\"table\"='cm'")
                    : QStringLiteral("select conrelid::regclass::text || ' ' || conname || ' ' || pg_get_constraintdef(oid) "
                                     "from pg_constraint where contype='f' and confrelid='cm'::regclass"));
    while (q.next())
        keys << q.value(0).toString();
    keys.sort();
    return keys;
}

qint64 scalar(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    // -1 on failure never equals a real count, so any QCOMPARE that uses it fails instead of
    // passing silently.
    if (!q.exec(sql) || !q.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return -1;
    }
    return q.value(0).toLongLong();
}

bool generate(const QSqlDatabase& db, bool fileMode, qint64 customers, quint64 seed, int batchSize,
              TDemoCounts* counts = nullptr, QString* error = nullptr, bool rebuildIndexes = false)
{
    TDemoGenerator generator(db, fileMode);
    TDemoOptions options;
    options.Customers = customers;
    options.Seed = seed;
    options.BatchSize = batchSize;
    // The flag chooses between 1 and 1000000000 for RebuildIndexesFrom. The tests that compare the
    // indexes after a load pass true.
    options.RebuildIndexesFrom = rebuildIndexes ? 1 : 1000000000;
    const bool ok = generator.Generate(options);
    if (counts)
        *counts = generator.Counts();
    if (error)
        *error = generator.LastError();
    // When the caller asks for the error it handles the message itself, so the warning is only
    // printed when nobody receives it.
    if (!ok && !error)
        qWarning("generate: %s", qPrintable(generator.LastError()));
    return ok;
}

}  // namespace

class TestDemoGenerator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void identityCheckChar_data()
    {
        QTest::addColumn<QString>("first17");
        QTest::addColumn<QString>("check");
        QTest::newRow("X") << "11010519491231002" << "X";
        QTest::newRow("7") << "44030419800101001" << "7";
        QTest::newRow("2") << "31011519751118254" << "2";
        // Input that is too short or contains a letter must give a null QChar, which the test
        // compares as an empty string.
        QTest::newRow("too short") << "3101151975111825" << "";
        QTest::newRow("not digits") << "3101151975111825A" << "";
    }
    void identityCheckChar()
    {
        QFETCH(QString, first17);
        QFETCH(QString, check);
        const QChar c = TDemoGenerator::IdentityCheckChar(first17);
        // A null QChar is mapped to QString() before the comparison, so the empty check strings of
        // the bad rows match.
        QCOMPARE(c.isNull() ? QString() : QString(c), check);
    }

    // The rows depend on the seed only: another batch size gives the same rows, another
    // seed other rows.
    void sameSeedSameRows_data() { TestDb::AddEngineRows(); }
    void sameSeedSameRows()
    {
        const QString engine = TestDb::CurrentEngine();
        const bool fileMode = engine == QLatin1String("sqlite");
        QSqlDatabase a = TestDb::Connect(TestDb::InstalledDatabase(engine));
        QSqlDatabase b = TestDb::Connect(TestDb::InstalledDatabase(engine));
        QSqlDatabase c = TestDb::Connect(TestDb::InstalledDatabase(engine));
        QVERIFY(a.isOpen() && b.isOpen() && c.isOpen());
        // The indexes are read before any load, so the comparisons at the end show that loading b
        // and a did not lose any of them.
        const QStringList indexes = indexNames(b, fileMode);
        QVERIFY(indexes.size() > 10);
        QVERIFY(generate(a, fileMode, 300, 7, 64));
        // Same seed as a, but a different batch size and the index rebuild, so neither of these
        // may change the rows.
        QVERIFY(generate(b, fileMode, 300, 7, 1000, nullptr, nullptr, true));
        QVERIFY(generate(c, fileMode, 300, 8, 1000));
        const QStringList rowsA = dumpAll(a);
        QVERIFY(rowsA.size() > 300);
        QCOMPARE(dumpAll(b), rowsA);
        QVERIFY(dumpAll(c) != rowsA);
        // The indexes dropped for the load are all back.
        QCOMPARE(indexNames(b, fileMode), indexes);
        QCOMPARE(indexNames(a, fileMode), indexes);
    }

    // SQLite and PostgreSQL receive the same rows for the same seed.
    void sameRowsOnBothEngines()
    {
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("no PostgreSQL server (NORVALE_TEST_PG)");
        QSqlDatabase lite = TestDb::Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite")));
        QSqlDatabase pg = TestDb::Connect(TestDb::InstalledDatabase(QStringLiteral("postgres")));
        QVERIFY(lite.isOpen() && pg.isOpen());
        QVERIFY(generate(lite, true, 150, 42, 5000));
        QVERIFY(generate(pg, false, 150, 42, 5000));
        // Comparing whole dumps works because normalised() evens out PostgreSQL numeric text and
        // timestamp formats.
        QCOMPARE(dumpAll(pg), dumpAll(lite));
    }

    void rowsAreConsistent_data() { TestDb::AddEngineRows(); }
    void rowsAreConsistent()
    {
        const QString engine = TestDb::CurrentEngine();
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(engine));
        QVERIFY(db.isOpen());
        TDemoCounts counts;
        QVERIFY(generate(db, engine == QLatin1String("sqlite"), 700, 11, 250, &counts));

        // N customers, N rows, each code once, 13 characters, the salesperson's prefix first.
        QCOMPARE(counts.Customers, qint64(700));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cm")), qint64(700));
        // The customer key is the pair (cm_areaname, cm_id), but cm_id alone must also be unique.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from (select distinct cm_areaname, cm_id from cm) k")),
                 qint64(700));
        QCOMPARE(scalar(db, QStringLiteral("select count(distinct cm_id) from cm")), qint64(700));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cm where length(cm_id)<>13")), qint64(0));
        // For every customer the first three characters of cm_id must be the leadcus_code of the
        // employee who entered it.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cm where not exists (select * from emp_info "
                                           "where emp_code=input_emp and substr(cm_id,1,3)=leadcus_code)")),
                 qint64(0));
        // count(distinct x) and count(x) both skip NULLs, so equal results mean no two customers
        // share a non-null card number.
        QCOMPARE(scalar(db, QStringLiteral("select count(distinct cm_cardno) from cm")),
                 scalar(db, QStringLiteral("select count(cm_cardno) from cm")));

        // Every detail row belongs to a customer; every customer sits in a district of the tree.
        for (const char* table : {"t_familymember", "gm", "follow"}) {
            QCOMPARE(scalar(db, QStringLiteral("select count(*) from %1 d where not exists (select * from cm "
                                               "where cm_areaname=d.fcm_areaname and cm_id=d.fcm_id)")
                                    .arg(QLatin1String(table))),
                     qint64(0));
        }
        QVERIFY(counts.FamilyMembers > 300);
        QVERIFY(counts.SalesLines > 700);
        QVERIFY(counts.FollowUps > 700);
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from gm")), counts.SalesLines);
        // 17 characters is the length of a code such as '0.001.___.___.___': five characters and
        // three groups of a dot and three characters. The code must also exist in dept_info.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cm where length(cm_areaname)<>17 or not exists "
                                           "(select * from dept_info where dept_code=cm_areaname)")),
                 qint64(0));
        // Three levels below 0.001, each region's parent present.
        QVERIFY(scalar(db, QStringLiteral("select count(*) from dept_info where dept_code like '0.001.___.___.___'")) >= 40);
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from dept_info d where dept_code<>'0.001' and not exists "
                                           "(select * from dept_info p where p.dept_code=d.dept_fatherid)")),
                 qint64(0));

        // The totals agree with the sales lines.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cm where abs(coalesce(cm_sum,0) - coalesce((select "
                                           "sum(fgetmoney) from gm where fcm_areaname=cm_areaname and fcm_id=cm_id),0)) > 0.005")),
                 qint64(0));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cm where abs(coalesce(cm_score,0) - coalesce((select "
                                           "sum(fscore) from gm where fcm_areaname=cm_areaname and fcm_id=cm_id),0)) > 0.005")),
                 qint64(0));

        // Identity numbers: valid check character, birthday and sex digit of the customer.
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("select cm_identity, cm_birtdate, cm_sex, cm_age, cm_tel from cm")));
        int withIdentity = 0;
        // The date against which the ages are checked is fixed. For a birthday of 1980-07-01 the
        // age is 45 minus 1 = 44, because June 30 comes before July 1.
        const QDate today(2025, 6, 30);
        while (q.next()) {
            const QString id = q.value(0).toString();
            const QDate birth = QDate::fromString(q.value(1).toString(), QStringLiteral("yyyy-MM-dd"));
            QVERIFY2(birth.isValid() && birth.year() >= 1940 && birth.year() <= 2005, qPrintable(q.value(1).toString()));
            int age = today.year() - birth.year();
            if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day()))
                --age;
            QCOMPARE(q.value(3).toInt(), age);
            const QString tel = q.value(4).toString();
            if (!tel.isEmpty())
                QVERIFY2(tel.size() == 11 && tel.startsWith(QLatin1Char('1')), qPrintable(tel));
            if (id.isEmpty())
                continue;
            ++withIdentity;
            QVERIFY2(identityValid(id), qPrintable(id));
            // Characters 7 to 14 of the identity number are the birth date as yyyyMMdd.
            QCOMPARE(id.mid(6, 8), birth.toString(QStringLiteral("yyyyMMdd")));
            // An odd 17th digit means the sex must be 男, an even one 女.
            const bool male = id[16].digitValue() % 2 == 1;
            QCOMPARE(q.value(2).toString(), male ? QStringLiteral("男") : QStringLiteral("女"));
        }
        // Some customers may have no identity number, but more than 600 of the 700 must have one.
        QVERIFY(withIdentity > 600);
    }

    // A load that stops half way (here a trigger refuses the 50th follow-up, in the
    // second batch) leaves the database as it was: no regions, staff or customers of
    // its own, and every index and foreign key that was dropped for the load in place.
    void stoppedLoadLeavesNothing_data() { TestDb::AddEngineRows(); }
    void stoppedLoadLeavesNothing()
    {
        const QString engine = TestDb::CurrentEngine();
        const bool fileMode = engine == QLatin1String("sqlite");
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(engine));
        QVERIFY(db.isOpen());
        const QStringList indexes = indexNames(db, fileMode);
        // At least three foreign keys point at cm; the test checks after the failed load that none
        // of them was lost.
        const QStringList foreignKeys = foreignKeysToCm(db, fileMode);
        QVERIFY(foreignKeys.size() >= 3);
        const qint64 regions = scalar(db, QStringLiteral("select count(*) from dept_info"));
        const qint64 staff = scalar(db, QStringLiteral("select count(*) from emp_info"));
        QSqlQuery q(db);
        if (fileMode) {
            // The trigger lets 50 follow-ups in and raises on the 51st. With a batch size of 20
            // the load has to fail in the middle of writing.
            QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER stop_load BEFORE INSERT ON follow "
                                          "WHEN (select count(*) from follow) >= 50 "
                                          "BEGIN SELECT RAISE(ABORT, 'stop the load'); END")));
        } else {
            // PostgreSQL triggers need a function, so one is created first. The drop below removes
            // only the trigger.
            QVERIFY(q.exec(QStringLiteral("CREATE FUNCTION stop_load() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                                          "IF (select count(*) from follow) >= 50 THEN RAISE EXCEPTION 'stop the load'; "
                                          "END IF; RETURN NEW; END$$")));
            QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER stop_load BEFORE INSERT ON follow FOR EACH ROW "
                                          "EXECUTE FUNCTION stop_load()")));
        }
        QString error;
        // A failed load must return false and carry the trigger's message through LastError.
        QVERIFY(!generate(db, fileMode, 300, 3, 20, nullptr, &error, true));
        QVERIFY2(error.contains(QStringLiteral("stop the load")), qPrintable(error));
        // No customers or follow-ups are left, and regions and staff are back to their earlier
        // counts, so the whole load was rolled back, not just the last batch.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cm")), qint64(0));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from follow")), qint64(0));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from dept_info")), regions);
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from emp_info")), staff);
        QCOMPARE(indexNames(db, fileMode), indexes);
        QCOMPARE(foreignKeysToCm(db, fileMode), foreignKeys);

        // Without the obstacle the same load runs.
        QVERIFY(q.exec(QStringLiteral("DROP TRIGGER stop_load") + (fileMode ? QString() : QStringLiteral(" ON follow"))));
        QVERIFY(generate(db, fileMode, 300, 3, 20, nullptr, nullptr, true));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cm")), qint64(300));
        QCOMPARE(indexNames(db, fileMode), indexes);
        QCOMPARE(foreignKeysToCm(db, fileMode), foreignKeys);
    }

    // What the rows hold is what the forms offer: every value of a field with a
    // drop-down list is an item of that list, and no region repeats its parent's name.
    void valuesInTheirLists_data() { TestDb::AddEngineRows(); }
    void valuesInTheirLists()
    {
        const QString engine = TestDb::CurrentEngine();
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(engine));
        QVERIFY(db.isOpen());
        QVERIFY(generate(db, engine == QLatin1String("sqlite"), 300, 3, 5000));
        // The system lists the demo tables use, as the program reads them.
        const QHash<int, QString> systemLists = {
            {-1, QStringLiteral("select dept_code from dept_info")},
            {-3, QStringLiteral("select item_name from itemset where item_type in ('都是', '产品')")},
            {-4, QStringLiteral("select emp_name from emp_info")},
            {-11, QStringLiteral("select item_name from itemset where item_type in ('都是', '赠品')")},
        };
        QSqlQuery fields(db);
        QVERIFY(fields.exec(QStringLiteral("select tablename, fieldname, displayitem from dictionary where datatype='combo' "
                                           "and lower(tablename) in ('cm', 't_familymember', 'gm', 'follow')")));
        int checked = 0;
        while (fields.next()) {
            const QString table = fields.value(0).toString();
            const QString field = fields.value(1).toString();
            const int list = fields.value(2).toInt();
            // A non-negative display item names a user list in usertypeitem. A negative one
            // selects one of the system lists above, and an unknown negative one gives an empty
            // query and fails the check.
            const QString items = list >= 0
                ? QStringLiteral("select itemname from usertypeitem where typeid=%1").arg(list)
                : systemLists.value(list);
            QVERIFY2(!items.isEmpty(), qPrintable(table + QLatin1Char('.') + field));
            QSqlQuery q(db);
            // The list query is used as a subquery in "not in", so every value found is a value
            // outside its list. NULLs and empty strings are left out because no list holds them.
            const QString sql = QStringLiteral("select distinct %2 from %1 where %2 is not null and %2<>'' and %2 not in (%3)")
                                    .arg(table, field, items);
            if (!q.exec(sql))
                continue;  // a column of the dictionary that the demo tables do not have
            QStringList outside;
            while (q.next())
                outside << q.value(0).toString();
            QVERIFY2(outside.isEmpty(), qPrintable(table + QLatin1Char('.') + field + QStringLiteral(": ") + outside.join(QLatin1Char(','))));
            ++checked;
        }
        // Fields that are skipped do not count, so at least 20 real checks must have run.
        QVERIFY(checked >= 20);
        // The demo fills the listed fields it knows.
        for (const char* column : {"cm_type", "cm_ljtj", "cm_source", "cm_duty", "cm_interest", "cm_post"})
            QVERIFY(scalar(db, QStringLiteral("select count(*) from cm where %1 is not null").arg(QLatin1String(column))) > 250);
        QVERIFY(scalar(db, QStringLiteral("select count(*) from gm where fsend is not null")) > 0);
        QVERIFY(scalar(db, QStringLiteral("select count(distinct fzgname) from gm")) > 1);
        // No region may have the same name as its parent.
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from dept_info d inner join dept_info p on p.dept_code=d.dept_fatherid "
                                           "where p.dept_name=d.dept_name")),
                 qint64(0));
    }

    // A workstation takes a code the generator is about to write: that customer is
    // written under the next free code, its detail rows follow it, nothing fails.
    void codeTakenMeanwhile_data() { TestDb::AddEngineRows(); }
    void codeTakenMeanwhile()
    {
        const QString engine = TestDb::CurrentEngine();
        TQData data;
        QVERIFY(data.Connect(TestDb::InstalledDatabase(engine)));
        QSqlDatabase db = data.adocMain();
        TDemoGenerator generator(db, engine == QLatin1String("sqlite"));
        // The generator gets the codes the program hands out, so the code inserted in the callback
        // is known as taken when the generator writes its own rows.
        generator.SetCustomerCodes(data.CustomerCodes());
        QString region, code;
        generator.BeforeWrite = [&](const TDemoBatch& batch) {
            // The callback acts only on the batch whose First is 20. It copies the first
            // customer's key from that batch and inserts another customer under that key before
            // the batch is written.
            if (batch.First != 20)
                return;
            region = batch.Cm.Values[0].toString();
            code = batch.Cm.Values[1].toString();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name) values (?, ?, '别处的客户')"));
            q.addBindValue(region);
            q.addBindValue(code);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        };
        TDemoOptions options;
        options.Customers = 60;
        options.BatchSize = 20;
        options.RebuildIndexesFrom = 1000000000;
        QVERIFY2(generator.Generate(options), qPrintable(generator.LastError()));
        QVERIFY(!code.isEmpty());
        QCOMPARE(generator.Counts().Customers, qint64(60));
        // 60 generated customers plus the inserted one, each under its own key, so the generator
        // moved its customer to another code instead of failing or overwriting.
        QCOMPARE(scalar(db, "select count(*) from cm"), qint64(61));
        QCOMPARE(scalar(db, "select count(*) from (select distinct cm_areaname, cm_id from cm) k"), qint64(61));
        // the workstation's customer keeps its code and gets none of the generated rows
        const QString key = QStringLiteral(" where fcm_areaname='%1' and fcm_id='%2'").arg(region, code);
        QCOMPARE(scalar(db, "select count(*) from cm where cm_name='别处的客户' and cm_id='" + code + "'"), qint64(1));
        // Family members, sales lines and follow-ups of the moved customer must follow its new
        // code. None of them may end up under the code the callback inserted.
        QCOMPARE(scalar(db, "select count(*) from t_familymember" + key)
                     + scalar(db, "select count(*) from gm" + key) + scalar(db, "select count(*) from follow" + key),
                 qint64(0));
        // every detail row belongs to a customer
        for (const char* table : {"t_familymember", "gm", "follow"})
            QCOMPARE(scalar(db, QStringLiteral("select count(*) from %1 d where not exists (select 1 from cm "
                                               "where cm_areaname=d.fcm_areaname and cm_id=d.fcm_id)")
                                    .arg(QLatin1String(table))),
                     qint64(0));
    }

    void refusesDatabaseWithCustomers()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite")));
        QVERIFY(db.isOpen());
        QVERIFY(generate(db, true, 20, 1, 5000));
        QString error;
        // A second run on a database that already has customers must fail, leave the count at 20,
        // and give a message with that count.
        QVERIFY(!generate(db, true, 20, 1, 5000, nullptr, &error));
        QVERIFY2(error.contains(QStringLiteral("已经有 20 个顾客")), qPrintable(error));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cm")), qint64(20));
    }

    void refusesTooManyCustomers()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite")));
        QVERIFY(db.isOpen());
        QString error;
        // One more than MaxCustomers is refused before any row is written, and the message states
        // the limit.
        QVERIFY(!generate(db, true, TDemoOptions::MaxCustomers + 1, 1, 5000, nullptr, &error));
        QCOMPARE(error, QStringLiteral("顾客数不能超过 10000000。"));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cm")), qint64(0));
    }

    // A first run without customers leaves regions, staff and products that a second run reuses.
    void reusesRegionsAndStaff()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(QStringLiteral("sqlite")));
        QVERIFY(db.isOpen());
        TDemoCounts first, second;
        // Zero customers still creates regions and staff. The second run with the same seed
        // creates no new ones, and the region count stays the same.
        QVERIFY(generate(db, true, 0, 5, 5000, &first));
        QVERIFY(first.Regions > 40);
        QVERIFY(first.Staff > 40);
        const qint64 regions = scalar(db, QStringLiteral("select count(*) from dept_info"));
        QVERIFY(generate(db, true, 50, 5, 5000, &second));
        QCOMPARE(second.Regions, qint64(0));
        QCOMPARE(second.Staff, qint64(0));
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from dept_info")), regions);
        QCOMPARE(scalar(db, QStringLiteral("select count(*) from cm")), qint64(50));
    }
};

QTEST_GUILESS_MAIN(TestDemoGenerator)
#include "tst_demogenerator.moc"
