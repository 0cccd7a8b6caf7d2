#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

// The rows of one table in a batch of demo data: values row after row in the order
// of Columns, and (PostgreSQL) the COPY data made of them before the write.
struct TDemoRows {
    QString Table;
    QStringList Columns;
    QVariantList Values;
    QByteArray CopyData;

    qint64 RowCount() const { return Columns.isEmpty() ? 0 : Values.size() / Columns.size(); }
};

// One batch of customers with their detail rows, written in one transaction.
struct TDemoBatch {
    qint64 First = 0;
    qint64 Count = 0;
    TDemoRows Cm, Family, Sales, Follow;
    QString Error;  // a generation failure

    // The tables in the order they are written (customers before their details).
    QList<TDemoRows*> Tables() { return {&Cm, &Family, &Sales, &Follow}; }
};
