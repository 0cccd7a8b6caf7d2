// The customer list of one user on a server database with per-user roles
// (`norvale-cli server-roles setup`), read as the program reads it today (the owner role,
// the program's scope filter only) and as the user's own role (the same filter plus the
// row policy of the region scope). Both through libpq, so only the database differs.
//   NORVALE_BENCH_PG       conninfo of the owner on a demo database with the roles set up
//   NORVALE_BENCH_PG_USER  the login name whose list is read (default ywy101)
// The user's role connects with the same conninfo and user=nv_<login> (the server must
// let it in: trust or a password set for the role).
// BM_List: the first 1,000 rows of the list; BM_Count: the number of customers in it
// (the list's footer).
#include "BenchEngines.h"
#include "core/ConnectionParams.h"
#include "core/Login.h"
#include "core/ServerRoles.h"
#include "core/SqlText.h"

#include <QCoreApplication>
#include <QStringList>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

namespace {

QString benchLogin()
{
    const QString login = qEnvironmentVariable("NORVALE_BENCH_PG_USER");
    return login.isEmpty() ? QStringLiteral("ywy101") : login;
}

QString connInfoAs(const QString& role)
{
    QStringList parts;
    for (const auto& [key, value] : ParseConnInfo(qEnvironmentVariable("NORVALE_BENCH_PG")))
        if (key != QLatin1String("user") && key != QLatin1String("password"))
            parts << key + QStringLiteral("='") + value + QLatin1Char('\'');
    return parts.join(QLatin1Char(' ')) + QStringLiteral(" user='") + role + QLatin1Char('\'');
}

PGresult* exec(PGconn* c, const QString& sql)
{
    return PQexec(c, sql.toUtf8().constData());
}

// The program's scope filter of the user, read by the owner.
QString scopeFilter(PGconn* owner)
{
    const QString login = SqlText::Quoted(benchLogin());
    PGresult* r = exec(owner, QStringLiteral(
        "SELECT coalesce(emp_deptcode, ''), coalesce(pid1, ''), coalesce(pid2, ''), coalesce(pid3, ''), "
        "coalesce(pid4, ''), EXISTS (SELECT 1 FROM titlegroup_rights WHERE titlegroup_code = emp_titlegroupcode "
        "AND rights_code = 'SYS.OTHER.DOWN'), EXISTS (SELECT 1 FROM titlegroup_rights WHERE "
        "titlegroup_code = emp_titlegroupcode AND rights_code = 'SYS') FROM emp_info WHERE emp_code = ") + login);
    QString filter;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
        TScopeInput input;
        input.UserRegion = QString::fromUtf8(PQgetvalue(r, 0, 0));
        input.Pid1 = QString::fromUtf8(PQgetvalue(r, 0, 1));
        input.Pid2 = QString::fromUtf8(PQgetvalue(r, 0, 2));
        input.Pid3 = QString::fromUtf8(PQgetvalue(r, 0, 3));
        input.Pid4 = QString::fromUtf8(PQgetvalue(r, 0, 4));
        input.HasDown = *PQgetvalue(r, 0, 5) == 't';
        input.HasSys = *PQgetvalue(r, 0, 6) == 't' || benchLogin().toLower() == QLatin1String("manager");
        if (!TLoginService::BuildScopeFilter(input, &filter))
            filter.clear();
    }
    PQclear(r);
    return filter;
}

struct TBenchConnections {
    PGconn* Owner = nullptr;
    PGconn* User = nullptr;
    QString Filter;
    TBenchConnections()
    {
        if (qEnvironmentVariable("NORVALE_BENCH_PG").isEmpty())
            return;
        Owner = PQconnectdb(qEnvironmentVariable("NORVALE_BENCH_PG").toUtf8().constData());
        User = PQconnectdb(connInfoAs(TServerRoles::RoleName(benchLogin())).toUtf8().constData());
        if (PQstatus(Owner) == CONNECTION_OK)
            Filter = scopeFilter(Owner);
    }
    ~TBenchConnections()
    {
        PQfinish(Owner);
        PQfinish(User);
    }
    bool Ok() const
    {
        return PQstatus(Owner) == CONNECTION_OK && PQstatus(User) == CONNECTION_OK && !Filter.isEmpty();
    }
};

TBenchConnections& connections()
{
    static TBenchConnections c;
    return c;
}

void run(benchmark::State& state, bool asUser, const QString& sql)
{
    TBenchConnections& c = connections();
    if (!c.Ok()) {
        state.SkipWithError("NORVALE_BENCH_PG (with server-roles set up) and the user's role are needed");
        return;
    }
    PGconn* conn = asUser ? c.User : c.Owner;
    long rows = 0;
    for (auto _ : state) {
        PGresult* r = exec(conn, sql);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            state.SkipWithError(PQresultErrorMessage(r));
        rows = PQntuples(r) == 1 ? QString::fromUtf8(PQgetvalue(r, 0, 0)).toLong() : PQntuples(r);
        PQclear(r);
    }
    state.counters["rows"] = double(rows);
}

void BM_List(benchmark::State& state, bool asUser)
{
    run(state, asUser,
        QStringLiteral("select * from cm where fdelete=0 and (") + connections().Filter
            + QStringLiteral(") order by cm_areaname, cm_id limit 1000"));
}

void BM_Count(benchmark::State& state, bool asUser)
{
    run(state, asUser, QStringLiteral("select count(1) from cm where fdelete=0 and (") + connections().Filter
                           + QLatin1Char(')'));
}

}  // namespace

BENCHMARK_CAPTURE(BM_List, owner_program_filter, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_List, user_role_with_policy, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Count, owner_program_filter, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Count, user_role_with_policy, true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
