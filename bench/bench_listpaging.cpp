// The customer list of 30,000 rows read in pages against read whole, for each engine
// that is given (a demo database of at least 30,000 customers, as bench_foundation):
//   NORVALE_BENCH_SQLITE  an SQLite file made by `norvale-cli demo`
//   NORVALE_BENCH_PG      the conninfo of a PostgreSQL database made the same way
// BM_FirstRows: time until the first 1,000 rows are in the dataset (what the window
// shows first). BM_AllRows: reading all 30,000. BM_ResidentRows: resident memory of
// the process with the list open, its first page only or all 30,000 rows read
// (counter rss_mb; rows_mb is the growth that opening the list caused).
#include "BenchEngines.h"
#include "core/ConnectionParams.h"
#include "core/DataSet.h"
#include "core/QData.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr int kRows = 30000;
constexpr int kPage = 1000;

TQData* engine(bool fileMode)
{
    return BenchEngine(fileMode);
}

QString listSql(TQData& data)
{
    return QStringLiteral("select * from cm where fdelete=0 order by cm_areaname, cm_id")
        + data.Dialect()->LimitClause(kRows);
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

void BM_FirstRows(benchmark::State& state, bool fileMode)
{
    TQData* data = engine(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    TDataSet list(data->adocMain());
    list.SetFetchSize(kPage);
    list.SetSQL(listSql(*data));
    for (auto _ : state) {
        if (!list.Open() || list.RecordCount() != kPage)
            state.SkipWithError("list failed");
        benchmark::DoNotOptimize(list.RecordCount());
    }
}

void BM_AllRows(benchmark::State& state, bool fileMode)
{
    TQData* data = engine(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    TDataSet list(data->adocMain());
    list.SetSQL(listSql(*data));
    for (auto _ : state) {
        if (!list.Open() || list.RecordCount() != kRows)
            state.SkipWithError("list failed");
        benchmark::DoNotOptimize(list.RecordCount());
    }
}

void BM_ResidentRows(benchmark::State& state, bool fileMode, bool everyRow)
{
    TQData* data = engine(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    double before = 0;
    double after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<TDataSet>(data->adocMain());
        list->SetFetchSize(kPage);
        list->SetSQL(listSql(*data));
        malloc_trim(0);  // what earlier lists freed goes back to the system first
        before = residentMegabytes();
        state.ResumeTiming();
        if (!list->Open())
            state.SkipWithError("list failed");
        if (everyRow)
            list->FetchAll();
        if (list->RecordCount() != (everyRow ? kRows : kPage))
            state.SkipWithError("list failed");
        state.PauseTiming();
        after = residentMegabytes();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["rss_mb"] = after;
    state.counters["rows_mb"] = after - before;
}

BENCHMARK_CAPTURE(BM_FirstRows, sqlite, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstRows, postgres, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AllRows, sqlite, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AllRows, postgres, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResidentRows, sqlite_first_page, true, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ResidentRows, postgres_first_page, false, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ResidentRows, sqlite_every_row, true, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ResidentRows, postgres_every_row, false, true)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
