/*
 * Builds and upgrades the database from numbered SQL step files. ResourceSteps loads the engine's
 * steps and the shared seed steps from resources and orders them by version. ApplySteps compares
 * them with schema_version and runs the missing ones through applyStep. Install wraps the steps,
 * the lunar calendar fill and the administrator set-up in one outer transaction, spreading one
 * progress callback across them. InstalledVersion and IsIncomplete inspect an existing database
 * without changing it, and every failure path goes through fail, which logs and also hands the
 * message to the caller.
 */
#include "SchemaInstaller.h"

#include "ConnectionInfo.h"
#include "DBClass.h"
#include "DatabaseBusy.h"
#include "Log.h"
#include "PasswordHash.h"
#include "TransactionGuard.h"
#include "core/LunarCalendar.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

const QString LogPrefix = QStringLiteral("TSchemaInstaller.");

// Returns false so callers can write return fail(...); error may be null, and then the message
// only reaches the log.
bool fail(const QString& operation, const QString& message, QString* error)
{
    if (error)
        *error = message;
    WriteLog(LogPrefix + operation + QStringLiteral(": ") + message);
    return false;
}

// A statement on one line, cut to 300 characters, for messages.
QString excerpt(const QString& statement)
{
    // simplified collapses every run of whitespace, line breaks included, into one space, so a
    // multi-line statement fits on one message line.
    QString text = statement.simplified();
    if (text.size() > 300)
        text = text.left(300) + QStringLiteral("…");
    return text;
}

// Names of the tables and views of the database, lower case; false when they cannot be read.
bool tableNames(const QSqlDatabase& db, QStringList* names, QSqlError* error = nullptr)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The listing query comes from the dialect of this connection, so one code path serves both
    // engines; names are appended to what the list already holds, not put in its place.
    if (!q.exec(TDBClass::ForConnection(db)->RelationNamesSql())) {
        if (error)
            *error = q.lastError();
        return false;
    }
    while (q.next())
        names->append(q.value(0).toString().toLower());
    return true;
}

bool hasVersionTable(const QSqlDatabase& db)
{
    QStringList names;
    // A failed listing counts as no version table.
    return tableNames(db, &names) && names.contains(QStringLiteral("schema_version"));
}

// Runs one step in its own transaction and records it; false with `message` set
// (the transaction is then rolled back).
bool applyStep(const QSqlDatabase& db, const TSchemaStep& step, QString* message)
{
    const std::unique_ptr<TDBClass> dialect = TDBClass::ForConnection(db);
    TTransactionGuard guard(db);
    if (!guard.Begun()) {
        *message = QStringLiteral("%1：无法开始事务：%2").arg(step.Name, guard.LastError());
        return false;
    }
    {
        // The version table is ensured inside each step's transaction, before the step's own
        // statements, so the insert below has its table even for the first step of an empty
        // database.
        QSqlQuery q(db);
        if (!q.exec(dialect->VersionTableSql())) {
            *message = QStringLiteral("%1：无法建立 schema_version：%2").arg(step.Name, DatabaseBusy::Text(q.lastError()));
            return false;
        }
    }
    const QStringList statements = TSchemaInstaller::SplitStatements(step.Sql);
    // Statements run one by one, and the message gives the 1-based position of the failing one:
    // the third statement of 005_x is reported as statement 3, followed by a 300-character
    // excerpt.
    for (int i = 0; i < statements.size(); ++i) {
        QSqlQuery q(db);
        if (q.exec(statements.at(i)))
            continue;
        *message = QStringLiteral("%1.sql 第 %2 条语句执行失败：%3\n%4")
                       .arg(step.Name)
                       .arg(i + 1)
                       .arg(DatabaseBusy::Text(q.lastError()), excerpt(statements.at(i)));
        return false;
    }
    {
        QSqlQuery q(db);
        // Recording the version in the same transaction as the statements means a step ends up
        // either applied and recorded, or neither.
        q.prepare(QStringLiteral("insert into schema_version (version, name) values (?, ?)"));
        q.addBindValue(step.Version);
        q.addBindValue(step.Name);
        if (!q.exec()) {
            *message = QStringLiteral("%1：无法记录版本：%2").arg(step.Name, DatabaseBusy::Text(q.lastError()));
            return false;
        }
    }
    QString text;
    // The identity reset runs after the step's inserts and before the commit, so a failure here
    // also undoes the step.
    if (!dialect->ResetIdentities(db, &text)) {
        *message = QStringLiteral("%1：无法调整自增序列：%2").arg(step.Name, text);
        return false;
    }
    if (!guard.Commit()) {
        *message = QStringLiteral("%1：无法提交事务：%2").arg(step.Name, guard.LastError());
        return false;
    }
    return true;
}

// The versions recorded in schema_version.
bool appliedVersions(const QSqlDatabase& db, QSet<int>* versions, QString* message)
{
    // A database without schema_version yields an empty set, so every given step is pending.
    if (!hasVersionTable(db))
        return true;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select version from schema_version"))) {
        *message = DatabaseBusy::Text(q.lastError());
        return false;
    }
    while (q.next())
        versions->insert(q.value(0).toInt());
    return true;
}

// Leading digits of a step file name ("105_products.sql" → 105), -1 when there are none.
int versionOfFile(const QString& fileName)
{
    // Only digits at the very start count: "v2.sql" gives -1, and "000_x.sql" gives 0, which
    // ResourceSteps skips as well.
    static const QRegularExpression re(QStringLiteral("^(\\d+)"));
    const auto m = re.match(fileName);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}  // namespace

QStringList TSchemaInstaller::SplitStatements(const QString& sql)
{
    // Step text is cut at GO lines, blank parts are dropped and each batch is trimmed; each
    // remaining batch becomes one statement for applyStep.
    TScriptCut how;
    how.DropBlank = true;
    how.LineEnd = QStringLiteral("\n");
    how.TrimBatch = true;
    QStringList statements;
    for (const TScriptBatch& batch : TDBClass::CutBatches(sql, QStringLiteral("GO"), how))
        statements << batch.Text;
    return statements;
}

bool TSchemaInstaller::ResourceSteps(bool fileMode, QList<TSchemaStep>* steps, QString* error)
{
    TConnectionParams params;
    params.FileMode = fileMode;
    // Only FileMode is set; the dialect built from it is used here just for its step folder.
    const std::unique_ptr<TDBClass> dialect(TDBClass::Create(params));
    return ResourceSteps(*dialect, steps, error);
}

bool TSchemaInstaller::ResourceSteps(const TDBClass& dialect, QList<TSchemaStep>* steps, QString* error)
{
    steps->clear();
    // seen maps each version to the file that claimed it across both folders, so a schema step and
    // a seed step with the same number are rejected rather than merged.
    QHash<int, QString> seen;
    for (const QString& folder : {dialect.SchemaStepsFolder(), QStringLiteral(":/db/seed")}) {
        const QDir dir(folder);
        // Files come in name order within each folder; the final sort is what interleaves schema
        // and seed steps.
        const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            const int version = versionOfFile(file);
            // Files without a leading version, or with version 0, are logged and skipped instead
            // of failing the whole load.
            if (version <= 0) {
                WriteLog(LogPrefix + QStringLiteral("ResourceSteps: ") + folder + QLatin1Char('/') + file
                         + QStringLiteral(" 的文件名没有版本号，已跳过。"));
                continue;
            }
            const QString path = folder + QLatin1Char('/') + file;
            // A duplicate stops the load and names both paths; steps already appended stay in
            // *steps, so only the false result tells the caller the list is unusable.
            if (seen.contains(version))
                return fail(QStringLiteral("ResourceSteps"),
                            QStringLiteral("%1 与 %2 的版本号相同。").arg(path, seen.value(version)), error);
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return fail(QStringLiteral("ResourceSteps"), QStringLiteral("无法读取 %1。").arg(path), error);
            seen.insert(version, path);
            TSchemaStep step;
            step.Version = version;
            step.Name = QFileInfo(file).completeBaseName();
            step.Sql = QString::fromUtf8(f.readAll());
            steps->append(step);
        }
    }
    // std::sort need not be stable here, because the seen check has already made every version
    // unique.
    std::sort(steps->begin(), steps->end(),
              [](const TSchemaStep& a, const TSchemaStep& b) { return a.Version < b.Version; });
    return true;
}

int TSchemaInstaller::LatestVersion()
{
    int latest = 0;
    // Both engines are checked and the higher last version wins; a mode whose steps fail to load
    // does not count, so the result is 0 when neither loads.
    for (const bool fileMode : {true, false}) {
        QList<TSchemaStep> steps;
        QString error;
        if (ResourceSteps(fileMode, &steps, &error) && !steps.isEmpty())
            latest = std::max(latest, steps.last().Version);
    }
    return latest;
}

int TSchemaInstaller::InstalledVersion(const QSqlDatabase& db, QSqlError* error)
{
    if (!db.isOpen()) {
        if (error)
            *error = db.lastError();
        return Unreadable;
    }
    QStringList names;
    if (!tableNames(db, &names, error))
        return Unreadable;
    if (names.isEmpty())
        return 0;
    if (!names.contains(QStringLiteral("schema_version")))
        return -1;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select max(version) from schema_version"))) {
        if (error)
            *error = q.lastError();
        return Unreadable;
    }
    // An empty schema_version gives a null max, which toInt turns into 0, the same answer as for
    // an empty database.
    return q.next() ? q.value(0).toInt() : 0;
}

bool TSchemaInstaller::Install(const QSqlDatabase& db, TDBClass* dialect, const TInstallOptions& options,
                               QString* error)
{
    QList<TSchemaStep> steps;
    // The compiled-in steps are picked from the engine of db's own connection.
    if (!ResourceSteps(*TDBClass::ForConnection(db), &steps, error))
        return false;
    return Install(db, dialect, options, steps, error);
}

bool TSchemaInstaller::Install(const QSqlDatabase& db, TDBClass* dialect, const TInstallOptions& options,
                               const QList<TSchemaStep>& steps, QString* error)
{
    Q_UNUSED(dialect)
    auto progress = [&](const QString& step, int percent) {
        if (options.Progress)
            options.Progress(step, percent);
    };
    // Everything in one transaction (both engines take DDL inside one): a set-up that
    // is cut short leaves nothing behind, never a database without its administrator.
    // The steps, the calendar and the administrator nest in it as savepoints.
    TTransactionGuard guard(db);
    if (!guard.Begun())
        return fail(QStringLiteral("Install"), QStringLiteral("无法开始事务：") + guard.LastError(), error);
    // Percent budget: with the calendar, the steps take 0–70 and the calendar 70–95; without it,
    // the steps take 0–90. The administrator step and the commit then report 96, 98 and 100. For
    // example, a step at 50% shows as 35 with the calendar and 45 without.
    const int stepsEnd = options.WithCalendar ? 70 : 90;
    if (!ApplySteps(db, steps, error, [&](const QString& step, int percent) { progress(step, percent * stepsEnd / 100); }))
        return false;

    if (options.WithCalendar) {
        const QString name = QStringLiteral("农历表");
        // The span asked for is the full range the lunar table supports; FillCalendar clamps to it
        // in any case.
        const bool ok = FillCalendar(db, TLunarCalendar::FirstDay().year(), TLunarCalendar::LastDay().year(), error,
                                     [&](int percent) { progress(name, stepsEnd + percent * (95 - stepsEnd) / 100); });
        if (!ok)
            return false;
    }

    progress(QStringLiteral("管理员"), 96);
    // The administrator comes after the steps, so the rights it copies from rights_info include
    // any rows the steps inserted.
    if (!EnsureAdministrator(db, options.AdminPassword, error))
        return false;
    progress(QStringLiteral("正在保存"), 98);
    if (!guard.Commit())
        return fail(QStringLiteral("Install"), QStringLiteral("无法提交事务：") + guard.LastError(), error);
    progress(QStringLiteral("完成"), 100);
    return true;
}

bool TSchemaInstaller::IsIncomplete(const QSqlDatabase& db)
{
    // Unreadable, foreign and empty databases (-2, -1, 0) never count as incomplete; only a
    // versioned database is checked.
    if (InstalledVersion(db) <= 0)
        return false;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // No user at all: nobody could ever log in, only a set-up that stopped half way
    // leaves a database like that.
    return q.exec(QStringLiteral("select count(*) from emp_info")) && q.next() && q.value(0).toLongLong() == 0;
}

QString TSchemaInstaller::IncompleteText(const QString& database)
{
    return QStringLiteral("数据库没有建立完整（建立时被中断，还没有任何用户）：%1\n"
                          "请再运行一次 norvale-cli init 完成它。")
        .arg(database);
}

bool TSchemaInstaller::ApplySteps(const QSqlDatabase& db, const QList<TSchemaStep>& steps, QString* error,
                                  const std::function<void(const QString& step, int percent)>& progress)
{
    const QString op = QStringLiteral("ApplySteps");
    if (!db.isOpen())
        return fail(op, QStringLiteral("数据库没有打开。"), error);
    QSqlError unreadable;
    const int installed = InstalledVersion(db, &unreadable);
    if (installed == Unreadable)
        return fail(op, ConnectionInfo::OpenFailure(db, QStringLiteral("无法读取数据库中的数据表"), unreadable), error);
    // A database with tables but no schema_version is refused before anything is written, so its
    // data is not touched.
    if (installed < 0)
        return fail(op,
                    QStringLiteral("数据库中已有数据表但没有 schema_version，不是本系统的数据库；没有做任何修改。"),
                    error);
    QSet<int> applied;
    QString message;
    if (!appliedVersions(db, &applied, &message))
        return fail(op, QStringLiteral("无法读取 schema_version：") + message, error);
    QList<TSchemaStep> pending;
    // A step is pending when its version is not recorded, so a never-recorded step numbered below
    // the installed maximum still runs.
    for (const TSchemaStep& step : steps)
        if (!applied.contains(step.Version))
            pending.append(step);
    // stable_sort keeps the caller's order for steps that share a version, since lists given by
    // the caller are not checked for duplicates.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const TSchemaStep& a, const TSchemaStep& b) { return a.Version < b.Version; });
    for (int i = 0; i < pending.size(); ++i) {
        const TSchemaStep& step = pending.at(i);
        // Progress is the share of steps started: four pending steps report 0, 25, 50 and 75
        // before each one, then 100 once all are done.
        if (progress)
            progress(step.Name, i * 100 / static_cast<int>(pending.size()));
        // Each step has its own transaction, so outside Install the steps before a failing one
        // stay applied and recorded, and a rerun resumes at the failed step.
        if (!applyStep(db, step, &message))
            return fail(op, message, error);
    }
    if (progress)
        progress(QStringLiteral("数据库结构"), 100);
    return true;
}

bool TSchemaInstaller::FillCalendar(const QSqlDatabase& db, int fromYear, int toYear, QString* error,
                                    const std::function<void(int percent)>& progress)
{
    const QString op = QStringLiteral("FillCalendar");
    auto report = [&](int percent) {
        if (progress)
            progress(percent);
    };
    if (!db.isOpen())
        return fail(op, QStringLiteral("数据库没有打开。"), error);
    const std::unique_ptr<TDBClass> dialect = TDBClass::ForConnection(db);
    // The requested years are clamped to the days the lunar calendar covers; a fromYear of 1800
    // starts at the calendar's first day instead.
    const QDate first = std::max(QDate(fromYear, 1, 1), TLunarCalendar::FirstDay());
    const QDate last = std::min(QDate(toYear, 12, 31), TLunarCalendar::LastDay());
    // An empty or invalid range reports 100 and succeeds without writing rows.
    if (!first.isValid() || !last.isValid() || first > last) {
        report(100);
        return true;
    }
    // Dates are bound in the dialect's own form, so comparisons on endate match what was stored.
    auto dateValue = [&dialect](const QDate& d) { return dialect->DateValue(d); };

    // A range that is complete already is left alone.
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select count(*) from cndate where endate >= ? and endate <= ?"));
        q.addBindValue(dateValue(first));
        q.addBindValue(dateValue(last));
        if (!q.exec() || !q.next())
            return fail(op, DatabaseBusy::Text(q.lastError()), error);
        // The range is skipped only when its row count equals its inclusive day count. Any gap
        // refills the whole range, and the skipping insert keeps rows that are already there.
        if (q.value(0).toLongLong() == first.daysTo(last) + 1) {
            report(100);
            return true;
        }
    }

    // Several rows per statement: few round trips, and far below the engines' limits
    // on bound values (SQLite 32766, PostgreSQL 65535).
    constexpr int RowsPerStatement = 300;
    // Builds one multi-row insert with one (?, ?, ?) tuple per row, using the dialect's insert
    // form that skips rows already known by endate.
    auto statementFor = [&dialect](int rows) {
        QStringList tuples;
        tuples.reserve(rows);
        for (int i = 0; i < rows; ++i)
            tuples.append(QStringLiteral("(?, ?, ?)"));
        return dialect->InsertSkippingKnownSql(QStringLiteral("cndate"), QStringLiteral("endate, cndate, cnyear"),
                                               tuples.join(QLatin1Char(',')), QStringLiteral("endate"));
    };

    TTransactionGuard guard(db);
    if (!guard.Begun())
        return fail(op, QStringLiteral("无法开始事务：") + guard.LastError(), error);
    // total is the inclusive day count and serves as the denominator for progress.
    const qint64 total = first.daysTo(last) + 1;
    QSqlQuery full(db);
    // The full-size statement is prepared once and reused for every 300-day chunk; if it cannot be
    // prepared, the fill ends before any row is written.
    if (!full.prepare(statementFor(RowsPerStatement))) {
        const QString text = DatabaseBusy::Text(full.lastError());
        // The prepared queries are released before the transaction is ended, so no statement of
        // this connection is still open at rollback or commit.
        full.clear();
        guard.Rollback();
        return fail(op, text, error);
    }
    qint64 done = 0;
    QDate day = first;
    while (day <= last) {
        // Only the final chunk can be shorter: 1000 days give three full statements of 300 rows
        // and one partial statement of 100, prepared separately.
        const int rows = static_cast<int>(std::min<qint64>(RowsPerStatement, day.daysTo(last) + 1));
        QSqlQuery partial(db);
        QSqlQuery* q = &full;
        if (rows < RowsPerStatement) {
            partial.prepare(statementFor(rows));
            q = &partial;
        }
        // Binding order must match the tuple: date, lunar text, lunar year, three values per day;
        // day advances with each row.
        for (int i = 0; i < rows; ++i, day = day.addDays(1)) {
            q->addBindValue(dateValue(day));
            q->addBindValue(TLunarCalendar::LunarOfDate(day));
            q->addBindValue(TLunarCalendar::LunarYearOfDate(day));
        }
        if (!q->exec()) {
            const QString text = DatabaseBusy::Text(q->lastError());
            full.clear();
            partial.clear();
            guard.Rollback();
            return fail(op, text, error);
        }
        done += rows;
        // Progress stays below 100 while rows are written (600 of 1000 days reports 59); 100 comes
        // only after the commit.
        report(static_cast<int>(done * 99 / total));
    }
    full.clear();
    if (!guard.Commit())
        return fail(op, QStringLiteral("无法提交事务：") + guard.LastError(), error);
    report(100);
    return true;
}

bool TSchemaInstaller::EnsureAdministrator(const QSqlDatabase& db, const QString& password, QString* error)
{
    const QString op = QStringLiteral("EnsureAdministrator");
    if (!db.isOpen())
        return fail(op, QStringLiteral("数据库没有打开。"), error);
    const QString groupName = QStringLiteral("管理员");
    const QString adminCode = QStringLiteral("manager");

    TTransactionGuard guard(db);
    if (!guard.Begun())
        return fail(op, QStringLiteral("无法开始事务：") + guard.LastError(), error);
    QString message;
    // run prepares the statement, binds the values in order and executes it; on failure it leaves
    // the driver error plus the SQL in message. With firstValue it copies the first column of the
    // first row, or a null QVariant when there is no row.
    auto run = [&](const QString& sql, const QVariantList& values, QVariant* firstValue = nullptr) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec()) {
            message = DatabaseBusy::Text(q.lastError()) + QStringLiteral("\n") + sql;
            return false;
        }
        if (firstValue)
            *firstValue = q.next() ? q.value(0) : QVariant();
        return true;
    };
    // rollback ends the whole administrator set-up and reports message; it returns false through
    // fail.
    auto rollback = [&] {
        guard.Rollback();
        return fail(op, message, error);
    };

    // The group: "管理员" or "Administrator" in any case.
    const QString findGroup = QStringLiteral(
        "select titlegroup_code from titlegroup_info where titlegroup_name = ? or lower(titlegroup_name) = ? "
        "order by titlegroup_code");
    // When several groups match, the lowest code is taken because of the order by.
    QVariant group;
    if (!run(findGroup, {groupName, QStringLiteral("administrator")}, &group))
        return rollback();
    // A new group is inserted and then read back with the same query, because its code is assigned
    // by the database.
    if (group.isNull()) {
        if (!run(QStringLiteral("insert into titlegroup_info (titlegroup_name, titlegroup_deptcode) values (?, ?)"),
                 {groupName, QStringLiteral("0.001")})
            || !run(findGroup, {groupName, QStringLiteral("administrator")}, &group))
            return rollback();
        if (group.isNull()) {
            message = QStringLiteral("无法建立权限组“管理员”。");
            return rollback();
        }
    }
    const int groupCode = group.toInt();

    // Every right of the catalogue, and "SYS".
    if (!run(QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) "
                            "select ?, r.rights_code from rights_info r where not exists "
                            "(select 1 from titlegroup_rights t where t.titlegroup_code = ? and t.rights_code = r.rights_code)"),
             {groupCode, groupCode}))
        return rollback();
    QVariant hasSys;
    if (!run(QStringLiteral("select count(*) from titlegroup_rights where titlegroup_code = ? and rights_code = ?"),
             {groupCode, QStringLiteral("SYS")}, &hasSys))
        return rollback();
    // SYS is added separately when the group lacks it, whether or not rights_info lists it.
    if (hasSys.toInt() == 0
        && !run(QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) values (?, ?)"),
                {groupCode, QStringLiteral("SYS")}))
        return rollback();

    // The user.
    QVariant userId;
    // The code is compared in lower case, so an existing user with any capitalisation of manager
    // is reused.
    if (!run(QStringLiteral("select id from emp_info where lower(emp_code) = ?"), {adminCode}, &userId))
        return rollback();
    if (userId.isNull()) {
        // A new user gets the administrator group, a hash of the given password (also when that
        // password is empty) and fixed values for the other columns.
        if (!run(QStringLiteral("insert into emp_info (emp_code, emp_name, emp_pwd, emp_deptcode, emp_titlegroupcode, "
                                "leadcus_code, pid1, pid2, pid3, pid4) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {adminCode, QStringLiteral("系统管理员"), PasswordHash::Make(password), QStringLiteral("0.001"),
                  groupCode, QStringLiteral("001"), QStringLiteral("000"), QStringLiteral("999"),
                  QStringLiteral("000"), QStringLiteral("999")}))
            return rollback();
    } else {
        // An existing user is put back into the administrator group on every run; its password is
        // replaced only when one is given.
        if (!run(QStringLiteral("update emp_info set emp_titlegroupcode = ? where id = ?"), {groupCode, userId}))
            return rollback();
        if (!password.isEmpty()
            && !run(QStringLiteral("update emp_info set emp_pwd = ? where id = ?"),
                    {PasswordHash::Make(password), userId}))
            return rollback();
    }
    if (!guard.Commit()) {
        // A failed commit still goes through rollback, so the guard is ended explicitly and the
        // commit error is logged.
        message = guard.LastError();
        return rollback();
    }
    return true;
}
