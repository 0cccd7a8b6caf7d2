#include <QtTest>

#include "TestDb.h"
#include "core/DBClass.h"

#include <QSqlQuery>
#include <memory>

// The SQLite and PostgreSQL schemas are written separately; a freshly installed
// database of each engine must have the same tables, columns, column kinds, lengths,
// nullability, indexes and foreign keys. The differences that are meant are listed here.
class TestSchemaParity : public QObject {
    Q_OBJECT

    // The differences that are meant:
    //  - cm: SQLite's row id needs "id integer PRIMARY KEY", so the customer key
    //    (cm_areaname, cm_id) is a unique index there; PostgreSQL has it the other way.
    //  - an "integer PRIMARY KEY" column is SQLite's row id and reads as an identity.
    //  - metadata names (TableName, FieldName …) are citext on PostgreSQL so that they
    //    compare without regard to case, as COLLATE NOCASE does on SQLite; citext has
    //    no length and reads as text.
    static bool meant(const QString& table, const QString& sqliteLine, const QString& pgLine, bool pgCitext)
    {
        static const QStringList cmKeys{QStringLiteral("index (cm_areaname,cm_id)"), QStringLiteral("primary key (id)"),
                                        QStringLiteral("index (id)"), QStringLiteral("primary key (cm_areaname,cm_id)")};
        if (table == QLatin1String("cm") && (cmKeys.contains(sqliteLine) || cmKeys.contains(pgLine)))
            return true;
        const QStringList a = sqliteLine.split(QLatin1Char(' '));
        const QStringList b = pgLine.split(QLatin1Char(' '));
        if (a.size() < 4 || b.size() < 4 || a[0] != b[0] || a.mid(3) != b.mid(3))
            return false;
        if (a[1] == QLatin1String("autoinc") && b[1] == QLatin1String("integer"))
            return true;
        return pgCitext && a[1] == QLatin1String("string") && b[1] == QLatin1String("memo");
    }

    // "table.column" of the citext columns of a PostgreSQL database.
    static QStringList citextColumns()
    {
        QSqlDatabase db = TestDb::Connect(TestDb::InstalledDatabase(QStringLiteral("postgres")));
        QSqlQuery q(db);
        QStringList out;
        if (q.exec(QStringLiteral("select table_name, column_name from information_schema.columns "
                                  "where udt_name = 'citext' and table_schema = current_schema()")))
            while (q.next())
                out << q.value(0).toString().toLower() + QLatin1Char('.') + q.value(1).toString().toLower();
        return out;
    }

    struct TCatalogue {
        QMap<QString, TCreateTableInfo> Tables;  // lower-case name → table
        QString Error;
    };

    static TCatalogue read(const QString& engine)
    {
        TCatalogue c;
        std::unique_ptr<TDBClass> dialect(TDBClass::Create(TestDb::InstalledDatabase(engine)));
        if (!dialect->ReadSchema()) {
            c.Error = dialect->LastError;
            return c;
        }
        for (const TCreateTableInfo& t : dialect->Tables)
            c.Tables.insert(t.TableName.toLower(), t);
        return c;
    }

    static QString kindName(TDataType kind)
    {
        static const char* names[] = {"string", "memo", "integer", "numeric", "datetime", "boolean", "autoinc"};
        return QString::fromLatin1(names[static_cast<int>(kind)]);
    }

    // One line per column: name kind length notnull.
    static QStringList columns(const TCreateTableInfo& t)
    {
        QStringList out;
        for (int i = 0; i < t.ColumnNames.size(); ++i)
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(t.ColumnNames[i].toLower(), kindName(t.ColumnKinds[i]))
                       .arg(t.MaxLengths.value(i))
                       .arg(t.NotNulls.value(i) ? QStringLiteral("not null") : QStringLiteral("null"));
        out.sort();
        return out;
    }

    // Indexes by their columns (the names differ by engine and are renumbered on reading).
    static QStringList indexes(const TCreateTableInfo& t)
    {
        QStringList out;
        for (const TCreateIndexInfo& i : t.Indexes)
            out << (i.PrimaryKey ? QStringLiteral("primary key (") : QStringLiteral("index ("))
                       + i.Columns.join(QLatin1Char(',')).toLower() + QLatin1Char(')');
        out.sort();
        return out;
    }

    static QStringList foreignKeys(const TCreateTableInfo& t)
    {
        QStringList out;
        for (const TCreateForeignInfo& f : t.ForeignKeys)
            out << QStringLiteral("(%1) → %2 (%3)")
                       .arg(f.ReferencingColumns.join(QLatin1Char(',')).toLower(), f.ReferencedTable.toLower(),
                            f.ReferencedColumns.join(QLatin1Char(',')).toLower());
        out.sort();
        return out;
    }

    static QStringList difference(const QStringList& a, const QStringList& b)
    {
        QStringList out;
        for (const QString& s : a)
            if (!b.contains(s))
                out << s;
        return out;
    }

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        if (!TestDb::Engines().contains(QStringLiteral("postgres")))
            QSKIP("no PostgreSQL test server (NORVALE_TEST_PG)");
    }

    void sameSchemaOnBothEngines()
    {
        const TCatalogue lite = read(QStringLiteral("sqlite"));
        const TCatalogue pg = read(QStringLiteral("postgres"));
        QVERIFY2(lite.Error.isEmpty(), qPrintable(lite.Error));
        QVERIFY2(pg.Error.isEmpty(), qPrintable(pg.Error));
        QVERIFY(!lite.Tables.isEmpty());

        const QStringList citext = citextColumns();
        QVERIFY(!citext.isEmpty());
        QStringList faults;
        for (const QString& name : difference(lite.Tables.keys(), pg.Tables.keys()))
            faults << QStringLiteral("table %1 only on SQLite").arg(name);
        for (const QString& name : difference(pg.Tables.keys(), lite.Tables.keys()))
            faults << QStringLiteral("table %1 only on PostgreSQL").arg(name);

        for (auto it = lite.Tables.cbegin(); it != lite.Tables.cend(); ++it) {
            if (!pg.Tables.contains(it.key()))
                continue;
            const TCreateTableInfo& a = it.value();
            const TCreateTableInfo& b = pg.Tables[it.key()];
            const QList<QPair<QString, QPair<QStringList, QStringList>>> parts{
                {QStringLiteral("column"), {columns(a), columns(b)}},
                {QStringLiteral("index"), {indexes(a), indexes(b)}},
                {QStringLiteral("foreign key"), {foreignKeys(a), foreignKeys(b)}},
            };
            for (const auto& [what, pair] : parts) {
                QStringList onlyLite = difference(pair.first, pair.second);
                QStringList onlyPg = difference(pair.second, pair.first);
                // pair up the meant differences and drop them
                for (int i = onlyLite.size() - 1; i >= 0; --i) {
                    const QString column = it.key() + QLatin1Char('.') + onlyLite[i].section(QLatin1Char(' '), 0, 0);
                    for (int j = 0; j < onlyPg.size(); ++j)
                        if (meant(it.key(), onlyLite[i], onlyPg[j], citext.contains(column))) {
                            onlyLite.removeAt(i);
                            onlyPg.removeAt(j);
                            break;
                        }
                }
                for (const QString& s : onlyLite)
                    faults << QStringLiteral("%1: %2 only on SQLite: %3").arg(it.key(), what, s);
                for (const QString& s : onlyPg)
                    faults << QStringLiteral("%1: %2 only on PostgreSQL: %3").arg(it.key(), what, s);
            }
        }
        for (const QString& fault : faults)
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 differences between the engines, listed above")
                                                  .arg(faults.size())));
    }
};

QTEST_GUILESS_MAIN(TestSchemaParity)
#include "tst_schemaparity.moc"
