// Recomputation of member totals, points and levels on a large demo database, for
// each engine that is given:
//   NORVALE_BENCH_SQLITE  an SQLite file made by `norvale-cli demo`
//   NORVALE_BENCH_PG      the conninfo of a PostgreSQL database made the same way
// "Unchanged" runs find every total already right (the usual case: a recount after a
// few sales), "all changed" runs first clear every purchase total outside the timing,
// so that every customer row is written.
#include "BenchEngines.h"
#include "core/ConnectionParams.h"
#include "core/MemberScore.h"
#include "core/QData.h"
#include "core/SqlText.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <memory>

namespace {

const QString kCompany = QStringLiteral("0.001");
const QString kProvince = QStringLiteral("0.001.001");

TQData* engine(bool fileMode)
{
    return BenchEngine(fileMode);
}

qint64 scalar(TQData* data, const QString& sql)
{
    return data->OpenScalar(sql).toLongLong();
}

void BM_RecomputeCompanyUnchanged(benchmark::State& state, bool fileMode)
{
    TQData* data = engine(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    TMemberScore score(data);
    if (!score.Recompute(kCompany)) {  // brings every total up to date first
        state.SkipWithError("recompute failed");
        return;
    }
    for (auto _ : state)
        if (!score.Recompute(kCompany))
            state.SkipWithError("recompute failed");
    state.counters["customers"] = static_cast<double>(scalar(data, QStringLiteral("select count(*) from cm")));
    state.counters["lines"] = static_cast<double>(scalar(data, QStringLiteral("select count(*) from gm")));
}

void BM_RecomputeCompanyAllChanged(benchmark::State& state, bool fileMode)
{
    TQData* data = engine(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    TMemberScore score(data);
    for (auto _ : state) {
        state.PauseTiming();
        const bool reset = data->Exec(QStringLiteral("update cm set cm_sum=NULL"))
            && (fileMode || data->Exec(QStringLiteral("vacuum cm")));
        state.ResumeTiming();
        if (!reset || !score.Recompute(kCompany))
            state.SkipWithError("recompute failed");
    }
}

void BM_RecomputeRegion(benchmark::State& state, bool fileMode)
{
    TQData* data = engine(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    TMemberScore score(data);
    for (auto _ : state)
        if (!score.Recompute(kProvince))
            state.SkipWithError("recompute failed");
    state.counters["customers"] =
        static_cast<double>(scalar(data, QStringLiteral("select count(*) from cm where") + TQData::RegionFilter(kProvince, true)));
}

// The recomputation after a sales line is saved: one customer, who changed.
void BM_RecomputeCustomer(benchmark::State& state, bool fileMode)
{
    TQData* data = engine(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    if (!data->Open(QStringLiteral("select cm_areaname, cm_id from cm where") + TQData::RegionFilter(kProvince, true)
                    + QStringLiteral(" order by cm_areaname desc, cm_id desc") + data->Dialect()->LimitClause(1))
        || data->Query_Temp()->IsEmpty()) {
        state.SkipWithError("no customer");
        return;
    }
    const QString area = data->Query_Temp()->AsString(QStringLiteral("cm_areaname"));
    const QString id = data->Query_Temp()->AsString(QStringLiteral("cm_id"));
    TMemberScore score(data);
    for (auto _ : state) {
        state.PauseTiming();
        const bool reset = data->Exec(QStringLiteral("update cm set cm_sum=NULL where cm_areaname=") + SqlText::Quoted(area)
                                      + QStringLiteral(" and cm_id=") + SqlText::Quoted(id));
        state.ResumeTiming();
        if (!reset || !score.Recompute(area, id))
            state.SkipWithError("recompute failed");
    }
}

// The database routine of PostgreSQL over the whole company, values unchanged.
void BM_RoutineCompanyUnchanged(benchmark::State& state)
{
    TQData* data = engine(false);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    TMemberScore score(data);
    const QString call = score.ComputeCallSql(kCompany);
    if (data->OpenScalar(call).isNull()) {
        state.SkipWithError("routine failed");
        return;
    }
    for (auto _ : state)
        if (data->OpenScalar(call).isNull())
            state.SkipWithError("routine failed");
}

BENCHMARK_CAPTURE(BM_RecomputeCompanyUnchanged, sqlite, true)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_RecomputeCompanyUnchanged, postgres, false)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_RoutineCompanyUnchanged)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_RecomputeCompanyAllChanged, sqlite, true)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_RecomputeCompanyAllChanged, postgres, false)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_RecomputeRegion, sqlite, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecomputeRegion, postgres, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecomputeCustomer, sqlite, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecomputeCustomer, postgres, false)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
