#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TDBClass;
class TQData;
class TTableInfo;
class TTableInfos;
class TConditions;

// The choice lists of the condition builder. Each entry is caption + "=" + SQL text;
// the captions are stored in scheme texts, the SQL side is looked up by caption.
namespace ConditionLists {

QStringList Logic();        // 且=AND, 或=OR
QStringList Range();        // 存在=EXISTS … 合计=SUM
QStringList TextOperators();
QStringList NumberOperators();
// The date operators; the two day offsets are built from `dialect`.
QStringList DateOperators(const TDBClass* dialect);
QStringList CheckOperators();
QStringList Comparators();  // of COUNT, SUM and ALL
// The operator list of a field kind (0 text … 4 other, which has none).
QStringList Operators(int fieldKind, const TDBClass* dialect);

// The captions of a list, in order.
QStringList Captions(const QStringList& list);
// The SQL side of `caption` with one blank at each side (" AND "); empty when the
// caption is not in the list.
QString SqlOf(const QStringList& list, const QString& caption);

// In the operators' SQL sides these stand for the field name and the value (the
// dialect's own expressions may hold "*" and "?", so other characters are used).
inline constexpr QChar FieldMark{0xE000};
inline constexpr QChar ValueMark{0xE001};

}  // namespace ConditionLists

// Field kinds of GetFieldType; the number selects the operator list.
enum TFieldKind { fkText = 0, fkNumber = 1, fkDate = 2, fkCheck = 3, fkOther = 4 };

// Which control of a condition a failed check points at (the window focuses it).
enum class TConditionControl {
    None,
    Comparator,      // the comparator choice of COUNT/SUM/ALL
    CompareValue,    // the value box beside it
    AggregateField,  // the field of ALL and SUM
    RowOperator,     // the operator choice of row Row
    RowValue,        // the value box of row Row
    Range,           // the range choice (FIRST/LAST without a time field)
};

// The outcome of a check: the first message that applies and where it applies.
struct TConditionProblem {
    QString Message;  // empty: nothing failed
    int Condition = -1;  // index in TConditions
    int Row = -1;        // row of the condition, -1 for its own controls
    TConditionControl Control = TConditionControl::None;
    bool Failed() const { return !Message.isEmpty(); }
};

// One sub-condition row: the choices as the user made them.
struct TConditionSubControls {
    bool HasLogic = false;      // the first row has no logic choice
    QString Logic;              // caption ("且", "或") or empty
    bool Negate = false;        // the row's check box
    QString FieldCaption;       // display name chosen in the field choice
    QStringList Operators;      // captions offered for the field's kind
    QString Operator;           // caption chosen, or empty
    QString Value;              // as typed
    QString FieldName;          // the dictionary field behind FieldCaption (set by Check)
    int State = 0;              // -1 invalid, 0 empty (ignored), 1 usable (set by Check)
};

// One condition over the customers: a table, a range, rows of sub-conditions and,
// for COUNT, SUM and ALL, a comparison. Window-free: a window binds its controls to
// this state and calls the setters, which run the behaviour that follows a change.
class TCondition {
public:
    TCondition(TConditions* owner, int tableIndex, bool hasLogic);

    // --- state the window binds to ---
    bool HasLogic() const { return FHasLogic; }
    QString Logic() const { return FLogic; }
    void SetLogic(const QString& caption);  // a caption not in the list empties the choice
    bool Except() const { return FExcept; }  // 除了
    void SetExcept(bool on) { FExcept = on; }

    int TableIndex() const { return FTableIndex; }
    QString TableName() const;     // upper case, as the dictionary table list holds it
    QString TableCaption() const;
    TTableInfo* Table() const;
    // Changes the table: the range goes back to 存在 on the first table, the field lists
    // are rebuilt and choices no longer offered are emptied.
    void SetTableIndex(int index);
    bool TableEnabled() const;

    QString Range() const { return FRange; }  // caption
    void SetRange(const QString& caption);
    bool RangeEnabled() const;

    // Field lists of the table (display names, sorted; no cm_areaname). The aggregate
    // list holds only number fields under SUM.
    QStringList FieldCaptions() const { return FFieldCaptions; }
    QStringList AggregateFieldCaptions() const { return FAggregateCaptions; }
    bool AggregateVisible() const;
    QString AggregateField() const { return FAggregateField; }  // display name
    void SetAggregateField(const QString& caption);

    bool ComparatorVisible() const;  // COUNT, SUM and ALL
    QString Comparator() const { return FComparator; }  // caption
    void SetComparator(const QString& caption);
    QString CompareValue() const { return FCompareValue; }
    void SetCompareValue(const QString& value) { FCompareValue = value; }

    bool Visible() const { return FVisible; }
    void SetVisible(bool visible) { FVisible = visible; }
    int State() const { return FState; }  // -1 invalid, 0 nothing to contribute, 1 usable

    // --- rows ---
    int RowCount() const { return FRows.size(); }
    const TConditionSubControls& Row(int i) const { return FRows.at(i); }
    void AddSubConditions(int n = 1);
    void ClearSubConditions();
    void ClearRow(int row);  // "×" of a row: every choice emptied, the row stays
    void SetRowLogic(int row, const QString& caption);
    void SetRowNegate(int row, bool on);
    // Chooses a field by display name: the operator list becomes that of its kind and
    // its first operator is chosen. An unknown name empties the row's field.
    void SetRowField(int row, const QString& caption);
    void SetRowFieldName(int row, const QString& fieldName);  // by dictionary name
    void SetRowOperator(int row, const QString& caption);
    void SetRowValue(int row, const QString& value);

    // --- checks and SQL ---
    // Sets the states of the condition and its rows; the first problem found, if any.
    TConditionProblem Check();
    // The SQL of this condition; empty when it contributes nothing. A FIRST or LAST
    // range on a table without a time field gives `problem` (and nothing).
    QString GetSQL(TConditionProblem* problem = nullptr) const;
    // 0 text, 1 number, 2 date, 3 check, 4 other.
    int GetFieldType(const QString& table, const QString& field) const;

    TConditions* Owner() const { return FOwner; }

private:
    friend class TConditions;
    void rebuildFieldLists();
    QString fieldNameOf(const QString& caption) const;
    QString captionOf(const QString& fieldName) const;
    QString rowValue(const TConditionSubControls& row, int kind) const;
    QString rowClause(const TConditionSubControls& row) const;
    QString subText() const;
    QString aggregate(const QString& what, const QString& sub) const;

    TConditions* FOwner;
    bool FHasLogic;
    QString FLogic;
    bool FExcept = false;
    int FTableIndex = 0;
    QString FRange;
    QStringList FFieldCaptions;
    QStringList FFieldNames;  // parallel to FFieldCaptions
    QStringList FAggregateCaptions;
    QString FAggregateField;
    QString FComparator;
    QString FCompareValue;
    bool FVisible = true;
    int FState = 0;
    QList<TConditionSubControls> FRows;
    QStringList FDateOperators;  // built once, from the dialect
};

// The list of conditions, the builder's mode and the scheme text.
class TConditions {
public:
    // The quick field list the program passes.
    static QString QuickFields() { return QStringLiteral("cm_work_unit,cm_name,cm_tel,cm_address"); }
    // The layout numbers of the rows (pixels) and the header labels.
    static QList<int> ColumnWidths() { return {20, 35, 25, 90, 80, 80, 25, 25, 60, 50}; }
    static constexpr int ColumnGap = 5;
    static constexpr int RowGap = 5;
    static constexpr int RowHeight = 21;
    static constexpr int HeaderHeight = 13;
    static QStringList HeaderLabels();
    // Kind names of schemes by tab index: 0 快捷查询, 1 组合查询, 2 高级查询.
    static QString KindName(int kind);

    // Creates min(4, number of dictionary tables) conditions; condition i starts on
    // table i. The user's administrator right (SYS or manager) is read from `data`.
    explicit TConditions(TQData* data, const QString& quickFields = QuickFields(),
                         std::function<void()> changed = {});
    ~TConditions();
    TConditions(const TConditions&) = delete;
    TConditions& operator=(const TConditions&) = delete;

    TQData* Data() const { return FData; }
    TDBClass* Dialect() const;
    TTableInfos* Tables() const;
    QStringList TableNames() const;     // upper case, dictionary order
    QStringList TableCaptions() const;

    int Count() const { return FItems.size(); }
    TCondition* Item(int i) const { return FItems.value(i); }

    // Shows the first hidden condition, else appends one on table min(count, tables - 1);
    // calls the change callback. The condition shown or added.
    TCondition* AddCondition();
    // 0 快捷查询 (only the first condition), 1 组合查询, 2 高级查询.
    void SetMode(int mode, bool reset);
    int Mode() const { return FMode; }
    // The two last header labels are shown while some condition shows its comparator.
    bool CompareHeaderVisible() const;

    // The table the customer list shows (an EXISTS condition on it is not wrapped).
    void SetShownTable(const QString& table) { FShownTable = table; }
    QString ShownTable() const { return FShownTable; }
    // Whether values beginning with "(" go into SQL as typed (administrators only).
    void SetAdministrator(bool on) { FAdministrator = on; }
    bool Administrator() const { return FAdministrator; }

    // Checks every visible condition in order and stops at the first problem.
    TConditionProblem Check();
    // The where expression of the visible conditions; empty when nothing applies.
    // Problems met while generating (FIRST/LAST without time field) are appended.
    QString GetWhere(QList<TConditionProblem>* problems = nullptr) const;

    // The scheme text of the usable conditions and rows, kind = tab index.
    QString SaveToText(int tabIndex) const;
    // Rebuilds the conditions from a scheme text; false with the message to show.
    bool LoadFromText(const QString& text, int tabIndex, QString* message = nullptr);

    // Called after conditions are added (and after a scheme was loaded).
    void SetChangeCallback(std::function<void()> changed) { FChanged = std::move(changed); }

private:
    friend class TCondition;
    void changed() const;
    TCondition* appendCondition(int tableIndex);

    TQData* FData;
    QStringList FQuickFields;
    std::function<void()> FChanged;
    QList<TCondition*> FItems;  // owned
    int FMode = 0;
    QString FShownTable;
    bool FAdministrator = false;
};
