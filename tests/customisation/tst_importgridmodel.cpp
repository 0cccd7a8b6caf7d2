#include "customisation/ImportGridModel.h"

#include <QDate>
#include <QTest>

// The grid of the import wizard keeps the sheet's cells, shows dates of date columns
// as yyyy-mm-dd, keeps empty rows for typing and gives the engine the used rows.
class TestImportGridModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cells()
    {
        TImportGridModel model;
        model.SetRows({{QStringLiteral("姓名"), QStringLiteral("购买日期"), QStringLiteral("金额")},
                       {QStringLiteral("张三"), QDateTime(QDate(2024, 3, 1), QTime(9, 30)), 100.0},
                       {QStringLiteral("李四"), QDate(2024, 3, 2)}},
                      3);
        QCOMPARE(model.rowCount(), 3 + TImportGridModel::SpareRows);
        QCOMPARE(model.HeaderTexts(), QStringList({"姓名", "购买日期", "金额"}));
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("2024-03-01 09:30:00"));
        model.SetDateColumn(1, true);
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("2024-03-01"));
        QCOMPARE(model.index(2, 1).data().toString(), QStringLiteral("2024-03-02"));
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("购买日期"));  // the header row stays text
        QCOMPARE(model.index(1, 2).data().toString(), QStringLiteral("100"));
        // the engine gets the full value
        QCOMPARE(model.Rows().value(1).value(1).toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(9, 30)));
        QCOMPARE(model.Rows().size(), 3);
        QCOMPARE(model.Rows().value(2).size(), 3);  // padded

        model.SetColumnTitle(0, QStringLiteral("客户资料 姓名"));
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("客户资料 姓名"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("2"));
        QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));

        // typing into the last spare row keeps spare rows behind it
        const int last = model.rowCount() - 1;
        QVERIFY(model.setData(model.index(last, 0), QStringLiteral("王五")));
        QCOMPARE(model.rowCount(), last + 1 + TImportGridModel::SpareRows);
        QCOMPARE(model.Rows().size(), last + 1);
        QVERIFY(model.setData(model.index(last, 0), QString()));
        QVERIFY(model.index(last, 0).data(Qt::EditRole).toString().isEmpty());
        QCOMPARE(model.Rows().size(), 3);

        // rows are removed, never the header row
        QVERIFY(!model.removeRows(0, 1));
        QVERIFY(model.removeRows(1, 1));
        QCOMPARE(model.Rows().size(), 2);
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("李四"));
    }
};

QTEST_GUILESS_MAIN(TestImportGridModel)
#include "tst_importgridmodel.moc"
