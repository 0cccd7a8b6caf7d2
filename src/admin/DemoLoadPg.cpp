#include "DemoLoadPg.h"

#include "core/DatabaseBusy.h"
#include "core/SqlText.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

bool TDemoLoadPg::Begin(QString*)
{
    // No wait for the disk at each commit.
    exec(QStringLiteral("SET synchronous_commit TO off"));
    // Only a superuser may skip the per-row foreign-key triggers; others keep them.
    QVariant superuser;
    exec(QStringLiteral("select current_setting('is_superuser')"), &superuser);
    FReplicaRole = superuser.toString() == QLatin1String("on")
                   && exec(QStringLiteral("SET session_replication_role TO replica"));
    return true;
}

void TDemoLoadPg::Prepare(TDemoBatch& batch) const
{
    for (TDemoRows* rows : batch.Tables())
        rows->Statements = InsertStatements(*rows);
}

QStringList TDemoLoadPg::InsertStatements(const TDemoRows& rows)
{
    QStringList out;
    const QStringList& columns = rows.Columns;
    const QVariantList& values = rows.Values;
    const int cols = int(columns.size());
    const int count = int(values.size()) / cols;
    const int per = std::max(1, 9000 / cols);  // about 250 customers or 700 sales lines a statement
    const QString head = QStringLiteral("insert into ") + rows.Table + QStringLiteral(" (")
                         + columns.join(QLatin1Char(',')) + QStringLiteral(") values ");
    for (int pos = 0; pos < count; pos += per) {
        const int n = std::min(per, count - pos);
        QString sql = head;
        sql.reserve(head.size() + n * cols * 12);
        for (int r = 0; r < n; ++r) {
            sql += r ? QStringLiteral(",(") : QStringLiteral("(");
            for (int k = 0; k < cols; ++k) {
                if (k)
                    sql += QLatin1Char(',');
                const QVariant& v = values[(pos + r) * cols + k];
                if (v.isNull())
                    sql += QLatin1String("NULL");
                else if (v.typeId() == QMetaType::QString)
                    sql += SqlText::Quoted(*static_cast<const QString*>(v.constData()));
                else if (v.typeId() == QMetaType::Double)
                    sql += QString::number(v.toDouble(), 'g', 15);
                else
                    sql += QString::number(v.toLongLong());
            }
            sql += QLatin1Char(')');
        }
        out << sql;
    }
    return out;
}

bool TDemoLoadPg::Write(const TDemoRows& rows, QString* error)
{
    QSqlQuery q(FDb);
    for (const QString& sql : rows.Statements) {
        if (!q.exec(sql)) {
            *error = rows.Table + QStringLiteral(": ") + DatabaseBusy::Text(q.lastError());
            return false;
        }
    }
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
    FReplicaRole = false;
}

void TDemoLoadPg::Analyze()
{
    for (const char* table : {"dept_info", "emp_info", "itemset", "cm", "t_familymember", "gm", "follow"})
        exec(QStringLiteral("ANALYZE ") + QLatin1String(table));
}
