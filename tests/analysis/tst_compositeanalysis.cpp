#include "CompositeRows.h"
#include "TestDb.h"
#include "analysis/CompositeAnalysis.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/Log.h"
#include "core/QData.h"

#include <QtTest>

namespace {

QStringList lines(TDataSet* ds)
{
    QStringList out{ds->FieldNames().join(QLatin1Char('|'))};
    for (int r = 0; r < ds->RecordCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < ds->FieldCount(); ++f) {
            const QVariant v = ds->Value(r, f);
            bool ok = false;
            const double d = v.toDouble(&ok);
            cells << (ok && f == 3 ? QString::number(d) : v.toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

}  // namespace

// The composite analysis: quantities per group, store and product, the money row per
// group and store, the period, the region, the condition and the installation's columns.
class TestCompositeAnalysis : public QObject {
    Q_OBJECT

    std::unique_ptr<TQData> FData;

    bool open()
    {
        FData = std::make_unique<TQData>();
        if (!FData->Connect(TestDb::InstalledDatabase(TestDb::CurrentEngine())))
            return false;
        FData->LoginName = QStringLiteral("manager");
        FData->SetRights({QStringLiteral("SYS")});
        for (const char* sql : CompositeRows::kRows)
            if (!FData->Exec(QString::fromUtf8(sql)))
                return false;
        return true;
    }

    TCompositeRequest request(const QString& condition = QString())
    {
        return {QStringLiteral("0.001.001"), QDate(2024, 2, 1), QDate(2024, 2, 29), condition};
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }

    void analysis_data()
    {
        TestDb::AddEngineRows();
    }
    void analysis()
    {
        QVERIFY(open());
        TDataSet ds(FData->adocMain());
        QString error;
        QVERIFY2(TCompositeAnalysis::Run(FData.get(), request(), &ds, &error), qPrintable(error));
        QCOMPARE(lines(&ds), QStringList({
                                 QStringLiteral("组别|药店名称|产品名称|数量"),
                                 QStringLiteral("张|东店|参茸|5"),
                                 QStringLiteral("张|东店|钙片|1"),
                                 QStringLiteral("张|东店|回款额|290"),
                                 QStringLiteral("张|西店|钙片|4"),
                                 QStringLiteral("张|西店|回款额|80"),
                                 QStringLiteral("李|西店|参茸|1"),
                                 QStringLiteral("李|西店|回款额|60"),
                             }));
        // The result travels to the result window as text and comes back alike.
        TDataSet back(FData->adocMain());
        QVERIFY(DataSetLib::TextToRecordset(&back, DataSetLib::RecordsetToText(&ds)));
        QCOMPARE(lines(&back), lines(&ds));
    }

    void conditionAndRegion_data()
    {
        TestDb::AddEngineRows();
    }
    void conditionAndRegion()
    {
        QVERIFY(open());
        TDataSet ds(FData->adocMain());
        QString error;
        // A condition of the query window over cm (a value with a quote stays a value).
        QVERIFY2(TCompositeAnalysis::Run(FData.get(), request(QStringLiteral("cm.cm_sex='女'")), &ds, &error),
                 qPrintable(error));
        QCOMPARE(lines(&ds).mid(1), QStringList({QStringLiteral("张|东店|钙片|1"), QStringLiteral("张|东店|回款额|40"),
                                                 QStringLiteral("张|西店|钙片|4"), QStringLiteral("张|西店|回款额|80")}));
        // The other region sees only its own customer.
        TCompositeRequest south = request();
        south.RegionCode = QStringLiteral("0.001.002");
        QVERIFY(TCompositeAnalysis::Run(FData.get(), south, &ds, &error));
        QCOMPARE(lines(&ds).mid(1), QStringList({QStringLiteral("张|东店|参茸|8"), QStringLiteral("张|东店|回款额|800")}));
        // A region code with a quote is a value, not SQL.
        south.RegionCode = QStringLiteral("0.001' or '1'='1");
        QVERIFY(TCompositeAnalysis::Run(FData.get(), south, &ds, &error));
        QCOMPARE(ds.RecordCount(), 0);
    }

    void installationColumns_data()
    {
        TestDb::AddEngineRows();
    }
    void installationColumns()
    {
        QVERIFY(open());
        // The store and group swapped, the money taken from fqty: the settings are used.
        QVERIFY(FData->SetOption(TCompositeAnalysis::GroupOption(), QStringLiteral("fzgname")));
        QVERIFY(FData->SetOption(TCompositeAnalysis::StoreOption(), QStringLiteral("femp")));
        QVERIFY(FData->SetOption(TCompositeAnalysis::MoneyOption(), QStringLiteral("fqty")));
        TDataSet ds(FData->adocMain());
        QString error;
        QVERIFY2(TCompositeAnalysis::Run(FData.get(), request(), &ds, &error), qPrintable(error));
        QCOMPARE(lines(&ds).mid(1, 3), QStringList({QStringLiteral("东店|张|参茸|5"), QStringLiteral("东店|张|钙片|1"),
                                                    QStringLiteral("东店|张|回款额|6")}));
        // A column gm does not have is named in the message; nothing runs.
        QVERIFY(FData->SetOption(TCompositeAnalysis::StoreOption(), QStringLiteral("gm_yaodian")));
        QVERIFY(!TCompositeAnalysis::Run(FData.get(), request(), &ds, &error));
        QVERIFY2(error.contains(QStringLiteral("gm_yaodian")) && error.contains(TCompositeAnalysis::StoreOption()),
                 qPrintable(error));
        // Not a plain name: refused the same way.
        QVERIFY(FData->SetOption(TCompositeAnalysis::StoreOption(), QStringLiteral("femp); drop table cm; --")));
        QVERIFY(!TCompositeAnalysis::Run(FData.get(), request(), &ds, &error));
        QVERIFY(error.contains(QStringLiteral("drop table cm")));
        QVERIFY(FData->TableExists(QStringLiteral("cm")));
    }
};

QTEST_GUILESS_MAIN(TestCompositeAnalysis)
#include "tst_compositeanalysis.moc"
