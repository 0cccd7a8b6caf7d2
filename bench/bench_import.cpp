// Importing a 100,000-row customer sheet (.csv, UTF-8 with BOM) into a new SQLite
// database, with the duplicate check on name and telephone (the default): every row a
// new customer with one purchase. `BM_ImportAgain` imports the same sheet a second time,
// so that every row finds its customer and only adds a purchase to it.
// The floor, `BM_SqliteShellImport`, is `sqlite3 FILE ".import --csv"` of the same file
// into a plain table without indexes (skipped when the sqlite3 shell is not installed);
// its counters give the shell's own CPU time and the rows per second of CPU it makes.
// Rows per second are reported as items/s; the read of the file is part of the time.
#include "BenchEngines.h"
#include "admin/DatabaseSetup.h"
#include "core/ConnectionParams.h"
#include "core/ImportEngine.h"
#include "core/Login.h"
#include "core/QData.h"
#include "core/SheetReader.h"
#include "core/SqlText.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int kRows = 100000;
const QString kPassword = QStringLiteral("bench");

QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Name, telephone, birthday, address, a remark in every third row, and a purchase amount.
QString sheetFile()
{
    const QString file = workDir().filePath(QStringLiteral("customers.csv"));
    if (QFile::exists(file))
        return file;
    QByteArray text("\xEF\xBB\xBF" "cm_name,cm_tel,cm_birtdate,cm_address,memo,gm.fmoney\r\n");
    text.reserve(kRows * 90);
    for (int r = 0; r < kRows; ++r) {
        text += QStringLiteral("客户%1,138%2,%3,浙江省杭州市西湖区文三路%4号,%5,%6\r\n")
                    .arg(r)
                    .arg(r, 8, 10, QLatin1Char('0'))
                    .arg(QDate(1950, 1, 1).addDays(r % 20000).toString(QStringLiteral("yyyy-MM-dd")))
                    .arg(r % 500)
                    .arg(r % 3 == 0 ? QStringLiteral("\"老客户，\"\"VIP\"\"\"") : QString())
                    .arg((r % 1000) * 1.25)
                    .toUtf8();
    }
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(file));
    return file;
}

// A new database with its administrator, logged in as manager.
std::unique_ptr<TQData> newDatabase()
{
    const QString file = workDir().filePath(QStringLiteral("import-%1.db").arg(QUuid::createUuid().toString(QUuid::Id128).left(8)));
    const TConnectionParams params = TConnectionParams::SQLite(file);
    QString error;
    if (!DatabaseSetup::Create(params, kPassword, 0, {}, &error))
        qFatal("cannot create %s: %s", qPrintable(file), qPrintable(error));
    auto data = std::make_unique<TQData>();
    TLoginService login(data.get());
    if (!data->Connect(params) || !login.Login(QStringLiteral("manager"), kPassword, &error))
        qFatal("cannot log in: %s", qPrintable(error));
    return data;
}

bool import(TQData* data, const QString& file, TImportEngine::TResult* result, QString* error)
{
    TSheetReader reader;
    if (!reader.Read(file)) {
        *error = reader.LastError();
        return false;
    }
    TImportEngine engine(data);
    engine.MapHeaders(reader.Header());
    if (!engine.Check(reader.Rows(), 2, error))
        return false;
    TImportEngine::TSettings settings;
    settings.Region = data->UserRegion;
    settings.AreaText = data->OpenScalar(QStringLiteral("select dept_name from dept_info where dept_code=")
                                         + SqlText::Quoted(settings.Region))
                            .toString();
    settings.StaffEntry = QStringLiteral("001-") + data->LoginName;
    if (!engine.Run(reader.Rows(), settings, result)) {
        *error = engine.LastError();
        return false;
    }
    return true;
}

void BM_ImportNew(benchmark::State& state)
{
    const QString file = sheetFile();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TQData> data = newDatabase();
        state.ResumeTiming();
        TImportEngine::TResult result;
        QString error;
        if (!import(data.get(), file, &result, &error) || result.Successes != kRows) {
            state.SkipWithError(qPrintable(error + QStringLiteral(" successes %1 ").arg(result.Successes)
                                           + result.Messages.value(0)));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ImportAgain(benchmark::State& state)
{
    const QString file = sheetFile();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TQData> data = newDatabase();
        TImportEngine::TResult result;
        QString error;
        if (!import(data.get(), file, &result, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.ResumeTiming();
        if (!import(data.get(), file, &result, &error) || result.Successes != kRows) {
            state.SkipWithError(qPrintable(error + QStringLiteral(" successes %1 ").arg(result.Successes)
                                           + result.Messages.value(0)));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteShellImport(benchmark::State& state)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        state.SkipWithError("the sqlite3 shell is not installed");
        return;
    }
    const QString file = sheetFile();
    const auto childCpu = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double cpuBefore = childCpu();
    for (auto _ : state) {
        state.PauseTiming();
        const QString db = workDir().filePath(QStringLiteral("plain-%1.db").arg(QUuid::createUuid().toString(QUuid::Id128).left(8)));
        state.ResumeTiming();
        QProcess p;
        p.start(shell, {db, QStringLiteral(".import --csv %1 plain").arg(file)});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError(p.readAllStandardError().constData());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    // The shell's own CPU time (user + system) per run, and the rows per second of it.
    const double shellCpu = (childCpu() - cpuBefore) / double(qMax<qint64>(1, state.iterations()));
    state.counters["shell_cpu_s"] = shellCpu;
    state.counters["rows_per_shell_cpu_s"] = shellCpu > 0 ? kRows / shellCpu : 0.0;
}

BENCHMARK(BM_ImportNew)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportAgain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SqliteShellImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
