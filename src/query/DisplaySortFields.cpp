/*
 * Builds the field list of the display and sort page from the table's display settings and the
 * Dictionary table. It turns sort entries into an order text and back, matching fields by caption.
 * It also stores the ticked fields per user in user_defined. Build needs the table infos of both
 * the requested table and CM. Sort entries refer to fields only by Caption, so a caption works as
 * the key between the sort list and the field list.
 */
#include "DisplaySortFields.h"

#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"

#include <QSet>

using SqlText::Quoted;

namespace {

bool containsField(const QStringList& fields, const QString& field)
{
    return fields.contains(field, Qt::CaseInsensitive);
}

}  // namespace

QString TDisplaySortFields::DictionarySql(const QString& tableName)
{
    // The query takes the CM rows except cm_areaname, plus every row of the given table. When that
    // table is CM itself, the Or branch brings cm_areaname back, so Build also skips it by name.
    return QStringLiteral("Select TableName, FieldName, DisplayName from Dictionary Where (FieldName<> 'cm_areaname' And "
                          "TableName='CM') ")
        + QStringLiteral(" Or TableName=") + Quoted(tableName) + QStringLiteral(" Order by TableName");
}

QList<TDisplayFieldEntry> TDisplaySortFields::Build(TQData* data, const QString& tableName)
{
    QList<TDisplayFieldEntry> out;
    TTableInfos* infos = data ? data->TableInfos() : nullptr;
    if (!infos)
        return out;
    // Upper-cased so it compares directly with "CM" and with the upper-cased TableName of each
    // dictionary row.
    const QString table = tableName.toUpper();
    TTableInfo* info = infos->GetTableInfo(table);
    TTableInfo* cm = infos->GetTableInfo(QStringLiteral("CM"));
    if (!info || !cm)
        return out;

    // Keeps each field to a single entry, without regard to case, across the display fields and
    // the dictionary rows. The dictionary can list the same field for both CM and the table.
    QSet<QString> listed;  // lower-case field names already in the list
    for (qsizetype i = 0; i < info->FDisplayFields.size(); ++i) {
        TDisplayFieldEntry e;
        e.FieldName = info->FDisplayFields[i];
        // The caption list may be shorter than the field list; a missing or empty caption falls
        // back to the field name.
        e.Caption = i < info->FDisplayCaptions.size() ? info->FDisplayCaptions[i] : QString();
        if (e.Caption.isEmpty())
            e.Caption = e.FieldName;
        // A display field belongs to the table only when the table is not CM and has that column;
        // otherwise it is credited to CM. For example, cm_name shown for table XY without that
        // column gets "CM".
        e.TableName = table != QLatin1String("CM") && info->IsColumn(e.FieldName) ? table : QStringLiteral("CM");
        e.Checked = true;
        listed.insert(e.FieldName.toLower());
        out << e;
    }

    TDataSet ds(data->adocMain());
    const QString sql = DictionarySql(table);
    ds.SetSQL(sql);
    // On failure the list keeps the ticked display fields already gathered.
    if (!ds.Open()) {
        WriteLog(QStringLiteral("TDisplaySortFields.Build: ") + ds.LastError() + QStringLiteral("\r\n") + sql);
        return out;
    }
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const QString rowTable = ds.AsString(QStringLiteral("TableName")).toUpper();
        const QString field = ds.AsString(QStringLiteral("FieldName")).trimmed();
        if (field.isEmpty() || listed.contains(field.toLower()))
            continue;
        if (field.compare(QLatin1String("cm_areaname"), Qt::CaseInsensitive) == 0)
            continue;
        // A row of any table other than CM is checked against the requested table's info.
        TTableInfo* own = rowTable == QLatin1String("CM") ? cm : info;
        // The field stays when either its own table or CM offers it among the query fields.
        if (!containsField(own->FQueryFields, field) && !containsField(cm->FQueryFields, field))
            continue;
        TDisplayFieldEntry e;
        e.FieldName = field;
        e.Caption = ds.AsString(QStringLiteral("DisplayName"));
        if (e.Caption.isEmpty())
            e.Caption = field;
        e.TableName = rowTable;
        listed.insert(field.toLower());
        out << e;
    }
    return out;
}

QString TDisplaySortFields::SortExpression(const QList<TDisplayFieldEntry>& fields, const QList<TSortEntry>& sort)
{
    QStringList parts;
    // The outer loop follows the sort order, and the first field with a matching caption wins. A
    // caption with no field is dropped. With Name→cm_name and Age→cm_age, [{Name, ticked}, {Age}]
    // gives "cm_name DESC,cm_age".
    for (const TSortEntry& s : sort) {
        for (const TDisplayFieldEntry& f : fields) {
            if (f.Caption != s.Caption)
                continue;
            parts << (s.Descending ? f.FieldName + QStringLiteral(" DESC") : f.FieldName);
            break;
        }
    }
    return parts.join(QLatin1Char(','));
}

QList<TSortEntry> TDisplaySortFields::SortEntriesOf(const QString& orderBy, const QList<TDisplayFieldEntry>& fields)
{
    QList<TSortEntry> out;
    for (const QString& part : orderBy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // simplified() collapses runs of whitespace, so "cm_name   desc" splits into two words.
        // Only a last word equal to DESC (any case) makes the entry descending.
        QStringList words = part.simplified().split(QLatin1Char(' '));
        if (words.isEmpty() || words.first().isEmpty())
            continue;
        TSortEntry e;
        e.Descending = words.size() > 1 && words.last().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        QString field = words.first();
        // With no dot, lastIndexOf returns -1 and mid(0) keeps the whole word.
        field = field.mid(field.lastIndexOf(QLatin1Char('.')) + 1);  // "CM.cm_name" → cm_name
        e.Caption = field;
        for (const TDisplayFieldEntry& f : fields) {
            if (f.FieldName.compare(field, Qt::CaseInsensitive) == 0) {
                e.Caption = f.Caption;
                break;
            }
        }
        // A field named twice keeps only its first direction.
        if (IndexOfCaption(out, e.Caption) < 0)
            out << e;
    }
    return out;
}

QString TDisplaySortFields::SortText(const TSortEntry& entry)
{
    return (entry.Descending ? QStringLiteral("↓[降序]") : QStringLiteral("↑[升序]")) + entry.Caption;
}

QStringList TDisplaySortFields::CheckedFields(const QList<TDisplayFieldEntry>& fields)
{
    QStringList out;
    for (const TDisplayFieldEntry& f : fields)
        if (f.Checked)
            out << f.FieldName;
    return out;
}

QString TDisplaySortFields::SettingName(const QString& tableName)
{
    return QStringLiteral("Display_") + tableName.toUpper();
}

QString TDisplaySortFields::SettingValue(const QList<TDisplayFieldEntry>& fields)
{
    // Empty when nothing is ticked, which SaveDisplaySetting treats as nothing to store.
    return CheckedFields(fields).join(QLatin1Char('\r'));
}

QString TDisplaySortFields::SettingLookupSql(const QString& tableName, const QString& userCode)
{
    return QStringLiteral("Select * from user_defined where paramname=") + Quoted(SettingName(tableName))
        + QStringLiteral(" and emp_code=") + Quoted(userCode);
}

QString TDisplaySortFields::SettingInsertSql(const QString& tableName, const QString& userCode, const QString& value)
{
    return QStringLiteral("Insert into user_defined (emp_code,paramname,paramvalue) Values(") + Quoted(userCode)
        + QLatin1Char(',') + Quoted(SettingName(tableName)) + QLatin1Char(',') + Quoted(value) + QLatin1Char(')');
}

QString TDisplaySortFields::SettingUpdateSql(const QString& tableName, const QString& userCode, const QString& value)
{
    return QStringLiteral("Update user_defined Set paramvalue=") + Quoted(value) + QStringLiteral(" Where paramname=")
        + Quoted(SettingName(tableName)) + QStringLiteral(" and emp_code=") + Quoted(userCode);
}

bool TDisplaySortFields::SaveDisplaySetting(TQData* data, const QString& userCode, const QString& tableName,
                                            const QList<TDisplayFieldEntry>& fields)
{
    const QString value = SettingValue(fields);
    // A null data pointer also reports success without touching the database.
    if (value.isEmpty() || !data)
        return true;
    TDataSet ds(data->adocMain());
    const QString lookup = SettingLookupSql(tableName, userCode);
    ds.SetSQL(lookup);
    if (!ds.Open()) {
        WriteLog(QStringLiteral("TDisplaySortFields.SaveDisplaySetting: ") + ds.LastError() + QStringLiteral("\r\n") + lookup);
        return false;
    }
    // Whether a row already exists for this user and setting decides between the update and the
    // insert.
    const bool exists = !ds.IsEmpty();
    ds.Close();
    return data->Exec(exists ? SettingUpdateSql(tableName, userCode, value) : SettingInsertSql(tableName, userCode, value));
}

bool TDisplaySortFields::InsertSortEntry(QList<TSortEntry>& sort, const QString& caption, int position)
{
    if (caption.isEmpty() || IndexOfCaption(sort, caption) >= 0)
        return false;
    // A position outside 0 to size appends the entry.
    if (position < 0 || position > sort.size())
        position = int(sort.size());
    // A dropped field always starts ascending.
    sort.insert(position, TSortEntry{caption, false});
    return true;
}

int TDisplaySortFields::IndexOfCaption(const QList<TSortEntry>& sort, const QString& caption)
{
    // The caption comparison is exact and case-sensitive, unlike the field name matches in
    // SortEntriesOf.
    for (qsizetype i = 0; i < sort.size(); ++i)
        if (sort[i].Caption == caption)
            return int(i);
    return -1;
}
