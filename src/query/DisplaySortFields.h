#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

class TQData;

// One entry of the display field list of the query window: a dictionary field with its
// caption, the table whose field it is and whether the customer list shows it.
struct TDisplayFieldEntry {
    QString Caption;    // Dictionary.DisplayName
    QString FieldName;  // Dictionary.FieldName
    QString TableName;  // upper case
    bool Checked = false;
    // Fields of a table other than the customer table are drawn green.
    bool OtherTable() const { return TableName.compare(QLatin1String("CM"), Qt::CaseInsensitive) != 0; }
};

// One entry of the sort list: a caption of the field list; ticked means descending.
struct TSortEntry {
    QString Caption;
    bool Descending = false;
};

// What the display and sort page of the query window works on and produces, without
// windows: the field list of the table the customer list shows, the sort expression
// and the per-user display setting in user_defined.
class TDisplaySortFields {
public:
    // The field list: first the fields the table's list displays, in their order and
    // ticked; then every other dictionary field of CM (without cm_areaname) and of the
    // table, in table-name order, that the dictionary offers for its table or for CM,
    // not ticked. An empty list when the dictionary cannot be read.
    static QList<TDisplayFieldEntry> Build(TQData* data, const QString& tableName);
    // The dictionary rows read for the field list.
    static QString DictionarySql(const QString& tableName);

    // For each sort entry in order whose caption is in the field list: its field name,
    // " DESC" when ticked; separated by ",". Empty for an empty sort list.
    static QString SortExpression(const QList<TDisplayFieldEntry>& fields, const QList<TSortEntry>& sort);
    // The sort list of an order text ("field[ DESC],..."), each field by its caption in
    // `fields` (a field not there keeps its name).
    static QList<TSortEntry> SortEntriesOf(const QString& orderBy, const QList<TDisplayFieldEntry>& fields);
    // The text a sort entry is drawn with: "↓[降序]" or "↑[升序]" before the caption.
    static QString SortText(const TSortEntry& entry);

    // The ticked field names, in list order.
    static QStringList CheckedFields(const QList<TDisplayFieldEntry>& fields);
    // "Display_" + the upper-case table name.
    static QString SettingName(const QString& tableName);
    // The ticked field names separated by a carriage return.
    static QString SettingValue(const QList<TDisplayFieldEntry>& fields);
    // The statements that store the setting: the look-up, the insert and the update.
    static QString SettingLookupSql(const QString& tableName, const QString& userCode);
    static QString SettingInsertSql(const QString& tableName, const QString& userCode, const QString& value);
    static QString SettingUpdateSql(const QString& tableName, const QString& userCode, const QString& value);
    // Stores the ticked fields as the user's display setting of the table; with nothing
    // ticked the stored setting is left as it was. False (and a log line) when the
    // database refused.
    static bool SaveDisplaySetting(TQData* data, const QString& userCode, const QString& tableName,
                                   const QList<TDisplayFieldEntry>& fields);

    // Reordering by dragging: moves entry `from` to position `to` (clamped; the entry
    // keeps its tick).
    template <class T>
    static void MoveEntry(QList<T>& list, int from, int to)
    {
        if (from < 0 || from >= list.size())
            return;
        to = std::clamp(to, 0, int(list.size()) - 1);
        list.move(from, to);
    }
    // A field dropped on the sort list: inserted at `position` (at the end when
    // outside the list) unless a sort entry with that caption is there. True when added.
    static bool InsertSortEntry(QList<TSortEntry>& sort, const QString& caption, int position);
    // Position of the sort entry with that caption, -1 when none.
    static int IndexOfCaption(const QList<TSortEntry>& sort, const QString& caption);
};
