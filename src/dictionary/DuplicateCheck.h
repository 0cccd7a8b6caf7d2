#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TDataSet;
class TQData;

// One entry of CheckRepeatedList ("name=flag") with the value a row gives it.
struct TRepeatEntry {
    QString Name;        // a customer column, or t_familymember (the contact check)
    bool Check = false;  // flag "1": checked on save
    QString Value;       // trimmed; empty when the row gives none
};

// The customers listed by "查重": the condition for ShowCustomerList, its description
// and the order that puts duplicates together.
struct TRepeatSearch {
    QString Condition;    // empty: no column ticked, nothing happens
    QString Description;  // the captions, each followed by a blank, then "重复"
    QString OrderBy;      // the column list
    bool IsEmpty() const { return Condition.isEmpty(); }
};

// Duplicate detection, both defences driven by t_parameter.CheckRepeated: the check
// before a customer row is posted (similar customers, and family members with similar
// contact data, are listed and the user decides), and the condition of "查重", which
// lists the customers of the current region that share the chosen columns with
// another customer.
//
// Every value goes into the SQL quoted; a telephone number is matched as a literal
// substring (its % and _ match only themselves).
class TDuplicateCheck {
public:
    explicit TDuplicateCheck(TQData* data);

    static constexpr int MaxListed = 20;
    static QString FamilyEntry() { return QStringLiteral("t_familymember"); }

    // "name=flag" items → entries without values, in order.
    static QList<TRepeatEntry> Entries(const QStringList& checkRepeatedList);
    // The entries with the row's values: its column of that name; while the row is
    // edited (not inserted) only a changed column gives its new value.
    static QList<TRepeatEntry> RowValues(const QStringList& checkRepeatedList, const TDataSet& row);

    // "cm_tel like '%…%' ESCAPE '\'" (and the same for other columns) with the value's
    // wildcards taken literally.
    static QString ContainsTerm(const QString& column, const QString& value);
    // The customer condition: checked entries with a value, joined by " or ".
    static QString CustomerCondition(const QList<TRepeatEntry>& entries);
    // The contact condition over t_familymember (name, telephone, address); empty when
    // the family entry is not checked or no value is there.
    static QString FamilyCondition(const QList<TRepeatEntry>& entries);
    static QString CustomerSql(const QString& condition);
    static QString FamilySql(const QString& condition);

    // The list under the question: "\r", then up to 20 rows "n、[所属地区]" + region
    // and "\t[caption]value" per column, each ending with "\r"; "共n条，显示20条。"
    // when there are more. `columns`: (field, caption).
    static QString ListText(const TDataSet& found, int total, const QString& regionField,
                            const QList<QPair<QString, QString>>& columns);
    static QString CustomerQuestion() { return QStringLiteral("已经有此顾客的资料，是否提交该条记录？\r"); }
    static QString FamilyQuestion() { return QStringLiteral("在[联系方式]中已有类似资料，是否提交该条记录？\r"); }

    // Whether the customer row may be posted (asks "星岚提示", No preselected, when
    // similar data exists). Failing queries are logged and count as nothing found.
    bool CheckDuplicateOnSave(TDataSet* dataset);

    // --- "查重" ---
    // (field, caption) of the entries except t_familymember that are cm columns, captions
    // from the cm dictionary.
    QList<QPair<QString, QString>> RepeatColumns();
    // The prefix of the inner query: the region filter and, with "在当前查询结果中查重",
    // the active query condition, each followed by " and ".
    static QString RepeatPrefix(const QString& regionFilter, bool withinResult, const QString& currentCondition);
    // `within`: the active query condition when the search stays inside the current
    // result; the listed rows must meet it too, not only the groups they belong to.
    static TRepeatSearch BuildRepeatSearch(const QStringList& columns, const QStringList& captions,
                                           const QString& prefix, const QString& within = QString());
    // The same for the ticked columns (unknown columns are dropped) of the selected
    // region with or without its sub-regions.
    TRepeatSearch RepeatSearch(const QStringList& tickedColumns, const QString& regionCode, bool includeSubRegions,
                               bool withinResult, const QString& currentCondition);

private:
    // Opens at most MaxListed rows of `sql` (a "Select * From …" text) and counts them all;
    // false when nothing was found or the query failed (logged).
    bool openFound(const QString& sql, const QString& orderField, TDataSet* found, int* total);
    QString caption(const QString& table, const QString& field);

    TQData* FData;
};

// The check before a customer row is posted (list and record editor).
bool CheckDuplicateOnSave(TQData* data, TDataSet* dataset);
