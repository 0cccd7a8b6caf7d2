// The pivot of a large grouped result, in memory (no database): 100,000 rows of
// region × year × product with a quantity, as an analysis grouped by those three gives
// them, turned into regions by years with the quantity summed.
#include "analysis/Matrix.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRegions = 500;
constexpr int kYears = 20;
constexpr int kProducts = 10;  // 500 × 20 × 10 = 100,000 rows

TRowset groupedRows()
{
    TRowset r;
    r.Fields = {QStringLiteral("region"), QStringLiteral("year"), QStringLiteral("product"), QStringLiteral("数量")};
    r.Types = {TRowsetType::Text, TRowsetType::Integer, TRowsetType::Text, TRowsetType::Float};
    // Not in the pivot's order, as a GROUP BY in another order would hand them over.
    for (int p = 0; p < kProducts; ++p)
        for (int y = 0; y < kYears; ++y)
            for (int g = 0; g < kRegions; ++g)
                r.Rows << QVariantList{QStringLiteral("地区%1").arg((g * 7919) % kRegions, 3, 10, QLatin1Char('0')),
                                       QVariant(qlonglong(2000 + y)), QStringLiteral("产品%1").arg(p),
                                       QVariant(double((g + y + p) % 13))};
    return r;
}

void BM_PivotRegionByYear(benchmark::State& state)
{
    TDataSet source;
    if (!DataSetLib::LoadRowset(&source, groupedRows())) {
        state.SkipWithError("the rows could not be loaded");
        return;
    }
    for (auto _ : state) {
        TDataSet target;
        TMatrix matrix;
        if (!CreateMatrix(&source, &target, {QStringLiteral("region")}, {QStringLiteral("year")}, QStringLiteral("数量"),
                          nullptr, &matrix)) {
            state.SkipWithError("the pivot failed");
            return;
        }
        benchmark::DoNotOptimize(matrix.Sums);
    }
    state.counters["source_rows"] = double(source.RecordCount());
}
BENCHMARK(BM_PivotRegionByYear)->Unit(benchmark::kMillisecond);

// Two column columns: one value column per year-product pair (200 columns).
void BM_PivotRegionByYearAndProduct(benchmark::State& state)
{
    TDataSet source;
    if (!DataSetLib::LoadRowset(&source, groupedRows())) {
        state.SkipWithError("the rows could not be loaded");
        return;
    }
    for (auto _ : state) {
        TDataSet target;
        TMatrix matrix;
        if (!CreateMatrix(&source, &target, {QStringLiteral("region")},
                          {QStringLiteral("year"), QStringLiteral("product")}, QStringLiteral("数量"), nullptr, &matrix)) {
            state.SkipWithError("the pivot failed");
            return;
        }
        benchmark::DoNotOptimize(matrix.Sums);
    }
}
BENCHMARK(BM_PivotRegionByYearAndProduct)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
