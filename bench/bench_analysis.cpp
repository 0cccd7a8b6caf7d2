// The sales analysis over 5,000,000 sales lines: the program's path (TAnalysisQuery:
// the dimension list, the list SQL builder with the region filter, the user's scope and
// the recycle-bin exclusion, the rows read into a dataset) against the same GROUP BY
// written by hand on gm alone, read with a plain query. For each engine given:
//   NORVALE_BENCH_SQLITE  an SQLite file made by `norvale-cli init` + `demo`
//   NORVALE_BENCH_PG      the conninfo of a PostgreSQL database made the same way
// The first run tops the sales lines up to 5,000,000 (spread over the demo customers
// and over the years 2020–2024, 30 stores, 50 products) in one statement, and leaves
// them there for the next runs.
#include "BenchEngines.h"
#include "analysis/AnalysisQuery.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "core/SchemaUpkeep.h"
#include "query/ListQuery.h"

#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

constexpr qint64 kLines = 5000000;

// Adds sales lines until gm holds kLines; false when that failed.
bool topUp(TQData* data)
{
    const qint64 have = data->OpenScalar(QStringLiteral("select count(*) from gm")).toLongLong();
    if (have >= kLines)
        return true;
    const qint64 add = kLines - have;
    const qint64 customers = data->OpenScalar(QStringLiteral("select count(*) from cm")).toLongLong();
    if (customers <= 0)
        return false;
    // Customer k of the numbered list gets line i when i mod customers = k.
    const QString body = QStringLiteral(
        " select c.cm_areaname, c.cm_id, %1, 'P' || (n.i %% 50), 1 + n.i %% 3, 10, 10 * (1 + n.i %% 3),"
        " 10 * (1 + n.i %% 3) - n.i %% 2, 'E' || (n.i %% 20), 'S' || (n.i %% 30)"
        " from n inner join (select cm_areaname, cm_id, row_number() over (order by cm_areaname, cm_id) - 1 as k from cm) c"
        " on c.k = n.i %% %2");
    QString sql;
    const QString columns = QStringLiteral(
        "insert into gm (fcm_areaname, fcm_id, fdate, fboug1, fqty, fprice, fmoney, fgetmoney, femp, fzgname)");
    if (data->FileMode()) {
        sql = QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < %1) ")
                  .arg(add - 1)
              + columns
              + body.arg(QStringLiteral("datetime('2020-01-01', '+' || (n.i % 1826) || ' days', '+' || (n.i % 600) || ' minutes')"))
                    .arg(customers)
                    .replace(QStringLiteral("%%"), QStringLiteral("%"));
    } else {
        sql = columns + QStringLiteral(" with n(i) as (select generate_series(0, %1)) ").arg(add - 1)
              + body.arg(QStringLiteral("timestamp '2020-01-01' + (n.i % 1826) * interval '1 day' + (n.i % 600) * interval '1 minute'"))
                    .arg(customers)
                    .replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    QSqlQuery q(data->adocMain());
    if (!q.exec(sql))
        return false;
    q.exec(data->FileMode() ? QStringLiteral("analyze") : QStringLiteral("analyze gm"));
    return true;
}

struct TEngine {
    TQData* Data = nullptr;
    std::unique_ptr<TSchemaUpkeep> Upkeep;
};

TEngine* engine(bool fileMode)
{
    static std::map<bool, std::unique_ptr<TEngine>> engines;
    auto& e = engines[fileMode];
    if (!e) {
        e = std::make_unique<TEngine>();
        TQData* data = BenchEngine(fileMode);
        if (data && topUp(data)) {
            data->SetRights({QStringLiteral("SYS")});
            e->Upkeep = std::make_unique<TSchemaUpkeep>(data);
            if (e->Upkeep->BuildTableList())
                e->Data = data;
        }
    }
    return e.get();
}

// The sales of 2020–2024 by one dimension ("购买地点" = fzgname, or "月").
TAnalysisRequest request(TQData* data, const QString& dimension)
{
    TAnalysisRequest r;
    r.Section = TAnalysisSection::Sales;
    r.Chosen = {dimension};
    r.From = QDate(2020, 1, 1);
    r.To = QDate(2024, 12, 31);
    r.Context = TListQuery::ContextOf(data, -2, QString(), true);
    return r;
}

void BM_AnalysisProgram(benchmark::State& state, bool fileMode, const char* dimension)
{
    TEngine* e = engine(fileMode);
    if (!e->Data) {
        state.SkipWithError("database not given or not filled");
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        const TAnalysisPlan plan = TAnalysisQuery::Build(e->Data, e->Data->TableInfos(),
                                                         request(e->Data, QString::fromUtf8(dimension)));
        TDataSet result(e->Data->adocMain());
        QString error;
        if (!TAnalysisQuery::Run(e->Data, plan, &result, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        rows = result.RecordCount();
    }
    state.counters["rows"] = rows;
}

// The same grouping and aggregates on gm alone, the same period.
void BM_AnalysisDirect(benchmark::State& state, bool fileMode, const char* dimension)
{
    TEngine* e = engine(fileMode);
    if (!e->Data) {
        state.SkipWithError("database not given or not filled");
        return;
    }
    const TAnalysisPlan plan = TAnalysisQuery::Build(e->Data, e->Data->TableInfos(),
                                                     request(e->Data, QString::fromUtf8(dimension)));
    const QString group = plan.GroupBy;
    const QString sql = QStringLiteral("select ") + group
                        + QStringLiteral(", sum(fqty), count(*), sum(fgetmoney), sum(fmoney)-sum(fgetmoney), sum(fmoney)"
                                         " from gm where ")
                        + plan.Where + QStringLiteral(" group by ") + group + QStringLiteral(" order by ") + group;
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery q(e->Data->adocMain());
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            state.SkipWithError("query failed");
            return;
        }
        rows = 0;
        while (q.next())
            ++rows;
    }
    state.counters["rows"] = rows;
}

BENCHMARK_CAPTURE(BM_AnalysisProgram, sqlite_store, true, "购买地点")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AnalysisDirect, sqlite_store, true, "购买地点")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AnalysisProgram, sqlite_month, true, "月")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AnalysisDirect, sqlite_month, true, "月")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AnalysisProgram, pg_store, false, "购买地点")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AnalysisDirect, pg_store, false, "购买地点")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AnalysisProgram, pg_month, false, "月")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AnalysisDirect, pg_month, false, "月")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
