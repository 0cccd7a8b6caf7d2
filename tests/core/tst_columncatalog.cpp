/*
 * Checks the column catalogue that guards names metadata brings into SQL. Resolve turns a
 * user-given item into a known table and column, and Qualified writes it as a quoted lowercase
 * "table"."column" pair. CheckedCondition rebuilds a whole condition text and refuses the first
 * piece that is not an allowed name, literal, number, operator or word. Each test builds a fresh
 * catalogue through catalog() from a dialect made by TDBClass::Create, and the caller keeps that
 * dialect alive while the catalogue is used.
 */
#include "core/ColumnCatalog.h"
#include "core/DBClass.h"

#include <QTest>

#include <memory>

// The check of names that metadata brings into SQL, on a catalogue of two tables.
class TestColumnCatalog : public QObject {
    Q_OBJECT

    static TColumnCatalog catalog(const TDBClass* dialect)
    {
        // The second table and its FQTY column are given in capitals, while every expected output
        // is lowercase, so case folding is checked on the catalogue side as well as on the input
        // side.
        TCreateTableInfo cm;
        cm.TableName = QStringLiteral("cm");
        cm.ColumnNames = {QStringLiteral("id"), QStringLiteral("cm_name"), QStringLiteral("cm_type")};
        TCreateTableInfo gm;
        gm.TableName = QStringLiteral("GM");
        gm.ColumnNames = {QStringLiteral("gm_id"), QStringLiteral("FQTY")};
        return TColumnCatalog({cm, gm}, dialect);
    }

private Q_SLOTS:
    void resolve_data()
    {
        QTest::addColumn<QString>("item");
        // An empty expected value doubles as the failure marker: resolve then requires Ok to be
        // false and Qualified of the refused item to give an empty string.
        QTest::addColumn<QString>("expected");  // empty: no item
        QTest::newRow("column") << "cm_name" << "\"cm\".\"cm_name\"";
        QTest::newRow("capitals") << "CM_NAME" << "\"cm\".\"cm_name\"";
        // Surrounding blanks are trimmed and mixed case is folded, so "  Cm_Name " becomes
        // "cm"."cm_name".
        QTest::newRow("blanks") << "  Cm_Name " << "\"cm\".\"cm_name\"";
        QTest::newRow("second table") << "fqty" << "\"gm\".\"fqty\"";
        QTest::newRow("qualified") << "GM.FQty" << "\"gm\".\"fqty\"";
        QTest::newRow("qualified, first table") << "cm.id" << "\"cm\".\"id\"";
        QTest::newRow("first table wins") << "id" << "\"cm\".\"id\"";
        QTest::newRow("unknown") << "no_such" << "";
        // A qualifier must be one of the tables passed to Resolve and must own the column: bill is
        // not in that list, and fqty belongs to GM, not cm.
        QTest::newRow("table not read") << "bill.fmoney" << "";
        QTest::newRow("wrong owner") << "cm.fqty" << "";
        // From here on, anything but a plain name or table.name is refused instead of reaching
        // SQL: calls, sub-selects, statement ends, comments, either quoting style, two dots, inner
        // blanks and a full-width letter.
        QTest::newRow("sub-select") << "(select cm_name from cm)" << "";
        QTest::newRow("call") << "upper(cm_name)" << "";
        QTest::newRow("semicolon") << "cm_name;" << "";
        QTest::newRow("comment") << "cm_name--" << "";
        QTest::newRow("quoted") << "\"cm_name\"" << "";
        QTest::newRow("brackets") << "[cm_name]" << "";
        QTest::newRow("quote") << "cm_name'" << "";
        QTest::newRow("two dots") << "cm.cm.cm_name" << "";
        QTest::newRow("space inside") << "cm name" << "";
        QTest::newRow("not ASCII") << "ｃm_name" << "";
        QTest::newRow("empty") << "" << "";
    }
    void resolve()
    {
        QFETCH(QString, item);
        QFETCH(QString, expected);
        // Both dialects are built in turn, each with its own catalogue, so the same quoting is
        // required in file mode and in server mode.
        for (const bool fileMode : {true, false}) {
            TConnectionParams params;
            params.FileMode = fileMode;
            std::unique_ptr<TDBClass> dialect(TDBClass::Create(params));
            const TColumnCatalog c = catalog(dialect.get());
            // Only cm and gm are in scope for the lookup.
            const TColumnCatalog::TItem resolved = c.Resolve(item, {QStringLiteral("cm"), QStringLiteral("gm")});
            QCOMPARE(resolved.Ok, !expected.isEmpty());
            QCOMPARE(c.Qualified(resolved), expected);
        }
    }

    void condition_data()
    {
        QTest::addColumn<QString>("text");
        // A "!" prefix marks a refused row, and the text after it is the exact piece reported as
        // bad.
        QTest::addColumn<QString>("expected");  // the rebuilt text, or "!" + the item refused
        // The rebuilt text qualifies each column and puts single blanks around operators and
        // brackets. Literals and numbers are kept as written, and != is written as <>.
        QTest::newRow("comparison") << "cm_type='VIP'" << "\"cm\".\"cm_type\" = 'VIP'";
        // The doubled quote in 'a''b' stays inside one literal, and -2.5 passes as a signed
        // number.
        QTest::newRow("quote in a literal") << "CM_TYPE = 'a''b' or fqty>=-2.5"
                                            << "\"cm\".\"cm_type\" = 'a''b' or \"gm\".\"fqty\" >= -2.5";
        QTest::newRow("words and brackets") << "not (cm_name is null) and fqty in (1, 2) and cm_type like 'V%'"
                                            << "not ( \"cm\".\"cm_name\" is null ) and \"gm\".\"fqty\" in ( 1 , 2 ) "
                                               "and \"cm\".\"cm_type\" like 'V%'";
        QTest::newRow("not equal") << "fqty!=1" << "\"gm\".\"fqty\" <> 1";
        // The piece reported differs by case: the word select for a sub-select, the name with its
        // bracket for a call, and the opening mark for comments. An unclosed literal, a quoted
        // name or || reports the rest of the text from that point.
        QTest::newRow("sub-select") << "fqty>(select 1)" << "!select";
        QTest::newRow("call") << "upper(cm_name)='A'" << "!upper(";
        QTest::newRow("semicolon") << "fqty=1; delete from cm" << "!;";
        QTest::newRow("comment") << "fqty=1 --" << "!--";
        QTest::newRow("block comment") << "fqty=1 /* x */" << "!/*";
        QTest::newRow("open literal") << "cm_type='VIP" << "!'VIP";
        QTest::newRow("quoted name") << "\"cm_type\"='x'" << "!\"cm_type\"='x'";
        QTest::newRow("unknown column") << "emp_pwd is null" << "!emp_pwd";
        QTest::newRow("other table") << "bill.fmoney>0" << "!bill.fmoney";
        // An unclosed bracket is reported as the bracket itself.
        QTest::newRow("unbalanced") << "(fqty=1" << "!(";
        QTest::newRow("concatenation") << "cm_name||'x'='y'" << "!||'x'='y'";
    }
    void condition()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        TConnectionParams params;
        params.FileMode = true;
        std::unique_ptr<TDBClass> dialect(TDBClass::Create(params));
        const TColumnCatalog c = catalog(dialect.get());
        QString sql;
        QString bad;
        // On failure the partial sql is printed as the failure message; on success the bad piece
        // is.
        const bool ok = c.CheckedCondition(text, {QStringLiteral("cm"), QStringLiteral("gm")}, &sql, &bad);
        // mid(1) strips the "!" marker before comparing with the refused piece.
        if (expected.startsWith('!')) {
            QVERIFY2(!ok, qPrintable(sql));
            QCOMPARE(bad, expected.mid(1));
        } else {
            QVERIFY2(ok, qPrintable(bad));
            QCOMPARE(sql, expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestColumnCatalog)
#include "tst_columncatalog.moc"
