#include "SchemaInstaller.h"

#include "Log.h"
#include "PasswordHash.h"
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

bool isFileMode(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QSQLITE");
}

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
    QString text = statement.simplified();
    if (text.size() > 300)
        text = text.left(300) + QStringLiteral("…");
    return text;
}

// Names of the tables and views of the database, lower case; false when they cannot be read.
bool tableNames(const QSqlDatabase& db, QStringList* names)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString sql = isFileMode(db)
        ? QStringLiteral("select name from sqlite_master where type in ('table', 'view') and name not like 'sqlite%'")
        : QStringLiteral("select table_name from information_schema.tables where table_schema = current_schema()");
    if (!q.exec(sql))
        return false;
    while (q.next())
        names->append(q.value(0).toString().toLower());
    return true;
}

bool hasVersionTable(const QSqlDatabase& db)
{
    QStringList names;
    return tableNames(db, &names) && names.contains(QStringLiteral("schema_version"));
}

QString versionTableSql(bool fileMode)
{
    return fileMode ? QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version integer PRIMARY KEY, "
                                     "name varchar(100), applied_at datetime DEFAULT (datetime('now', 'localtime')))")
                    : QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version integer PRIMARY KEY, "
                                     "name varchar(100), applied_at timestamp(0) DEFAULT localtimestamp(0))");
}

// PostgreSQL: after rows with explicit identity values, every identity column continues
// after the largest value its table holds.
bool resetIdentitySequences(const QSqlDatabase& db, QString* message)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select table_name, column_name from information_schema.columns "
                               "where table_schema = current_schema() and is_identity = 'YES'"))) {
        *message = q.lastError().text();
        return false;
    }
    QList<QPair<QString, QString>> columns;
    while (q.next())
        columns.append({q.value(0).toString(), q.value(1).toString()});
    for (const auto& [table, column] : columns) {
        // Catalogue names used as identifiers; the same names as values are bound.
        const QString tableId = QLatin1Char('"') + QString(table).replace(QLatin1Char('"'), QStringLiteral("\"\""))
                                + QLatin1Char('"');
        const QString columnId = QLatin1Char('"') + QString(column).replace(QLatin1Char('"'), QStringLiteral("\"\""))
                                 + QLatin1Char('"');
        QSqlQuery s(db);
        s.prepare(QStringLiteral("select setval(pg_get_serial_sequence(?, ?), coalesce((select max(%1) from %2), 0) + 1, "
                                 "false)")
                      .arg(columnId, tableId));
        s.addBindValue(tableId);
        s.addBindValue(column);
        if (!s.exec()) {
            *message = table + QLatin1Char('.') + column + QStringLiteral(": ") + s.lastError().text();
            return false;
        }
    }
    return true;
}

// Runs one step in its own transaction and records it; false with `message` set
// (the transaction is then rolled back).
bool applyStep(QSqlDatabase db, const TSchemaStep& step, QString* message)
{
    const bool fileMode = isFileMode(db);
    if (!db.transaction()) {
        *message = QStringLiteral("%1：无法开始事务：%2").arg(step.Name, db.lastError().text());
        return false;
    }
    auto rollback = [&](const QString& text) {
        *message = text;
        db.rollback();
        return false;
    };
    {
        QSqlQuery q(db);
        if (!q.exec(versionTableSql(fileMode)))
            return rollback(QStringLiteral("%1：无法建立 schema_version：%2").arg(step.Name, q.lastError().text()));
    }
    const QStringList statements = TSchemaInstaller::SplitStatements(step.Sql);
    for (int i = 0; i < statements.size(); ++i) {
        QString text;
        {
            QSqlQuery q(db);
            if (q.exec(statements.at(i)))
                continue;
            text = q.lastError().text();
        }
        return rollback(QStringLiteral("%1.sql 第 %2 条语句执行失败：%3\n%4")
                            .arg(step.Name)
                            .arg(i + 1)
                            .arg(text, excerpt(statements.at(i))));
    }
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into schema_version (version, name) values (?, ?)"));
        q.addBindValue(step.Version);
        q.addBindValue(step.Name);
        if (!q.exec())
            return rollback(QStringLiteral("%1：无法记录版本：%2").arg(step.Name, q.lastError().text()));
    }
    if (!fileMode) {
        QString text;
        if (!resetIdentitySequences(db, &text))
            return rollback(QStringLiteral("%1：无法调整自增序列：%2").arg(step.Name, text));
    }
    if (!db.commit())
        return rollback(QStringLiteral("%1：无法提交事务：%2").arg(step.Name, db.lastError().text()));
    return true;
}

// The versions recorded in schema_version.
bool appliedVersions(const QSqlDatabase& db, QSet<int>* versions, QString* message)
{
    if (!hasVersionTable(db))
        return true;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select version from schema_version"))) {
        *message = q.lastError().text();
        return false;
    }
    while (q.next())
        versions->insert(q.value(0).toInt());
    return true;
}

// Leading digits of a step file name ("105_products.sql" → 105), -1 when there are none.
int versionOfFile(const QString& fileName)
{
    static const QRegularExpression re(QStringLiteral("^(\\d+)"));
    const auto m = re.match(fileName);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

const QStringList& stepFolders(bool fileMode)
{
    static const QStringList sqlite{QStringLiteral(":/db/sqlite"), QStringLiteral(":/db/seed")};
    static const QStringList postgres{QStringLiteral(":/db/postgres"), QStringLiteral(":/db/seed")};
    return fileMode ? sqlite : postgres;
}

}  // namespace

QStringList TSchemaInstaller::SplitStatements(const QString& sql)
{
    QStringList statements;
    QStringList current;
    auto flush = [&] {
        bool meaningful = false;
        for (const QString& line : std::as_const(current)) {
            const QString t = line.trimmed();
            if (!t.isEmpty() && !t.startsWith(QLatin1String("--"))) {
                meaningful = true;
                break;
            }
        }
        if (meaningful)
            statements.append(current.join(QLatin1Char('\n')).trimmed());
        current.clear();
    };
    const QStringList lines = sql.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0)
            flush();
        else
            current.append(line);
    }
    flush();
    return statements;
}

bool TSchemaInstaller::ResourceSteps(bool fileMode, QList<TSchemaStep>* steps, QString* error)
{
    steps->clear();
    QHash<int, QString> seen;
    for (const QString& folder : stepFolders(fileMode)) {
        const QDir dir(folder);
        const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            const int version = versionOfFile(file);
            if (version <= 0) {
                WriteLog(LogPrefix + QStringLiteral("ResourceSteps: ") + folder + QLatin1Char('/') + file
                         + QStringLiteral(" 的文件名没有版本号，已跳过。"));
                continue;
            }
            const QString path = folder + QLatin1Char('/') + file;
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
    std::sort(steps->begin(), steps->end(),
              [](const TSchemaStep& a, const TSchemaStep& b) { return a.Version < b.Version; });
    return true;
}

int TSchemaInstaller::LatestVersion()
{
    int latest = 0;
    for (const bool fileMode : {true, false}) {
        QList<TSchemaStep> steps;
        QString error;
        if (ResourceSteps(fileMode, &steps, &error) && !steps.isEmpty())
            latest = std::max(latest, steps.last().Version);
    }
    return latest;
}

int TSchemaInstaller::InstalledVersion(const QSqlDatabase& db)
{
    if (!db.isOpen())
        return -1;
    QStringList names;
    if (!tableNames(db, &names))
        return -1;
    if (names.isEmpty())
        return 0;
    if (!names.contains(QStringLiteral("schema_version")))
        return -1;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select max(version) from schema_version")))
        return -1;
    return q.next() ? q.value(0).toInt() : 0;
}

bool TSchemaInstaller::Install(const QSqlDatabase& db, TDBClass* dialect, const TInstallOptions& options,
                               QString* error)
{
    QList<TSchemaStep> steps;
    if (!ResourceSteps(isFileMode(db), &steps, error))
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
    const int stepsEnd = options.WithCalendar ? 70 : 90;
    if (!ApplySteps(db, steps, error, [&](const QString& step, int percent) { progress(step, percent * stepsEnd / 100); }))
        return false;

    if (options.WithCalendar) {
        const QString name = QStringLiteral("农历表");
        const bool ok = FillCalendar(db, TLunarCalendar::FirstDay().year(), TLunarCalendar::LastDay().year(), error,
                                     [&](int percent) { progress(name, stepsEnd + percent * (95 - stepsEnd) / 100); });
        if (!ok)
            return false;
    }

    progress(QStringLiteral("管理员"), 96);
    if (!EnsureAdministrator(db, options.AdminPassword, error))
        return false;
    progress(QStringLiteral("完成"), 100);
    return true;
}

bool TSchemaInstaller::ApplySteps(const QSqlDatabase& db, const QList<TSchemaStep>& steps, QString* error,
                                  const std::function<void(const QString& step, int percent)>& progress)
{
    const QString op = QStringLiteral("ApplySteps");
    if (!db.isOpen())
        return fail(op, QStringLiteral("数据库没有打开。"), error);
    if (InstalledVersion(db) < 0)
        return fail(op,
                    QStringLiteral("数据库中已有数据表但没有 schema_version，不是本系统的数据库（或无法读取）；"
                                   "没有做任何修改。"),
                    error);
    QSet<int> applied;
    QString message;
    if (!appliedVersions(db, &applied, &message))
        return fail(op, QStringLiteral("无法读取 schema_version：") + message, error);
    QList<TSchemaStep> pending;
    for (const TSchemaStep& step : steps)
        if (!applied.contains(step.Version))
            pending.append(step);
    std::stable_sort(pending.begin(), pending.end(),
                     [](const TSchemaStep& a, const TSchemaStep& b) { return a.Version < b.Version; });
    for (int i = 0; i < pending.size(); ++i) {
        const TSchemaStep& step = pending.at(i);
        if (progress)
            progress(step.Name, i * 100 / static_cast<int>(pending.size()));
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
    const bool fileMode = isFileMode(db);
    const QDate first = std::max(QDate(fromYear, 1, 1), TLunarCalendar::FirstDay());
    const QDate last = std::min(QDate(toYear, 12, 31), TLunarCalendar::LastDay());
    if (!first.isValid() || !last.isValid() || first > last) {
        report(100);
        return true;
    }
    auto dateValue = [fileMode](const QDate& d) -> QVariant {
        return fileMode ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant(d);
    };

    // A range that is complete already is left alone.
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select count(*) from cndate where endate >= ? and endate <= ?"));
        q.addBindValue(dateValue(first));
        q.addBindValue(dateValue(last));
        if (!q.exec() || !q.next())
            return fail(op, q.lastError().text(), error);
        if (q.value(0).toLongLong() == first.daysTo(last) + 1) {
            report(100);
            return true;
        }
    }

    // Several rows per statement: few round trips, and far below the engines' limits
    // on bound values (SQLite 32766, PostgreSQL 65535).
    constexpr int RowsPerStatement = 300;
    auto statementFor = [fileMode](int rows) {
        QStringList tuples;
        tuples.reserve(rows);
        for (int i = 0; i < rows; ++i)
            tuples.append(QStringLiteral("(?, ?, ?)"));
        return (fileMode ? QStringLiteral("insert or ignore into cndate (endate, cndate, cnyear) values ")
                         : QStringLiteral("insert into cndate (endate, cndate, cnyear) values "))
               + tuples.join(QLatin1Char(','))
               + (fileMode ? QString() : QStringLiteral(" on conflict (endate) do nothing"));
    };

    QSqlDatabase conn = db;
    if (!conn.transaction())
        return fail(op, QStringLiteral("无法开始事务：") + conn.lastError().text(), error);
    const qint64 total = first.daysTo(last) + 1;
    QSqlQuery full(conn);
    if (!full.prepare(statementFor(RowsPerStatement))) {
        const QString text = full.lastError().text();
        full.clear();
        conn.rollback();
        return fail(op, text, error);
    }
    qint64 done = 0;
    QDate day = first;
    while (day <= last) {
        const int rows = static_cast<int>(std::min<qint64>(RowsPerStatement, day.daysTo(last) + 1));
        QSqlQuery partial(conn);
        QSqlQuery* q = &full;
        if (rows < RowsPerStatement) {
            partial.prepare(statementFor(rows));
            q = &partial;
        }
        for (int i = 0; i < rows; ++i, day = day.addDays(1)) {
            q->addBindValue(dateValue(day));
            q->addBindValue(TLunarCalendar::LunarOfDate(day));
            q->addBindValue(TLunarCalendar::LunarYearOfDate(day));
        }
        if (!q->exec()) {
            const QString text = q->lastError().text();
            full.clear();
            partial.clear();
            conn.rollback();
            return fail(op, text, error);
        }
        done += rows;
        report(static_cast<int>(done * 99 / total));
    }
    full.clear();
    if (!conn.commit()) {
        const QString text = conn.lastError().text();
        conn.rollback();
        return fail(op, QStringLiteral("无法提交事务：") + text, error);
    }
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

    QSqlDatabase conn = db;
    if (!conn.transaction())
        return fail(op, QStringLiteral("无法开始事务：") + conn.lastError().text(), error);
    QString message;
    auto run = [&](const QString& sql, const QVariantList& values, QVariant* firstValue = nullptr) {
        QSqlQuery q(conn);
        q.setForwardOnly(true);
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec()) {
            message = q.lastError().text() + QStringLiteral("\n") + sql;
            return false;
        }
        if (firstValue)
            *firstValue = q.next() ? q.value(0) : QVariant();
        return true;
    };
    auto rollback = [&] {
        conn.rollback();
        return fail(op, message, error);
    };

    // The group: "管理员" or "Administrator" in any case.
    const QString findGroup = QStringLiteral(
        "select titlegroup_code from titlegroup_info where titlegroup_name = ? or lower(titlegroup_name) = ? "
        "order by titlegroup_code");
    QVariant group;
    if (!run(findGroup, {groupName, QStringLiteral("administrator")}, &group))
        return rollback();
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
    if (hasSys.toInt() == 0
        && !run(QStringLiteral("insert into titlegroup_rights (titlegroup_code, rights_code) values (?, ?)"),
                {groupCode, QStringLiteral("SYS")}))
        return rollback();

    // The user.
    QVariant userId;
    if (!run(QStringLiteral("select id from emp_info where lower(emp_code) = ?"), {adminCode}, &userId))
        return rollback();
    if (userId.isNull()) {
        if (!run(QStringLiteral("insert into emp_info (emp_code, emp_name, emp_pwd, emp_deptcode, emp_titlegroupcode, "
                                "leadcus_code, pid1, pid2, pid3, pid4) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {adminCode, QStringLiteral("系统管理员"), PasswordHash::Make(password), QStringLiteral("0.001"),
                  groupCode, QStringLiteral("001"), QStringLiteral("000"), QStringLiteral("999"),
                  QStringLiteral("000"), QStringLiteral("999")}))
            return rollback();
    } else {
        if (!run(QStringLiteral("update emp_info set emp_titlegroupcode = ? where id = ?"), {groupCode, userId}))
            return rollback();
        if (!password.isEmpty()
            && !run(QStringLiteral("update emp_info set emp_pwd = ? where id = ?"),
                    {PasswordHash::Make(password), userId}))
            return rollback();
    }
    if (!conn.commit()) {
        message = conn.lastError().text();
        return rollback();
    }
    return true;
}
