// A saved query scheme run as the customer list runs it, against the same condition
// written by hand, for each engine that is given (demo databases, as bench_foundation):
//   NORVALE_BENCH_SQLITE  an SQLite file made by `norvale-cli demo`
//   NORVALE_BENCH_PG      the conninfo of a PostgreSQL database made the same way
// The scheme: customers with a sales line of more than two pieces and sales lines worth
// more than 1,000 in all (an EXISTS and a SUM condition over gm).
// BM_SchemeToWhere: the scheme text loaded into the condition model, checked and turned
// into the where expression (no database work beyond the dictionary, read once).
// BM_SchemeList: that, plus the list query with the expression, first 1,000 rows.
// BM_DirectList: the same list with the condition written by hand.
#include "BenchEngines.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "core/SchemaUpkeep.h"
#include "query/ConditionModel.h"
#include "query/ListQuery.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString kScheme = QStringLiteral(
    "<2><main><^>0<^>GM<^>存在<^><^><sub><^>0<^>fqty<^>大于<^>2</sub></main>"
    "<main>且<^>0<^>GM<^>合计<^>大于<^>1000<^>fmoney</main>");

// The dictionary of an engine's database, built once.
TQData* prepared(bool fileMode)
{
    static std::unique_ptr<TSchemaUpkeep> upkeep[2];
    TQData* data = BenchEngine(fileMode);
    if (data && !upkeep[fileMode ? 0 : 1]) {
        upkeep[fileMode ? 0 : 1] = std::make_unique<TSchemaUpkeep>(data);
        if (!upkeep[fileMode ? 0 : 1]->BuildTableList())
            return nullptr;
    }
    return data;
}

QString schemeWhere(TQData* data)
{
    TConditions conditions(data);
    conditions.SetMode(2, false);
    if (!conditions.LoadFromText(kScheme, 2) || conditions.Check().Failed())
        return QString();
    return conditions.GetWhere();
}

QString listSql(TQData* data, const QString& where)
{
    return TListQuery::BuildSelectSQL(data, TListQuery::ContextOf(data, 0, QStringLiteral("0.001"), true),
                                      QStringLiteral("cm"), QStringLiteral("*"), QString(), QString(), where);
}

void BM_SchemeToWhere(benchmark::State& state, bool fileMode)
{
    TQData* data = prepared(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    for (auto _ : state) {
        const QString where = schemeWhere(data);
        if (where.isEmpty())
            state.SkipWithError("scheme failed");
        benchmark::DoNotOptimize(where);
    }
}

void runList(benchmark::State& state, TQData* data, const std::function<QString()>& where)
{
    TDataSet list(data->adocMain());
    list.SetFetchSize(1000);
    for (auto _ : state) {
        list.SetSQL(listSql(data, where()));
        if (!list.Open())
            state.SkipWithError("list failed");
        benchmark::DoNotOptimize(list.RecordCount());
    }
    state.counters["rows"] = list.RecordCount();
}

void BM_SchemeList(benchmark::State& state, bool fileMode)
{
    TQData* data = prepared(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    runList(state, data, [&] { return schemeWhere(data); });
}

void BM_DirectList(benchmark::State& state, bool fileMode)
{
    TQData* data = prepared(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    const QString direct = QStringLiteral(
        "exists (select 1 from gm where gm.fcm_areaname = cm.cm_areaname and gm.fcm_id = cm.cm_id and fqty > 2) "
        "and (select sum(fmoney) from gm where gm.fcm_areaname = cm.cm_areaname and gm.fcm_id = cm.cm_id) > 1000");
    runList(state, data, [&] { return direct; });
}

BENCHMARK_CAPTURE(BM_SchemeToWhere, sqlite, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SchemeToWhere, postgres, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SchemeList, sqlite, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SchemeList, postgres, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DirectList, sqlite, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DirectList, postgres, false)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
