#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

// SQL for the messaging tests: a statement whose failure is only reported, and the
// rows of a query as "cell|cell|…" texts.
namespace SmsTestSql {

inline void Exec(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

inline QStringList Rows(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    QStringList out;
    if (!q.exec(sql))
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        out << cells.join('|');
    }
    return out;
}

}  // namespace SmsTestSql
