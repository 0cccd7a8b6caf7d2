#pragma once
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TDBClass;
class TQData;

// The fields of the report's tables as the data dictionary names them. A field is shown
// by its dictionary display name (the part after a "." when there is one) and stored by
// its field name.
class TReportDictionary {
public:
    explicit TReportDictionary(TQData* data);

    // The display names of the caption's table, in dictionary order; empty for a table
    // the database does not have.
    QStringList DisplayNames(const QString& tableCaption);
    // "" when unknown.
    QString FieldOf(const QString& tableCaption, const QString& displayName);
    QString DisplayOf(const QString& tableCaption, const QString& fieldName);
    // "基本信息.姓名" → "基本信息.cm_name" and back; a text whose field the dictionary does
    // not know stays as it is.
    QString StoredField(const QString& shown);
    QString ShownField(const QString& stored);
    // Whether the stored form names a field of the dictionary.
    bool Knows(const QString& stored);

private:
    const QList<QPair<QString, QString>>& names(const QString& tableCaption);  // (shown, field)
    TQData* FData;
    QHash<QString, QList<QPair<QString, QString>>> FCache;
};

// The rows of one customer that a report prints: per table (lower case) its rows, each
// field (lower case) with its printed text.
struct TReportRows {
    using TRow = QHash<QString, QString>;
    QHash<QString, QList<TRow>> Tables;

    int RowCount(const QString& table) const { return Tables.value(table.toLower()).size(); }
    // "" for a row or field that is not there.
    QString Text(const QString& table, int row, const QString& field) const;
};

namespace ReportData {

// The query of one table for a customer: the customer row of cm, the records of a detail
// table; the key values are quoted, the table's name too when a dialect is given.
QString SelectSql(const QString& table, const QString& customerId, const QString& region,
                  const TDBClass* dialect = nullptr);
// Reads the rows of `tables` (lower-case table names of the report's captions) for the
// customer. False with *error (and a log line) when a query fails; a table the database
// does not have gives no rows.
bool Fetch(TQData* data, const QStringList& tables, const QString& customerId, const QString& region,
           TReportRows* rows, QString* error = nullptr);

}  // namespace ReportData
