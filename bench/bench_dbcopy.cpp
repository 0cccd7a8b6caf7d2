// The whole-database copy of `norvale-cli copy`, each way, on a large demo database:
//   NORVALE_BENCH_SQLITE    an SQLite file made by `norvale-cli demo` (the source of the
//                           copy to the server)
//   NORVALE_BENCH_COPY_PG   the conninfo of a PostgreSQL database the copy may replace
// The copy to the server replaces that database; the copy back writes a new SQLite file
// beside the source. The row counts and checksums of the end are part of the timing.
#include "BenchEngines.h"
#include "admin/DatabaseCopy.h"
#include "core/ConnectionParams.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {

void BM_CopyFileToServer(benchmark::State& state)
{
    TQData* data = BenchEngine(true);
    const QString server = qEnvironmentVariable("NORVALE_BENCH_COPY_PG");
    if (!data || server.isEmpty()) {
        state.SkipWithError("NORVALE_BENCH_SQLITE or NORVALE_BENCH_COPY_PG not given");
        return;
    }
    for (auto _ : state) {
        TDatabaseCopy copy;
        copy.Replace = true;
        QString error;
        if (!copy.Copy(data->adocMain(), TConnectionParams::Postgres(server), &error))
            state.SkipWithError(error.toUtf8().constData());
    }
}

void BM_CopyServerToFile(benchmark::State& state)
{
    const QString server = qEnvironmentVariable("NORVALE_BENCH_COPY_PG");
    const QString file = qEnvironmentVariable("NORVALE_BENCH_SQLITE") + QStringLiteral(".back.db");
    if (server.isEmpty() || file.startsWith(QLatin1Char('.'))) {
        state.SkipWithError("NORVALE_BENCH_SQLITE or NORVALE_BENCH_COPY_PG not given");
        return;
    }
    const QString name = UniqueConnectionName(QStringLiteral("bench-copy"));
    {
        QString error;
        const QSqlDatabase source = OpenConnection(TConnectionParams::Postgres(server), name, &error);
        for (auto _ : state) {
            TDatabaseCopy copy;
            copy.Replace = true;
            if (!source.isOpen() || !copy.Copy(source, TConnectionParams::SQLite(file), &error))
                state.SkipWithError(error.toUtf8().constData());
        }
    }
    RemoveConnection(name);
    QFile::remove(file);
}

}  // namespace

BENCHMARK(BM_CopyFileToServer)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_CopyServerToFile)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
