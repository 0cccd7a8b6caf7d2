#include "TestCli.h"
#include "TestDb.h"

#include "admin/DatabaseCopy.h"
#include "admin/TableReader.h"
#include "core/DBClass.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

// Every value the driver gives for `sql`, row by row.
QList<QVariantList> driverRows(const QSqlDatabase& db, const QString& sql)
{
    QList<QVariantList> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        out << row;
    }
    return out;
}

}  // namespace

class TestTableReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    // Every table of a demo database reads as through the driver: the same rows in the
    // same order, each value the same in the form the copy compares (texts with tabs,
    // line breaks and backslashes, NULL beside the empty text, numbers, dates, times),
    // by Next() and by the raw way of the bulk copy (NextRaw() and CanonicalRow).
    void readsAsTheDriver_data() { TestDb::AddEngineRows(); }
    void readsAsTheDriver()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        const TestDb::TCliResult r = TestDb::RunCli(params, {"demo", "--customers", "30"});
        QVERIFY2(r.Code == 0, qPrintable(r.Err));
        const QSqlDatabase db = TestDb::Connect(params);
        {
            QSqlQuery q(db);
            q.prepare("insert into cm (cm_areaname, cm_id, cm_name, cm_tel, cm_email, cm_memberdate, cm_sum, memo, "
                      "fdelete, cm_input_d) values ('0.001', 'Z0001', ?, '', NULL, '2024-02-29', 1234.5, ?, 1, "
                      "'2024-03-01 23:59:58')");
            q.addBindValue(QStringLiteral("制表\t符"));
            q.addBindValue(QStringLiteral("反斜\\杠\n换行\r回车 \\N 结束"));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        QList<TCreateTableInfo> tables;
        QString error;
        const std::unique_ptr<TDBClass> dialect = TDBClass::ForConnection(db);
        QVERIFY2(dialect->ReadCatalogue(db, TCatalogueScope(), &tables, &error), qPrintable(error));
        int valuesCompared = 0;
        int rawRowsCompared = 0;
        for (const TCreateTableInfo& table : std::as_const(tables)) {
            QStringList order;
            for (const QString& key : TDatabaseCopy::KeyColumns(table))
                order << dialect->QuoteName(key);
            const QString sql = QStringLiteral("select * from %1 order by %2")
                                    .arg(dialect->QuoteName(table.TableName), order.join(QLatin1Char(',')));
            const QList<QVariantList> expected = driverRows(db, sql);
            TTableReader reader(db);
            QVERIFY2(reader.Start(sql, &error), qPrintable(table.TableName + ": " + error));
            QVariantList values;
            int row = 0;
            while (reader.Next(&values)) {
                QVERIFY2(row < expected.size(), qPrintable(table.TableName));
                QCOMPARE(values.size(), expected[row].size());
                for (int c = 0; c < values.size(); ++c) {
                    const TDataType kind = table.ColumnKinds.value(c);
                    QCOMPARE(TDatabaseCopy::CanonicalValue(values[c], reader.IsDateTime(c) ? TDataType::dtDateTime : kind),
                             TDatabaseCopy::CanonicalValue(expected[row][c], kind));
                    QCOMPARE(values[c].isNull(), expected[row][c].isNull());
                    ++valuesCompared;
                }
                ++row;
            }
            QVERIFY2(reader.Error().isEmpty(), qPrintable(reader.Error()));
            QCOMPARE(row, int(expected.size()));

            // The raw way of the bulk copy gives the same rows in the compared form.
            TTableReader raw(db);
            QVERIFY2(raw.Start(sql, &error), qPrintable(table.TableName + ": " + error));
            if (!raw.HasRaw())
                continue;  // columns only the driver reads (case-insensitive texts)
            QList<TDataType> kinds;
            for (int c = 0; c < raw.ColumnCount(); ++c)
                kinds << (raw.IsDateTime(c) ? TDataType::dtDateTime : table.ColumnKinds.value(c));
            std::string canonical;
            row = 0;
            while (raw.NextRaw()) {
                QVERIFY2(row < expected.size(), qPrintable(table.TableName));
                QStringList texts;
                for (int c = 0; c < kinds.size(); ++c)
                    texts << TDatabaseCopy::CanonicalValue(expected[row][c], table.ColumnKinds.value(c));
                TDatabaseCopy::CanonicalRow(raw, kinds, &canonical);
                QCOMPARE(QString::fromStdString(canonical), texts.join(QChar(0x1f)));
                ++row;
                ++rawRowsCompared;
            }
            QVERIFY2(raw.Error().isEmpty(), qPrintable(raw.Error()));
            QCOMPARE(row, int(expected.size()));
        }
        QVERIFY(valuesCompared > 1000);
        QVERIFY(rawRowsCompared > 500);
    }

    // Types the fast way does not read (times, bytes) come through the driver unchanged,
    // and a faulty statement is an error, not an empty table.
    void otherTypesAndErrors_data() { TestDb::AddEngineRows(); }
    void otherTypesAndErrors()
    {
        const TConnectionParams params = TestDb::InstalledDatabase(TestDb::CurrentEngine());
        const QSqlDatabase db = TestDb::Connect(params);
        const QString sql = params.FileMode ? QStringLiteral("select x'00ff' as b, '12:34:56' as t, 2.5 as f")
                                            : QStringLiteral("select '\\x00ff'::bytea as b, time '12:34:56' as t, 2.5::float8 as f");
        const QList<QVariantList> expected = driverRows(db, sql);
        QCOMPARE(expected.size(), 1);
        TTableReader reader(db);
        QString error;
        QVERIFY2(reader.Start(sql, &error), qPrintable(error));
        QVariantList values;
        QVERIFY(reader.Next(&values));
        QCOMPARE(values, expected[0]);
        QVERIFY(!reader.Next(&values));
        QVERIFY(reader.Error().isEmpty());

        TTableReader faulty(db);
        QVERIFY(!faulty.Start(QStringLiteral("select no_such_column from cm"), &error));
        QVERIFY(!error.isEmpty());
        // The connection is still usable afterwards.
        QCOMPARE(driverRows(db, QStringLiteral("select 1")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTableReader)
#include "tst_tablereader.moc"
