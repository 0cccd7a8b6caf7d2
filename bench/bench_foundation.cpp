// Data-access benchmarks on a large demo database, for each engine that is given:
//   NORVALE_BENCH_SQLITE  an SQLite file made by `norvale-cli demo`
//   NORVALE_BENCH_PG      the conninfo of a PostgreSQL database made the same way
// The region is the first province of the demo tree; the scope is that of a user of
// the whole company ("cm_areaname<>''"), as the login builds it.
#include "BenchEngines.h"
#include "core/ConnectionParams.h"
#include "core/PgSQLClass.h"
#include "core/QData.h"
#include "query/ListQuery.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlQuery>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <memory>
#include <sqlite3.h>

namespace {

const QString kRegion = QStringLiteral("0.001.001");
const QString kScope = QStringLiteral("cm_areaname<>''");

TQData* engine(bool fileMode)
{
    return BenchEngine(fileMode);
}

QString regionListSql(TQData& data)
{
    return QStringLiteral("select * from cm where fdelete=0 and ") + kScope + QStringLiteral(" and")
        + TQData::RegionFilter(kRegion, true) + QStringLiteral(" order by cm_areaname, cm_id")
        + data.Dialect()->LimitClause(1000);
}

QString regionCountSql()
{
    return QStringLiteral("select count(*) from cm where fdelete=0 and ") + kScope + QStringLiteral(" and")
        + TQData::RegionFilter(kRegion, true);
}

// The capped list sorted by a title click: queried again with the new ORDER BY.
QString sortedListSql(TQData& data)
{
    return QStringLiteral("select * from cm where fdelete=0 and ") + kScope + QStringLiteral(" and")
        + TQData::RegionFilter(kRegion, true) + QStringLiteral(" order by cm_name desc") + data.Dialect()->LimitClause(1000);
}

void BM_RegionList(benchmark::State& state, bool fileMode)
{
    TQData* data = engine(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    const QString sql = regionListSql(*data);
    for (auto _ : state) {
        if (!data->Open(sql) || data->Query_Temp()->RecordCount() != 1000)
            state.SkipWithError("region list failed");
        benchmark::DoNotOptimize(data->Query_Temp()->RecordCount());
    }
}

void BM_RegionCount(benchmark::State& state, bool fileMode)
{
    TQData* data = engine(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    const QString sql = regionCountSql();
    qint64 n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = data->OpenScalar(sql).toLongLong());
    state.counters["customers"] = static_cast<double>(n);
}

void BM_NewCustomerCode(benchmark::State& state, bool fileMode)
{
    TQData* data = engine(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    // The busiest district of the region: its first child's first child.
    const QString region = data->OpenScalar(QStringLiteral("select cm_areaname from cm where") + TQData::RegionFilter(kRegion, true)
                                            + QStringLiteral(" order by cm_areaname") + data->Dialect()->LimitClause(1))
                               .toString();
    for (auto _ : state)
        benchmark::DoNotOptimize(data->NewCustomerCode(region, QString(), 0));
}

void BM_SortedList(benchmark::State& state, bool fileMode)
{
    TQData* data = engine(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    const QString sql = sortedListSql(*data);
    for (auto _ : state)
        if (!data->Open(sql))
            state.SkipWithError("sorted list failed");
}

// The floor: the same SQL through the engine's own client library on the same
// connection, every value of every row read in its own type (SQLite) or as the text
// the server sent (PostgreSQL), nothing kept. The count of rows read.
int readDirect(TQData& data, const QByteArray& sql, bool fileMode)
{
    const QVariant handle = data.adocMain().driver()->handle();
    qint64 sum = 0;
    int rows = 0;
    if (fileMode) {
        sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            return -1;
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER:
                    sum += sqlite3_column_int64(st, i);
                    break;
                case SQLITE_FLOAT:
                    sum += qint64(sqlite3_column_double(st, i));
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    sum += reinterpret_cast<quintptr>(sqlite3_column_text(st, i)) & 1;
                    sum += sqlite3_column_bytes(st, i);
                }
            }
        }
        sqlite3_finalize(st);
    } else {
        PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
        PGresult* r = PQexec(conn, sql.constData());
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            PQclear(r);
            return -1;
        }
        rows = PQntuples(r);
        const int n = PQnfields(r);
        for (int row = 0; row < rows; ++row)
            for (int i = 0; i < n; ++i)
                sum += PQgetlength(r, row, i) + (PQgetvalue(r, row, i)[0] & 1);
        PQclear(r);
    }
    benchmark::DoNotOptimize(sum);
    return rows;
}

void BM_RegionListDirect(benchmark::State& state, bool fileMode)
{
    TQData* data = engine(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    const QByteArray sql = regionListSql(*data).toUtf8();
    for (auto _ : state)
        if (readDirect(*data, sql, fileMode) != 1000)
            state.SkipWithError("region list failed");
}

void BM_SortedListDirect(benchmark::State& state, bool fileMode)
{
    TQData* data = engine(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    const QByteArray sql = sortedListSql(*data).toUtf8();
    for (auto _ : state)
        if (readDirect(*data, sql, fileMode) != 1000)
            state.SkipWithError("sorted list failed");
}

// The parse check every statement of a dataset passes on PostgreSQL before it runs
// (one round trip to the server, which parses the text), on the region list's SQL.
void BM_ParseCheck(benchmark::State& state)
{
    TQData* data = engine(false);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    const QString sql = regionListSql(*data);
    QString error;
    for (auto _ : state)
        if (!TPgSQLClass::ParsesAsOneStatement(data->adocMain(), sql, &error))
            state.SkipWithError("parse check failed");
}

// Quick find of the whole company by card number or telephone, as the quick-find bar
// builds it (exact: one indexed look-up per column; prefix: LIKE 'x%').
void quickFind(benchmark::State& state, bool fileMode, bool exact, bool byCard)
{
    TQData* data = engine(fileMode);
    if (!data) {
        state.SkipWithError("database not given");
        return;
    }
    const QString sample = data->OpenScalar(QStringLiteral("select ") + QString::fromLatin1(byCard ? "cm_cardno" : "cm_tel")
                                            + QStringLiteral(" from cm where cm_cardno <> '' and cm_tel <> '' order by id")
                                            + data->Dialect()->LimitClause(1))
                               .toString();
    TQuickFindInput input;
    (byCard ? input.CardNo : input.Tel) = exact ? sample : sample.left(7);
    input.Exact = exact;
    input.HasSearchAllRight = true;  // a user who may switch 精确查询 off
    TListContext context = TListQuery::ContextOf(data, 0, QString(), true);
    context.ScopeFilter = kScope;
    TTableFacts facts;
    facts.Known = facts.Linked = true;
    const TQuickFindSql q = TListQuery::QuickFindSQL(context, facts, QStringLiteral("cm"), QStringLiteral("cm.*"), input);
    int rows = 0;
    for (auto _ : state) {
        if (!data->Open(q.Sql))
            state.SkipWithError("quick find failed");
        rows = data->Query_Temp()->RecordCount();
    }
    state.counters["rows"] = rows;
}
void BM_QuickFindCardExact(benchmark::State& state, bool fileMode) { quickFind(state, fileMode, true, true); }
void BM_QuickFindTelExact(benchmark::State& state, bool fileMode) { quickFind(state, fileMode, true, false); }
void BM_QuickFindTelPrefix(benchmark::State& state, bool fileMode) { quickFind(state, fileMode, false, false); }

BENCHMARK_CAPTURE(BM_RegionList, sqlite, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RegionList, postgres, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RegionListDirect, sqlite, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RegionListDirect, postgres, false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseCheck)->Name("BM_ParseCheck/postgres")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RegionCount, sqlite, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RegionCount, postgres, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortedList, sqlite, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortedList, postgres, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortedListDirect, sqlite, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortedListDirect, postgres, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuickFindCardExact, sqlite, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuickFindCardExact, postgres, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuickFindTelExact, sqlite, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuickFindTelExact, postgres, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuickFindTelPrefix, sqlite, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuickFindTelPrefix, postgres, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NewCustomerCode, sqlite, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NewCustomerCode, postgres, false)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
