/*
 * Loads demo rows into PostgreSQL. Begin turns off synchronous commit and, for a superuser,
 * switches to the replica role; End undoes both. Prepare turns each table of a batch into COPY
 * text on the generator's thread. Write streams that text through the libpq connection taken from
 * the Qt driver. Without the replica role, BeforeLoad drops the detail tables' foreign keys to cm
 * and AfterLoad adds them back after an ANALYZE, which Analyze then skips.
 */
#include "DemoLoadPg.h"

#include "core/DatabaseBusy.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <algorithm>

bool TDemoLoadPg::Begin(QString*)
{
    // Reset so each load's Analyze covers the detail tables unless AfterLoad analysed them.
    FAnalyzed = false;
    // No wait for the disk at each commit.
    exec(QStringLiteral("SET synchronous_commit TO off"));
    // Only a superuser may skip the per-row foreign-key triggers; others keep them.
    QVariant superuser;
    // If this read fails, `superuser` stays invalid, its text is not "on" and the replica role is
    // not set.
    exec(QStringLiteral("select current_setting('is_superuser')"), &superuser);
    // True only when the user is a superuser and the SET succeeded. Begin reports success either
    // way.
    FReplicaRole = superuser.toString() == QLatin1String("on")
                   && exec(QStringLiteral("SET session_replication_role TO replica"));
    return true;
}

void TDemoLoadPg::Prepare(TDemoBatch& batch) const
{
    for (TDemoRows* rows : batch.Tables())
        rows->CopyData = CopyText(*rows);
}

QString TDemoLoadPg::ServerError(PGconn* connection, PGresult* result)
{
    // The result's message is preferred; a null result or an empty message falls back to the
    // connection's message.
    const QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection)).trimmed();
    // The SQLSTATE, when there is one, goes into the QSqlError handed to DatabaseBusy::Text.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return DatabaseBusy::Text(
        QSqlError(QString(), text.isEmpty() ? QString::fromUtf8(PQerrorMessage(connection)).trimmed() : text,
                  QSqlError::StatementError, state ? QString::fromLatin1(state) : QString()));
}

QByteArray TDemoLoadPg::CopyText(const TDemoRows& rows)
{
    QByteArray out;
    const QVariantList& values = rows.Values;
    const int cols = int(rows.Columns.size());
    // No columns means empty text, which Write treats as nothing to send.
    if (cols == 0)
        return out;
    // The reserve assumes about 12 bytes per value.
    out.reserve(values.size() * 12);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        if (v.isNull()) {
            out += "\\N";
        } else if (v.typeId() == QMetaType::QString) {
            const QByteArray text = static_cast<const QString*>(v.constData())->toUtf8();
            AppendCopyText(out, text.constData(), text.size());
        } else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray& text = *static_cast<const QByteArray*>(v.constData());
            AppendCopyText(out, text.constData(), text.size());
        } else if (v.typeId() == QMetaType::Double) {
            // Doubles are written with 15 significant digits.
            out += QByteArray::number(v.toDouble(), 'g', 15);
        } else {
            out += QByteArray::number(v.toLongLong());
        }
        // Every cols-th value ends its line. With 2 columns, values a, b, c, d give
        // "a\tb\nc\td\n".
        out += (i + 1) % cols ? '\t' : '\n';
    }
    return out;
}

bool TDemoLoadPg::Write(const TDemoRows& rows, QString* error)
{
    // Nothing to copy counts as success.
    if (rows.CopyData.isEmpty())
        return true;
    const QVariant handle = FDb.driver() ? FDb.driver()->handle() : QVariant();
    PGconn* connection = nullptr;
    // The driver's handle is accepted under either type name.
    if (handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0))
        connection = *static_cast<PGconn* const*>(handle.constData());
    if (!connection) {
        *error = rows.Table + QStringLiteral(": 没有 PostgreSQL 连接。");
        return false;
    }
    const QByteArray head = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(rows.Table, rows.Columns.join(QLatin1Char(','))).toUtf8();
    PGresult* result = PQexec(connection, head.constData());
    // Any status other than COPY_IN means the server did not start the COPY.
    if (PQresultStatus(result) != PGRES_COPY_IN) {
        *error = rows.Table + QStringLiteral(": ") + ServerError(connection, result);
        PQclear(result);
        return false;
    }
    PQclear(result);
    // The data goes in pieces of a megabyte; the server reads while libpq sends.
    const qsizetype piece = 1 << 20;
    bool sent = true;
    // Stops at the first failed send. For example, 2.5 MiB goes in pieces of 1 MiB, 1 MiB and 0.5
    // MiB.
    for (qsizetype at = 0; at < rows.CopyData.size() && sent; at += piece)
        sent = PQputCopyData(connection, rows.CopyData.constData() + at,
                             int(std::min(piece, rows.CopyData.size() - at))) == 1;
    // After a failed send, the COPY is ended with an error message so the server aborts it instead
    // of keeping partial data.
    const bool ended = PQputCopyEnd(connection, sent ? nullptr : "send failed") == 1;
    bool ok = sent && ended;
    QString failure = ok ? QString() : QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    // Results are read until none is left so the connection can take the next command. Only the
    // first failure is kept.
    while ((result = PQgetResult(connection))) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && failure.isEmpty()) {
            ok = false;
            failure = ServerError(connection, result);
        }
        PQclear(result);
    }
    if (!ok) {
        *error = rows.Table + QStringLiteral(": ") + failure;
        return false;
    }
    return true;
}

bool TDemoLoadPg::BeforeLoad(QString* error)
{
    FForeignKeys.clear();
    // With the replica role nothing is dropped. FForeignKeys stays empty, so AfterLoad adds
    // nothing back and skips its ANALYZE.
    if (FReplicaRole)
        return true;  // no trigger runs for the rows anyway
    QSqlQuery q(FDb);
    // quote_ident and pg_get_constraintdef let each key be re-created as it was.
    if (!q.exec(QStringLiteral(
            "select c.conrelid::regclass::text, quote_ident(c.conname), pg_get_constraintdef(c.oid) "
            "from pg_constraint c where c.contype = 'f' and c.confrelid = 'cm'::regclass "
            "and c.conrelid in ('t_familymember'::regclass, 'gm'::regclass, 'follow'::regclass) order by 1, 2"))) {
        *error = DatabaseBusy::Text(q.lastError());
        return false;
    }
    QStringList drops;
    QStringList adds;
    while (q.next()) {
        const QString table = q.value(0).toString();
        const QString name = q.value(1).toString();
        drops << QStringLiteral("alter table %1 drop constraint %2").arg(table, name);
        adds << QStringLiteral("alter table %1 add constraint %2 %3").arg(table, name, q.value(2).toString());
    }
    // The drops run only after the select has been read. FForeignKeys is set only when every drop
    // succeeded.
    for (const QString& sql : std::as_const(drops)) {
        if (!q.exec(sql)) {
            *error = DatabaseBusy::Text(q.lastError());
            return false;
        }
    }
    FForeignKeys = adds;
    return true;
}

bool TDemoLoadPg::AfterLoad(QString* error)
{
    QSqlQuery q(FDb);
    // The check of a key added back is one join, which the planner only plans well
    // with statistics of the new rows (at 1,000,000 customers 25 s without, 5 s with).
    if (!FForeignKeys.isEmpty())
        FAnalyzed = exec(QStringLiteral("ANALYZE cm, t_familymember, gm, follow"));
    for (const QString& sql : std::as_const(FForeignKeys)) {
        if (!q.exec(sql)) {
            *error = DatabaseBusy::Text(q.lastError());
            return false;
        }
    }
    // Cleared so a second AfterLoad adds nothing again.
    FForeignKeys.clear();
    return true;
}

QString TDemoLoadPg::SecondaryIndexesSql() const
{
    return QStringLiteral("select indexname, indexdef from pg_indexes where schemaname=current_schema() "
                          "and tablename in ('cm','t_familymember','gm','follow') "
                          "and indexdef not like 'CREATE UNIQUE%' order by indexname");
}

void TDemoLoadPg::End()
{
    exec(QStringLiteral("SET synchronous_commit TO DEFAULT"));
    if (FReplicaRole)
        exec(QStringLiteral("SET session_replication_role TO DEFAULT"));
    // Cleared so End does not reset the role twice.
    FReplicaRole = false;
}

void TDemoLoadPg::Analyze()
{
    // The tables analysed inside the load have their statistics committed with it.
    exec(QStringLiteral("ANALYZE dept_info, emp_info, itemset"));
    // Skips the detail tables when AfterLoad already analysed them inside the load.
    if (!FAnalyzed)
        exec(QStringLiteral("ANALYZE cm, t_familymember, gm, follow"));
    FAnalyzed = false;
}
