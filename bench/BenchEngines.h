#pragma once
// The benchmark databases, one per engine, given in the environment:
//   NORVALE_BENCH_SQLITE  an SQLite file made by `norvale-cli demo`
//   NORVALE_BENCH_PG      the conninfo of a PostgreSQL database made the same way
// Each is connected once per process as the user manager, with the settings loaded.
#include "core/ConnectionParams.h"
#include "core/QData.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <memory>

inline std::unique_ptr<TQData> ConnectBenchEngine(const char* variable, bool fileMode)
{
    const QString target = qEnvironmentVariable(variable);
    if (target.isEmpty())
        return nullptr;
    auto data = std::make_unique<TQData>();
    const TConnectionParams params = fileMode ? TConnectionParams::SQLite(target) : TConnectionParams::Postgres(target);
    if (!data->Connect(params))
        return nullptr;
    data->LoginName = QStringLiteral("manager");
    data->LoadSettings();
    return data;
}

// The data module of an engine; null when its database is not given.
inline TQData* BenchEngine(bool fileMode)
{
    static std::unique_ptr<TQData> sqlite = ConnectBenchEngine("NORVALE_BENCH_SQLITE", true);
    static std::unique_ptr<TQData> pg = ConnectBenchEngine("NORVALE_BENCH_PG", false);
    return fileMode ? sqlite.get() : pg.get();
}

// The main() of a benchmark program: the benchmarks run with an application object.
inline int RunBenchmarks(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
