#pragma once
#include "core/DataSet.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class TTableInfo;

// One envelope: what is printed for one customer.
struct TEnvelopeRecord {
    QString Code;      // post code
    QString Address;
    QString WorkUnit;
    QString Name;      // addressee, followed by " 收"
    QString Sex;       // the customer's cm_sex
};

// The fields an envelope takes its texts from; an empty name leaves that text empty.
struct TEnvelopeFields {
    QString Code;
    QString Address;
    QString WorkUnit;
    QString Name;
};

namespace Envelope {

// The display names of the dictionary rows of a table, sorted.
QStringList DisplayNames(const TTableInfo& info);
// The field of a display name; empty when no dictionary row has it.
QString FieldOfDisplayName(const TTableInfo& info, const QString& displayName);
// The display names preset in the envelope dialog: those of cm_post, cm_address,
// cm_work_unit and cm_name.
TEnvelopeFields DefaultDisplayNames(const TTableInfo& info);

// One record per bookmark, in bookmark order, with the values of the chosen fields
// (a field the list does not have prints empty) and " 收" after the addressee. The
// list's current row is kept.
QList<TEnvelopeRecord> Records(TDataSet& list, const QList<TDataSet::TBookmark>& bookmarks,
                               const TEnvelopeFields& fields);
// One record per row of a result table; the columns are found by their header title
// (an unknown title prints empty). Only code, address and name are filled.
QList<TEnvelopeRecord> ResultRecords(const QAbstractItemModel& model, const QString& nameColumn,
                                     const QString& addressColumn, const QString& postColumn);

}  // namespace Envelope
