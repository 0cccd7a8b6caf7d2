// Reading the first sheet of a 100,000-row customer list (6 columns: name, telephone,
// birthday, amount, address, remark) from an .xlsx workbook and a .csv file, both
// written by the program's own export. Rows per second are reported as items/s.
#include "core/ExcelExport.h"
#include "core/SheetReader.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Row count of the generated list; readSheet expects one row more than this, the header line that
// the export takes from headerData.
constexpr int kRows = 100000;

// Generates every cell from its row number on demand, so the 100,000 rows take no storage and each
// export gets the same values.
class TCustomerRows : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : kRows; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 6; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QVariant();
        const int r = index.row();
        switch (index.column()) {
        case 0:
            return QStringLiteral("客户%1").arg(r);
        case 1:
            // The row number is padded to eight digits after a fixed prefix; for example, row 42
            // gives "13800000042".
            return QStringLiteral("138%1").arg(r, 8, 10, QLatin1Char('0'));
        case 2:
            // Birthdays repeat every 20,000 rows: row 20000 falls on the same date as row 0.
            return QDate(1950, 1, 1).addDays(r % 20000);
        case 3:
            // Amounts run from 0 to 1248.75 in steps of 1.25; for example, row 1003 gives 3.75.
            return (r % 1000) * 1.25;
        case 4:
            return QStringLiteral("浙江省杭州市西湖区文三路%1号").arg(r % 500);
        default:
            // Only every third row has a remark, and it holds a comma and double quotes, which a
            // CSV writer has to quote; the other rows return a null QVariant and give empty cells.
            return r % 3 == 0 ? QVariant(QStringLiteral("老客户，\"VIP\"")) : QVariant();
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const QStringList titles = {QStringLiteral("姓名"), QStringLiteral("电话"), QStringLiteral("生日"),
                                           QStringLiteral("金额"), QStringLiteral("地址"), QStringLiteral("备注")};
        return o == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(titles.value(section)) : QVariant();
    }
};

QString sampleFile(const QString& suffix)
{
    // The static directory and its files last until the program ends, so each format is exported
    // once and the export time stays outside the timed loops.
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("customers.") + suffix);
    if (!QFileInfo::exists(file)) {
        TCustomerRows rows;
        QString error;
        if (!ExportGridToExcel(&rows, file, &error))
            qFatal("cannot write %s: %s", qPrintable(file), qPrintable(error));
    }
    return file;
}

void readSheet(benchmark::State& state, const QString& suffix)
{
    const QString file = sampleFile(suffix);
    for (auto _ : state) {
        TSheetReader reader;
        // A failed read or a wrong row count ends the run with the reader's error instead of
        // timing a broken result.
        if (!reader.Read(file) || reader.RowCount() != kRows + 1) {
            state.SkipWithError(qPrintable(reader.LastError()));
            break;
        }
        benchmark::DoNotOptimize(reader.Rows().data());
    }
    // Counting kRows per iteration makes the reported items/s a rate of data rows, not including
    // the header.
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ReadXlsx(benchmark::State& state)
{
    readSheet(state, QStringLiteral("xlsx"));
}
void BM_ReadCsv(benchmark::State& state)
{
    readSheet(state, QStringLiteral("csv"));
}

BENCHMARK(BM_ReadXlsx)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
