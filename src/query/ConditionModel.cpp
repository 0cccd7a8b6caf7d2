/*
 * Builds the WHERE text of a customer query from conditions the user puts together. ConditionLists
 * holds the "caption=SQL" vocabularies. A TCondition is one table-level condition: table, range,
 * comparator, compare value and aggregate field, plus rows of sub-conditions, each with logic,
 * negation, field, operator and value. TConditions owns the TCondition objects and deletes them in
 * its destructor; it also switches modes, validates, joins the SQL and saves or loads a scheme as
 * tagged text. Row SQL flows from rowClause through subText and GetSQL to GetWhere. SaveToText
 * keeps only conditions and rows whose State is positive, and only Check sets those states, so
 * Check must run before a save.
 */
#include "ConditionModel.h"

#include "core/DBClass.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace {

// kExists is the caption of the EXISTS range: the default range, the only one kept in modes 0 and
// 1, and the one forced on table 0.
const QString kExists = QStringLiteral("存在");
const QString kEquals = QStringLiteral("等于");
// Tags of the saved scheme text: each condition is a main block, its rows are sub blocks inside
// it, and the parts of a block are separated by kSep.
const QString kMain = QStringLiteral("<main>");
const QString kMainEnd = QStringLiteral("</main>");
const QString kSub = QStringLiteral("<sub>");
const QString kSubEnd = QStringLiteral("</sub>");
const QString kSep = QStringLiteral("<^>");

// Vocabulary entries are "caption=SQL", split at the first '='. For "小于等于=<=" the caption is
// "小于等于" and the SQL is "<="; for "等于==" the first '=' is at index 2, so the SQL is "=".
QString captionPart(const QString& entry)
{
    const int eq = entry.indexOf(QLatin1Char('='));
    return eq < 0 ? entry : entry.left(eq);
}

QString sqlPart(const QString& entry)
{
    // An entry without '=' has empty SQL, which SqlOf turns into " " + "" + " ".
    const int eq = entry.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : entry.mid(eq + 1);
}

bool hasFieldMark(const QString& op)
{
    // An operator whose SQL holds FieldMark carries its own field expression (the date operators),
    // so rowClause builds it by substitution instead of writing field + operator + value.
    return op.contains(ConditionLists::FieldMark);
}

// "(1)" … "(10)": the parameter markers that quick queries and reminders fill in.
bool isParameterMarker(const QString& value)
{
    // The value is trimmed first, so " (3) " matches; "(0)", "(11)" and "(3" do not.
    static const QRegularExpression marker(QStringLiteral(R"(^\((10|[1-9])\)$)"));
    return marker.match(value.trimmed()).hasMatch();
}

// A plain number as SQL reads it.
bool isPlainNumber(const QString& value)
{
    // Accepts "12", "-3.5", ".5", "+2." and "1e3"; rejects "1,000", "0x1F" and surrounding spaces,
    // which callers trim first.
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    return number.match(value).hasMatch();
}

bool readsAsNumber(const QString& value)
{
    bool ok = false;
    value.trimmed().toDouble(&ok);
    return ok;
}

// A date value as the user types it: the user's short date format (with or without a
// time), or the program's own "yyyy-MM-dd" forms.
bool readDate(const QString& text, QDateTime* out, bool* hasTime)
{
    // Date-only formats are tried first, so a value that fits one of them gets midnight and
    // hasTime false. The locale's short format comes first, then the fixed year-first forms.
    const QString v = text.trimmed();
    const QLocale locale = QLocale::system();
    const QStringList dateFormats{locale.dateFormat(QLocale::ShortFormat), QStringLiteral("yyyy-MM-dd"),
                                  QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d")};
    for (const QString& f : dateFormats) {
        const QDate d = QDate::fromString(v, f);
        if (d.isValid()) {
            *out = QDateTime(d, QTime(0, 0));
            *hasTime = false;
            return true;
        }
    }
    // Tried only when no date-only format fits, and the first valid format wins. The "T" form
    // reads the ISO-like text that dateText does not write but a user may paste.
    const QStringList timeFormats{locale.dateTimeFormat(QLocale::ShortFormat),
                                  locale.dateFormat(QLocale::ShortFormat) + QStringLiteral(" HH:mm:ss"),
                                  QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"),
                                  QStringLiteral("yyyy-M-d H:m:s"), QStringLiteral("yyyy-MM-ddTHH:mm:ss")};
    for (const QString& f : timeFormats) {
        const QDateTime t = QDateTime::fromString(v, f);
        if (t.isValid()) {
            *out = t;
            *hasTime = true;
            return true;
        }
    }
    // On failure *out and *hasTime are left as the caller set them.
    return false;
}

QString dateText(const QDateTime& t, bool withTime)
{
    // A fixed year-first format, independent of the locale, so DateLiteral or quoting always gets
    // the same shape.
    return t.toString(withTime ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd"));
}

// n written as a plain decimal number.
QString plainNumber(double n)
{
    // An integral value prints without a fraction (5.0 gives "5"). Any other value is printed with
    // 10 decimals and its trailing zeros and point are cut: 2.5 gives "2.5000000000" and then
    // "2.5".
    if (n == static_cast<double>(static_cast<qint64>(n)))
        return QString::number(static_cast<qint64>(n));
    QString s = QString::number(n, 'f', 10);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

bool isTextColumn(const TTableInfo* info, const QString& field)
{
    // A missing table info or a name that is no column counts as text, so rowClause still adds the
    // blank-as-null tests and casts nothing for LIKE.
    if (!info || !info->IsColumn(field))
        return true;
    const TDataType kind = info->ColumnKind(field);
    return kind == TDataType::dtString || kind == TDataType::dtMemo;
}

}  // namespace

// ---------------------------------------------------------------------------
// vocabularies

namespace ConditionLists {

QStringList Logic()
{
    // Each list holds "caption=SQL" entries. Widgets show and conditions store only the captions,
    // and SqlOf maps a caption back to its SQL.
    return {QStringLiteral("且=AND"), QStringLiteral("或=OR")};
}

QStringList Range()
{
    // GetSQL and Check compare against the SQL parts (EXISTS, FIRST, LAST, ALL, COUNT, SUM), never
    // against the captions.
    return {QStringLiteral("存在=EXISTS"), QStringLiteral("首次=FIRST"), QStringLiteral("上次=LAST"),
            QStringLiteral("每次=ALL"),   QStringLiteral("次数=COUNT"), QStringLiteral("合计=SUM")};
}

QStringList Comparators()
{
    return {QStringLiteral("等于=="),   QStringLiteral("不等于=<>"), QStringLiteral("小于=<"),
            QStringLiteral("小于等于=<="), QStringLiteral("大于=>"),    QStringLiteral("大于等于=>=")};
}

QStringList TextOperators()
{
    // The three LIKE captions share one SQL part; rowValue tells them apart by caption to place
    // the % wildcards.
    return QStringList{QStringLiteral("左似=LIKE"), QStringLiteral("右似=LIKE"), QStringLiteral("包含=LIKE")}
           + Comparators()
           + QStringList{QStringLiteral("为空值=IS NULL"), QStringLiteral("不为空值=IS NOT NULL")};
}

QStringList NumberOperators()
{
    // Number fields get no LIKE entries, but operatorSql falls back to the text list, so Check
    // still sees LIKE when such a caption reaches a number row.
    return Comparators() + QStringList{QStringLiteral("为空值=IS NULL"), QStringLiteral("不为空值=IS NOT NULL")};
}

QStringList DateOperators(const TDBClass* dialect)
{
    // FieldMark and ValueMark are placeholders that rowClause replaces. Entries ending in '=' have
    // no ValueMark and get the value appended instead.
    const QString field(FieldMark);
    const QString value(ValueMark);
    QStringList out = Comparators();
    if (dialect) {
        // With a dialect the year, month, day and date-add expressions come from TDBClass; without
        // one the fixed DateAdd/getdate text below is used.
        out << QStringLiteral("年为=") + dialect->YearExpr(field) + QLatin1Char('=')
            << QStringLiteral("月为=") + dialect->MonthExpr(field) + QLatin1Char('=')
            << QStringLiteral("日为=") + dialect->DayExpr(field) + QLatin1Char('=')
            << QStringLiteral("在……天前=") + field + QStringLiteral("<=")
                   + dialect->DateAddExpr(QStringLiteral("d"), QLatin1Char('-') + value, dialect->NowExpr())
            << QStringLiteral("在……天后=") + field + QStringLiteral(">=")
                   + dialect->DateAddExpr(QStringLiteral("d"), value, dialect->NowExpr());
    } else {
        out << QStringLiteral("年为=YEAR(") + field + QStringLiteral(")=")
            << QStringLiteral("月为=MONTH(") + field + QStringLiteral(")=")
            << QStringLiteral("日为=DAY(") + field + QStringLiteral(")=")
            << QStringLiteral("在……天前=") + field + QStringLiteral("<=DateAdd(day,-") + value
                   + QStringLiteral(",getdate())")
            << QStringLiteral("在……天后=") + field + QStringLiteral(">=DateAdd(day,") + value
                   + QStringLiteral(",getdate())");
    }
    out << QStringLiteral("为空值=IS NULL") << QStringLiteral("不为空值=IS NOT NULL");
    return out;
}

QStringList CheckOperators()
{
    return {QStringLiteral("等于=="), QStringLiteral("不等于=<>"), QStringLiteral("为空值=IS NULL"),
            QStringLiteral("不为空值=IS NOT NULL")};
}

QStringList Operators(int fieldKind, const TDBClass* dialect)
{
    // A kind other than the four listed gives an empty list. SetRowField then leaves the row with
    // no operator, and Check ignores such a row.
    switch (fieldKind) {
    case fkText: return TextOperators();
    case fkNumber: return NumberOperators();
    case fkDate: return DateOperators(dialect);
    case fkCheck: return CheckOperators();
    default: return {};
    }
}

QStringList Captions(const QStringList& list)
{
    QStringList out;
    for (const QString& e : list)
        out << captionPart(e);
    return out;
}

QString SqlOf(const QStringList& list, const QString& caption)
{
    // The SQL comes back with one space on each side so it can be concatenated directly, which is
    // why callers trim it before comparing. An empty or unknown caption gives empty text, and the
    // first entry with the caption wins.
    if (caption.isEmpty())
        return QString();
    for (const QString& e : list)
        if (captionPart(e) == caption)
            return QLatin1Char(' ') + sqlPart(e) + QLatin1Char(' ');
    return QString();
}

}  // namespace ConditionLists

using namespace ConditionLists;

// ---------------------------------------------------------------------------
// TCondition

TCondition::TCondition(TConditions* owner, int tableIndex, bool hasLogic)
    : FOwner(owner)
    , FHasLogic(hasLogic)
    , FRange(kExists)
    , FDateOperators(DateOperators(owner->Dialect()))
{
    // FDateOperators was built once from the owner's dialect in the initializer list.
    // SetTableIndex clamps the index and fills the field lists, which SetRowField needs.
    SetTableIndex(tableIndex);
}

void TCondition::SetLogic(const QString& caption)
{
    // An unknown caption is stored as empty, which subText and GetWhere read as AND.
    FLogic = Captions(ConditionLists::Logic()).contains(caption) ? caption : QString();
}

QString TCondition::TableName() const
{
    // Upper-cased, because it is used both as the SQL table name and as the key of the
    // GetFieldType lookups.
    return FOwner->TableNames().value(FTableIndex).toUpper();
}

QString TCondition::TableCaption() const
{
    return FOwner->TableCaptions().value(FTableIndex);
}

TTableInfo* TCondition::Table() const
{
    TTableInfos* infos = FOwner->Tables();
    return infos ? infos->TableInfoAt(FTableIndex) : nullptr;
}

void TCondition::SetTableIndex(int index)
{
    const int count = FOwner->TableNames().size();
    // Clamped to the known tables: with 3 tables, index 7 becomes 2; with none it becomes 0. Table
    // 0 is the main table, where only EXISTS is allowed (RangeEnabled is false there).
    FTableIndex = count == 0 ? 0 : std::clamp(index, 0, count - 1);
    if (FTableIndex == 0)
        FRange = kExists;
    // The field and aggregate lists depend on both the table and the range, so every change of
    // either one rebuilds them.
    rebuildFieldLists();
}

bool TCondition::TableEnabled() const
{
    // The table can be chosen only in modes 1 and 2; the range only in mode 2 and not on table 0.
    return FOwner->Mode() == 1 || FOwner->Mode() == 2;
}

void TCondition::SetRange(const QString& caption)
{
    // The rebuild is needed because SUM offers only numeric aggregate fields. When the comparator
    // becomes visible (ALL, COUNT or SUM), it is reset to equals.
    FRange = Captions(ConditionLists::Range()).contains(caption) ? caption : QString();
    rebuildFieldLists();
    if (ComparatorVisible())
        FComparator = kEquals;
}

bool TCondition::RangeEnabled() const
{
    return FOwner->Mode() == 2 && FTableIndex != 0;
}

bool TCondition::AggregateVisible() const
{
    // These two ranges (ALL and SUM) need an aggregate field; Check rejects them without one.
    return FRange == QStringLiteral("每次") || FRange == QStringLiteral("合计");
}

void TCondition::SetAggregateField(const QString& caption)
{
    FAggregateField = FAggregateCaptions.contains(caption) ? caption : QString();
}

bool TCondition::ComparatorVisible() const
{
    return AggregateVisible() || FRange == QStringLiteral("次数");
}

void TCondition::SetComparator(const QString& caption)
{
    FComparator = Captions(Comparators()).contains(caption) ? caption : QString();
}

// Collects the table's query fields except cm_areaname, using the name where a field has no
// caption. The fields are sorted stably by Chinese collation, so fields with equal captions keep
// dictionary order. Under SUM only numeric fields are offered for aggregation. Afterwards it drops
// an aggregate field that is no longer offered and repairs rows whose field vanished or whose name
// no longer matches its caption.
void TCondition::rebuildFieldLists()
{
    FFieldCaptions.clear();
    FFieldNames.clear();
    FAggregateCaptions.clear();
    TTableInfo* info = Table();
    if (info) {
        QList<QPair<QString, QString>> fields;  // caption, name
        for (const QString& f : std::as_const(info->FQueryFields)) {
            if (f.compare(QLatin1String("cm_areaname"), Qt::CaseInsensitive) == 0)
                continue;
            const QString caption = info->Caption(f).isEmpty() ? f : info->Caption(f);
            fields << qMakePair(caption, f);
        }
        // Chinese captions in the order of their reading (pinyin), as a user looks them up.
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        std::stable_sort(fields.begin(), fields.end(),
                         [&collator](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
        const bool sum = FRange == QStringLiteral("合计");
        for (const auto& f : std::as_const(fields)) {
            FFieldCaptions << f.first;
            FFieldNames << f.second;
            if (!sum || GetFieldType(info->FTableName, f.second) == fkNumber)
                FAggregateCaptions << f.first;
        }
    }
    // An aggregate field that the new list no longer offers is cleared rather than kept as
    // invisible state.
    if (!FAggregateCaptions.contains(FAggregateField))
        FAggregateField.clear();
    // A row whose caption is gone loses its field and operators. A row whose name maps to another
    // caption is given the name of its caption again.
    for (int r = 0; r < FRows.size(); ++r) {
        TConditionSubControls& row = FRows[r];
        if (!row.FieldCaption.isEmpty() && !FFieldCaptions.contains(row.FieldCaption)) {
            row.FieldCaption.clear();
            row.FieldName.clear();
            row.Operators.clear();
            row.Operator.clear();
        } else if (!row.FieldCaption.isEmpty() && captionOf(row.FieldName) != row.FieldCaption) {
            row.FieldName = fieldNameOf(row.FieldCaption);
        }
    }
}

QString TCondition::fieldNameOf(const QString& caption) const
{
    // With two fields sharing a caption this gives the first one's name; SetRowFieldName corrects
    // that when the exact name is known.
    const int i = FFieldCaptions.indexOf(caption);
    return i < 0 ? QString() : FFieldNames.value(i);
}

QString TCondition::captionOf(const QString& fieldName) const
{
    // Case-insensitive, because saved schemes and the quick-field list may differ in case from the
    // dictionary.
    for (int i = 0; i < FFieldNames.size(); ++i)
        if (FFieldNames[i].compare(fieldName, Qt::CaseInsensitive) == 0)
            return FFieldCaptions[i];
    return QString();
}

void TCondition::AddSubConditions(int n)
{
    for (int i = 0; i < n; ++i) {
        TConditionSubControls row;
        // Only the first row of a condition has no logic box; every later row gets a connector to
        // the rows before it.
        row.HasLogic = !FRows.isEmpty();
        FRows << row;
    }
}

void TCondition::ClearSubConditions()
{
    FRows.clear();
}

void TCondition::ClearRow(int row)
{
    if (row < 0 || row >= FRows.size())
        return;
    // A cleared row keeps its HasLogic, so the first row stays the one without a connector.
    TConditionSubControls cleared;
    cleared.HasLogic = FRows[row].HasLogic;
    FRows[row] = cleared;
}

void TCondition::SetRowLogic(int row, const QString& caption)
{
    // Rows without a logic box (the first row) ignore the call; unknown captions become empty,
    // which reads as AND.
    if (row >= 0 && row < FRows.size() && FRows[row].HasLogic)
        FRows[row].Logic = Captions(ConditionLists::Logic()).contains(caption) ? caption : QString();
}

void TCondition::SetRowNegate(int row, bool on)
{
    if (row >= 0 && row < FRows.size())
        FRows[row].Negate = on;
}

void TCondition::SetRowField(int row, const QString& caption)
{
    if (row < 0 || row >= FRows.size())
        return;
    TConditionSubControls& r = FRows[row];
    // An unknown caption clears the field and the operator list. Date fields take the
    // dialect-aware FDateOperators; other kinds take their own list. The operator defaults to the
    // first entry: the left-like operator for text, equals for numbers.
    r.FieldName = fieldNameOf(caption);
    r.FieldCaption = r.FieldName.isEmpty() ? QString() : caption;
    r.Operators = r.FieldName.isEmpty()
        ? QStringList()
        : Captions(GetFieldType(TableName(), r.FieldName) == fkDate
                       ? FDateOperators
                       : Operators(GetFieldType(TableName(), r.FieldName), FOwner->Dialect()));
    r.Operator = r.Operators.value(0);
}

void TCondition::SetRowFieldName(int row, const QString& fieldName)
{
    // Goes through the caption to build the operator list, then writes back the dictionary
    // spelling of the name. That spelling is the one matching case-insensitively, so the name is
    // right even where two fields share a caption.
    SetRowField(row, captionOf(fieldName));
    if (row < 0 || row >= FRows.size() || FRows[row].FieldCaption.isEmpty())
        return;
    for (const QString& name : std::as_const(FFieldNames))
        if (name.compare(fieldName, Qt::CaseInsensitive) == 0)
            FRows[row].FieldName = name;  // the very field, also where two share a caption
}

void TCondition::SetRowOperator(int row, const QString& caption)
{
    if (row >= 0 && row < FRows.size())
        FRows[row].Operator = FRows[row].Operators.contains(caption) ? caption : QString();
}

void TCondition::SetRowValue(int row, const QString& value)
{
    if (row >= 0 && row < FRows.size())
        FRows[row].Value = value;
}

int TCondition::GetFieldType(const QString& table, const QString& field) const
{
    // Without table info (no owner tables, or an unknown table) the lookup is logged and gives
    // "other".
    TTableInfos* infos = FOwner->Tables();
    TTableInfo* info = infos ? infos->GetTableInfo(table) : nullptr;
    if (!info) {
        WriteLog(QStringLiteral("TCondition.GetFieldType：字段") + table + QLatin1Char('.') + field
                 + QStringLiteral("没有找到。"));
        return fkOther;
    }
    // The dictionary's type wins: "date", "int"/"numeric" and "check" map to their kinds, and any
    // other non-empty type counts as text.
    const QString type = info->DataType(field).toLower();
    if (type == QLatin1String("date"))
        return fkDate;
    if (type == QLatin1String("int") || type == QLatin1String("numeric"))
        return fkNumber;
    if (type == QLatin1String("check"))
        return fkCheck;
    if (!type.isEmpty())
        return fkText;
    // No type in the dictionary: the column's own type as the catalogue reads it
    // (the same on both engines; a name that is no column is "other").
    if (!info->IsColumn(field))
        return fkOther;
    switch (info->ColumnKind(field)) {
    case TDataType::dtString:
    case TDataType::dtMemo: return fkText;
    case TDataType::dtDateTime: return fkDate;
    case TDataType::dtInteger:
    case TDataType::dtNumeric:
    case TDataType::dtAutoInc: return fkNumber;
    case TDataType::dtBoolean: return fkCheck;
    }
    // Reached for column kinds outside the switch.
    return fkOther;
}

// The operator SQL of a row: looked up in the list of the field's kind (with blanks).
static QString operatorSql(const QStringList& dateOperators, int kind, const QString& caption)
{
    // Only the date list depends on the dialect, so the other kinds pass nullptr. The text-list
    // fallback means a LIKE caption on a number row still yields LIKE, which Check then rejects.
    QString op = SqlOf(kind == fkDate ? dateOperators : Operators(kind, nullptr), caption);
    if (op.isEmpty())
        op = SqlOf(TextOperators(), caption);
    return op;
}

// Validates the condition, then its rows. The first failure stops the check and marks the
// condition -1. On success a row with a field, an operator and either a value or a null operator
// gets State 1; a row missing any of them gets 0.
TConditionProblem TCondition::Check()
{
    TConditionProblem problem;
    // The returned problem names this condition by its index in the owner's list.
    const int self = FOwner->FItems.indexOf(this);
    problem.Condition = self;
    // A hidden condition is state 0 and never fails.
    if (!FVisible) {
        FState = 0;
        return TConditionProblem();
    }
    auto fail = [&](const QString& message, TConditionControl control, int row) {
        problem.Message = message;
        problem.Control = control;
        problem.Row = row;
        FState = -1;
        // Condition-level failures pass row -1, and std::max turns that into 0, so every row is
        // marked; a row failure marks that row and all after it.
        for (int r = std::max(row, 0); r < FRows.size(); ++r)
            FRows[r].State = -1;
        return problem;
    };
    // Trimmed because SqlOf pads its result with spaces.
    const QString range = SqlOf(ConditionLists::Range(), FRange).trimmed();
    const bool countOrSum = range == QLatin1String("COUNT") || range == QLatin1String("SUM");
    if (countOrSum) {
        // COUNT and SUM reject not-equal and need an integer compare value, although aggregate
        // later prints it as a double through plainNumber.
        if (FComparator == QStringLiteral("不等于"))
            return fail(QStringLiteral("此时不能使用“") + FComparator + QStringLiteral("”。"),
                        TConditionControl::Comparator, -1);
        bool ok = false;
        FCompareValue.trimmed().toInt(&ok);
        if (!ok)
            return fail(QStringLiteral("次数或合计值应该是整数。"), TConditionControl::CompareValue, -1);
    }
    // ALL and SUM aggregate a field, so one must be chosen.
    if ((range == QLatin1String("ALL") || range == QLatin1String("SUM")) && FAggregateField.isEmpty())
        return fail(QStringLiteral("请选择字段。"), TConditionControl::AggregateField, -1);

    const QString table = TableName();
    const bool admin = FOwner->Administrator();
    bool anyUsable = false;
    for (int r = 0; r < FRows.size(); ++r) {
        TConditionSubControls& row = FRows[r];
        const QString named = fieldNameOf(row.FieldCaption);
        // The caption is what the user sees, so the stored name is re-derived whenever it is empty
        // or belongs to another caption.
        if (row.FieldName.isEmpty() || captionOf(row.FieldName) != row.FieldCaption)
            row.FieldName = named;
        const QString& caption = row.Operator;
        const QString& value = row.Value;
        const bool isNullOp = caption.contains(QStringLiteral("为空"));
        // A row with no field or no operator is skipped, not an error; it adds nothing to subText.
        if (row.FieldName.isEmpty() || caption.isEmpty()) {
            row.State = 0;  // nothing chosen: the row is ignored
            continue;
        }
        if (isNullOp && range == QLatin1String("SUM"))
            return fail(QStringLiteral("此时不能使用“") + caption + QStringLiteral("”"),
                        TConditionControl::RowOperator, r);
        // An empty value is not validated here; such a row gets State 0 below unless its operator
        // is a null test.
        if (!isNullOp && !value.isEmpty()) {
            const int kind = GetFieldType(table, row.FieldName);
            const QString op = operatorSql(FDateOperators, kind, caption);
            // "(" lets an administrator type a sub-select or any SQL; for everyone else only
            // the parameter markers "(1)" … "(10)" pass unchecked (see rowValue).
            const bool asTyped = value.startsWith(QLatin1Char('(')) && (admin || isParameterMarker(value));
            if (kind == fkNumber && op.contains(QStringLiteral("LIKE")))
                return fail(QStringLiteral("此时不能使用“相似”和“包含”。"), TConditionControl::RowOperator, r);
            if (kind == fkNumber && !asTyped && !readsAsNumber(value))
                return fail(QStringLiteral("不是合法的数值。"), TConditionControl::RowValue, r);
            QDateTime date;
            bool hasTime = false;
            // The date check is skipped for LIKE and for field-mark operators (year, month, day,
            // days before or after), whose values are numbers rather than dates.
            if (kind == fkDate && !op.contains(QStringLiteral("LIKE")) && !hasFieldMark(op) && !asTyped
                && !readDate(value, &date, &hasTime))
                return fail(QStringLiteral("不是合法的日期数据。"), TConditionControl::RowValue, r);
        }
        // Only a null test or a non-empty value makes a row usable.
        row.State = (isNullOp || !value.isEmpty()) ? 1 : 0;
        anyUsable = anyUsable || row.State == 1;
    }
    // COUNT, ALL and SUM are usable without rows, since their subquery then counts or aggregates
    // all of the customer's rows.
    FState = (ComparatorVisible() || anyUsable) ? 1 : 0;
    return TConditionProblem();
}

// The value of a row as it goes into SQL (algorithm of the value), and the operator
// as the date rules change it. Every value passes the quoting function, a date
// literal or the plain-number check, except:
//  - for an administrator, a value beginning with "(" (a sub-select or any SQL of his),
//    and a text value under SUM;
//  - for everyone, a value that is exactly a parameter marker "(1)" … "(10)": it stays
//    marker text here and the quick query or reminder puts a quoted literal in its place.
QString TCondition::rowValue(const TConditionSubControls& row, int kind) const
{
    const QString& v = row.Value;
    const bool admin = FOwner->Administrator();
    // Example: a text row with the right-like operator and value abc gives Quoted("%abc"); a
    // number row with "12 " gives 12; a number row with abc gives a quoted 'abc'.
    const bool asTyped = (admin && v.startsWith(QLatin1Char('('))) || isParameterMarker(v);
    auto safe = [&]() {
        if (asTyped)
            return v;
        return isPlainNumber(v.trimmed()) ? v.trimmed() : SqlText::Quoted(v);
    };
    if (kind == fkNumber || kind == fkCheck || kind == fkDate)
        return safe();  // dates: the date rules of rowClause replace it where they apply
    // Under SUM an administrator's text goes in as typed (he writes the quotes himself);
    // anyone else's is quoted.
    if (FRange == QStringLiteral("合计"))
        return (admin || asTyped) ? v : SqlText::Quoted(v);
    if (row.Operator == QStringLiteral("左似"))
        return SqlText::Quoted(v + QLatin1Char('%'));
    if (row.Operator == QStringLiteral("右似"))
        return SqlText::Quoted(QLatin1Char('%') + v);
    if (row.Operator == QStringLiteral("包含"))
        return SqlText::Quoted(QLatin1Char('%') + v + QLatin1Char('%'));
    return SqlText::Quoted(v);
}

QString TCondition::rowClause(const TConditionSubControls& row) const
{
    // Returns one row's SQL, or empty text when the row has no field or operator, or has an empty
    // value with a comparing operator.
    const QString field = row.FieldName.isEmpty() ? fieldNameOf(row.FieldCaption) : row.FieldName;
    if (field.isEmpty() || row.Operator.isEmpty())
        return QString();
    const QString& caption = row.Operator;
    TTableInfo* info = Table();
    const int kind = GetFieldType(TableName(), field);
    const bool textColumn = isTextColumn(info, field);
    QString op = operatorSql(FDateOperators, kind, caption).trimmed();
    const bool isNullOp = caption.contains(QStringLiteral("为空"));
    // On text columns that are neither number nor date, the empty string counts as null. For a
    // field F, "为空值" gives "(F IS NULL  or F='')" and "不为空值" gives "(F IS NOT NULL  and F<>'')".
    const bool blankAsNull = kind != fkNumber && kind != fkDate && textColumn;
    if (caption.startsWith(QStringLiteral("不为空")))
        return QLatin1Char('(') + field + QLatin1Char(' ') + op + QLatin1Char(' ')
               + (blankAsNull ? QStringLiteral(" and ") + field + QStringLiteral("<>''") : QString()) + QLatin1Char(')');
    if (caption.startsWith(QStringLiteral("为空")))
        return QLatin1Char('(') + field + QLatin1Char(' ') + op + QLatin1Char(' ')
               + (blankAsNull ? QStringLiteral(" or ") + field + QStringLiteral("=''") : QString()) + QLatin1Char(')');
    if (row.Value.isEmpty() || isNullOp)
        return QString();

    QString value = rowValue(row, kind);
    QString target = field;
    const TDBClass* dialect = FOwner->Dialect();
    // With a dialect, LIKE becomes its case-insensitive form, and a non-text column is cast to
    // text so the wildcards can apply.
    if (op == QLatin1String("LIKE")) {
        // The server's LIKE tells upper from lower case; the file engine's does not.
        if (dialect)
            op = dialect->CaseInsensitiveLike();
        if (!textColumn && dialect)
            target = dialect->CastToText(field);
    }
    const bool admin = FOwner->Administrator();
    const bool asTyped = (admin && row.Value.startsWith(QLatin1Char('('))) || isParameterMarker(row.Value);
    // Date comparisons are widened to whole days. For a date D: ">" becomes ">=" the next
    // midnight; "<=" becomes "<" the next midnight; "=" becomes "between D and D+1 day minus 2
    // ms"; "<>" becomes "not between" the same bounds. A value the date rules cannot read goes in
    // as a literal of the raw text.
    if (kind == fkDate && !hasFieldMark(op) && !asTyped) {
        QDateTime date;
        bool hasTime = false;
        auto literal = [&](const QString& text) {
            return dialect ? dialect->DateLiteral(text) : SqlText::Quoted(text);
        };
        if (!readDate(row.Value, &date, &hasTime)) {
            value = literal(row.Value);
        } else if (op == QLatin1String(">") || op == QLatin1String("<=")) {
            op = op == QLatin1String(">") ? QStringLiteral(">=") : QStringLiteral("<");
            value = literal(dateText(QDateTime(date.date().addDays(1), QTime(0, 0)), false));
        } else if (op == QLatin1String("=") || op == QLatin1String("<>")) {
            op = op == QLatin1String("=") ? QStringLiteral("between") : QStringLiteral("not  between");
            // Worked: D at 00:00 plus one day minus 2 ms is 23:59:59.998 of D, which dateText
            // writes with seconds only, as 23:59:59.
            const QDateTime last = date.addDays(1).addMSecs(-2);
            value = literal(dateText(date, hasTime)) + QStringLiteral(" and ") + literal(dateText(last, true));
        } else {
            value = literal(dateText(date, hasTime));
        }
    }
    // Padding with spaces keeps the operator apart from the field and the value when they are
    // concatenated.
    op = QLatin1Char(' ') + op + QLatin1Char(' ');
    QString clause;
    // Example for "days ago" with value 3: FieldMark becomes the target and ValueMark becomes 3,
    // giving "F<=DateAdd(day,-3,getdate())"; a value of -3 is written as (-3). The year, month and
    // day entries have no ValueMark, so the value is appended after their '='.
    if (hasFieldMark(op)) {
        clause = op;
        clause.replace(FieldMark, target);
        // A negative amount after the minus of "-?" would make "--", an SQL comment.
        if (clause.contains(ValueMark))
            clause.replace(ValueMark, value.startsWith(QLatin1Char('-')) ? QLatin1Char('(') + value + QLatin1Char(')')
                                                                         : value);
        else
            clause += value;
    } else {
        clause = target + op + value;
    }
    // For a negated row subText also puts "not" before this text. A NULL field makes the inner AND
    // false, so the negated row matches customers whose field is empty.
    if (row.Negate)
        clause = QLatin1Char('(') + clause + QStringLiteral(" AND not ") + field + QStringLiteral(" is null)");
    return clause;
}

// Folds the clauses left to right, each step wrapping what came before. Rows A, then B with OR,
// then C give " ( ( (A)  OR B)  and C) ", so the connectors apply in row order with no precedence.
// The first clause gets no connector even if its row has logic.
QString TCondition::subText() const
{
    QString s;
    for (int r = 0; r < FRows.size(); ++r) {
        const TConditionSubControls& row = FRows[r];
        const QString clause = rowClause(row);
        if (clause.isEmpty())
            continue;
        QString connector;
        if (!s.isEmpty())
            connector = row.Logic.isEmpty() ? QStringLiteral(" and ") : SqlOf(ConditionLists::Logic(), row.Logic);
        const QString negation = row.Negate ? QStringLiteral(" not ") : QString();
        s = QStringLiteral(" (") + s + connector + negation + clause + QStringLiteral(") ");
    }
    return s;
}

QString TCondition::aggregate(const QString& what, const QString& sub) const
{
    QString cmp = SqlOf(Comparators(), FComparator);
    if (cmp.isEmpty())
        cmp = QStringLiteral(" = ");
    return QStringLiteral("(select ") + what + QStringLiteral(" from ") + TableName()
           + QStringLiteral(" where fcm_id = cm.cm_id and fcm_areaname = cm.cm_areaname")
           + (sub.isEmpty() ? QString() : QStringLiteral(" and ") + sub) + QLatin1Char(')') + cmp
           + plainNumber(FCompareValue.trimmed().toDouble());
}

QString TCondition::GetSQL(TConditionProblem* problem) const
{
    const QString range = SqlOf(ConditionLists::Range(), FRange).trimmed();
    const QString s = subText();
    const bool aggregated
        = range == QLatin1String("ALL") || range == QLatin1String("COUNT") || range == QLatin1String("SUM");
    // EXISTS, FIRST and LAST filter by the rows, so without usable rows they give nothing. ALL,
    // COUNT and SUM still apply to all of the customer's rows.
    if (!aggregated && s.isEmpty())
        return QString();
    const QString tbl = TableName();
    TTableInfo* info = Table();
    const TDBClass* dialect = FOwner->Dialect();
    QString result;
    // A customer matches when the id of its first (or last) row by time equals the id of its first
    // (or last) row that meets the rows, so the first or last record itself must meet them. This
    // needs the table's auto-increment and date fields; without them the condition is reported and
    // left out.
    if (range == QLatin1String("FIRST") || range == QLatin1String("LAST")) {
        const QString id = info ? info->FAutoIncField : QString();
        const QString t = info ? info->FDateField : QString();
        if (id.isEmpty() || t.isEmpty()) {
            if (problem) {
                problem->Message = QStringLiteral("不能在") + TableCaption() + QStringLiteral("上执行") + FRange
                                   + QStringLiteral("操作，此条件被忽略。");
                problem->Condition = FOwner->FItems.indexOf(const_cast<TCondition*>(this));
                problem->Control = TConditionControl::Range;
            }
            return QString();
        }
        // The row identity breaks ties between rows of the same time, so both engines
        // pick the same row.
        const bool desc = range == QLatin1String("LAST");
        const QString order = dialect ? dialect->OrderNullsLow(t, desc) + QStringLiteral(", ")
                                            + dialect->OrderNullsLow(id, desc)
                                      : t + (desc ? QStringLiteral(" desc") : QString());
        // Without a dialect the order is by time only, and a plain LIMIT clause is used.
        const QString limit = dialect ? dialect->LimitClause(1) : QStringLiteral(" LIMIT 1");
        const QString inner = QStringLiteral(" in (select ") + id + QStringLiteral(" from ") + tbl
                              + QStringLiteral(" b where ") + tbl + QStringLiteral(".fcm_areaname=b.fcm_areaname and ")
                              + tbl + QStringLiteral(".fcm_id=b.fcm_id");
        result = QStringLiteral(" EXISTS(select * From ") + tbl + QStringLiteral(" where ") + tbl
                 + QStringLiteral(".fcm_areaname=cm.cm_areaname and ") + tbl + QStringLiteral(".fcm_id=cm.cm_id")
                 + QStringLiteral(" and ") + id + inner + QStringLiteral(" order by ") + order + limit
                 + QStringLiteral(")") + QStringLiteral(" and ") + id + inner + QStringLiteral(" and (") + s
                 + QStringLiteral(") order by ") + order + limit + QStringLiteral(")") + QStringLiteral(")");
    } else if (range == QLatin1String("COUNT")) {
        result = aggregate(QStringLiteral("count(*)"), s);
    } else if (range == QLatin1String("SUM")) {
        // The aggregate field is stored as a caption and turned back into its name here.
        result = aggregate(QStringLiteral("SUM(") + fieldNameOf(FAggregateField) + QLatin1Char(')'), s);
    } else if (range == QLatin1String("ALL")) {
        const QString f = fieldNameOf(FAggregateField);
        // "Every row" is expressed as both the minimum and the maximum of the field meeting the
        // comparison.
        result = aggregate(QStringLiteral("MIN(") + f + QLatin1Char(')'), s) + QStringLiteral(" AND ")
                 + aggregate(QStringLiteral("MAX(") + f + QLatin1Char(')'), s);
    } else if (tbl.compare(QLatin1String("cm"), Qt::CaseInsensitive) == 0
               || tbl.compare(FOwner->ShownTable().trimmed(), Qt::CaseInsensitive) == 0) {
        // Rows on the customer table itself, or on the table the list already shows, filter the
        // outer query directly.
        result = s;
    } else {
        // Any other table is joined to the customer by fcm_id and fcm_areaname inside an EXISTS.
        result = QStringLiteral(" EXISTS(select 1 from ") + tbl
                 + QStringLiteral(" where fcm_id = cm.cm_id and fcm_areaname = cm.cm_areaname and ") + s
                 + QStringLiteral(") ");
    }
    // The marker block lets the customer list filter the shown detail rows too. It is
    // left out when there is nothing to filter by, and when the sub text holds a
    // comment delimiter (inside a value), which would end the comment early.
    if (result != s && !s.isEmpty() && !s.contains(QStringLiteral("/*")) && !s.contains(QStringLiteral("*/")))
        result += QStringLiteral("/*") + tbl + QStringLiteral(" AND (") + s + QStringLiteral(") ") + tbl
                  + QStringLiteral("*/");
    // Every non-empty result begins with a space or "(", so the prefixed "not" stays a separate
    // word.
    if (!result.isEmpty() && FExcept)
        result = QStringLiteral("not") + result;
    return result;
}

// ---------------------------------------------------------------------------
// TConditions

QStringList TConditions::HeaderLabels()
{
    // Column headers of the condition grid, in grid order.
    return {QStringLiteral("+/-"),   QStringLiteral("逻辑"), QStringLiteral("除了"), QStringLiteral("表名/字段"),
            QStringLiteral("范围/条件"), QStringLiteral("查询值"), QStringLiteral("增加"), QStringLiteral("清除"),
            QStringLiteral("条件"),   QStringLiteral("查询值")};
}

QString TConditions::KindName(int kind)
{
    // Tab indexes of the query kinds; LoadFromText uses them in its error message, and an unknown
    // index is shown as its number.
    switch (kind) {
    case 0: return QStringLiteral("快捷查询");
    case 1: return QStringLiteral("组合查询");
    case 2: return QStringLiteral("高级查询");
    case 3: return QStringLiteral("显示/排序字段");
    default: return QString::number(kind);
    }
}

// The administrator right is read once, here; it decides in Check, rowValue and rowClause which
// values pass unquoted. Up to four conditions are created, one on each of the first tables, and
// only the first has no logic connector.
TConditions::TConditions(TQData* data, const QString& quickFields, std::function<void()> changed)
    : FData(data)
    , FQuickFields(quickFields.split(QLatin1Char(','), Qt::SkipEmptyParts))
    , FChanged(std::move(changed))
    , FAdministrator(data && data->HasOtherRight(TOtherRight::Administrator))
{
    const int n = std::min<qsizetype>(4, TableNames().size());
    for (int i = 0; i < n; ++i)
        appendCondition(i);
}

TConditions::~TConditions()
{
    // The conditions are owned here and deleted with the owner.
    qDeleteAll(FItems);
}

TDBClass* TConditions::Dialect() const
{
    return FData ? FData->Dialect() : nullptr;
}

TTableInfos* TConditions::Tables() const
{
    return FData ? FData->TableInfos() : nullptr;
}

QStringList TConditions::TableNames() const
{
    TTableInfos* infos = Tables();
    return infos ? infos->FTables : QStringList();
}

QStringList TConditions::TableCaptions() const
{
    TTableInfos* infos = Tables();
    return infos ? infos->FTableCaptions : QStringList();
}

TCondition* TConditions::appendCondition(int tableIndex)
{
    // Every condition after the first gets a logic connector to the ones before it.
    auto* c = new TCondition(this, tableIndex, !FItems.isEmpty());
    FItems << c;
    return c;
}

void TConditions::changed() const
{
    if (FChanged)
        FChanged();
}

TCondition* TConditions::AddCondition()
{
    // A hidden condition is shown again before a new one is made.
    TCondition* shown = nullptr;
    for (TCondition* c : std::as_const(FItems))
        if (!c->Visible()) {
            c->SetVisible(true);
            shown = c;
            break;
        }
    if (!shown) {
        const int tables = TableNames().size();
        if (tables == 0)
            return nullptr;
        // New conditions go on the next table, capped at the last: with 4 conditions and 3 tables
        // the new one takes index 2. With no tables nothing is added and nullptr is returned.
        shown = appendCondition(std::min<int>(FItems.size(), tables - 1));
    }
    changed();
    return shown;
}

void TConditions::SetMode(int mode, bool reset)
{
    // Mode 0 (quick query) shows only the first condition, and modes 0 and 1 force every shown
    // condition back to EXISTS.
    FMode = mode;
    for (int i = 0; i < FItems.size(); ++i) {
        TCondition* c = FItems[i];
        c->SetVisible(mode != 0 || i == 0);
        if (c->Visible() && (mode == 0 || mode == 1) && c->Range() != kExists)
            c->SetRange(kExists);
    }
    if (!reset || FItems.isEmpty())
        return;
    // The reset turns the first condition into the quick query on table 0, with one row per
    // configured quick field, each with its default operator.
    TCondition* first = FItems.first();
    first->SetLogic(QString());
    first->SetExcept(false);
    first->FComparator.clear();
    first->SetTableIndex(0);
    first->ClearSubConditions();
    for (const QString& field : std::as_const(FQuickFields)) {
        first->AddSubConditions(1);
        // A quick field not among the table's fields maps to an empty caption, so its row stays
        // empty and Check ignores it.
        first->SetRowFieldName(first->RowCount() - 1, field.trimmed());
    }
    changed();
}

bool TConditions::CompareHeaderVisible() const
{
    for (const TCondition* c : FItems)
        if (c->Visible() && c->ComparatorVisible())
            return true;
    return false;
}

TConditionProblem TConditions::Check()
{
    // Stops at the first visible condition that fails; the conditions after it keep their old
    // states.
    for (TCondition* c : std::as_const(FItems)) {
        if (!c->Visible())
            continue;
        const TConditionProblem p = c->Check();
        if (p.Failed())
            return p;
    }
    return TConditionProblem();
}

QString TConditions::GetWhere(QList<TConditionProblem>* problems) const
{
    // Joins the SQL of every visible condition. Problems from GetSQL (FIRST or LAST on an
    // unsuitable table) are collected but do not stop the join. The first condition that yields
    // SQL gets no connector, even if it has logic; an unknown logic gives AND.
    QString where;
    for (const TCondition* c : FItems) {
        if (!c->Visible())
            continue;
        TConditionProblem problem;
        const QString sql = c->GetSQL(&problem);
        if (problem.Failed() && problems)
            *problems << problem;
        if (sql.isEmpty())
            continue;
        if (!where.isEmpty() && c->HasLogic()) {
            const QString logic = SqlOf(ConditionLists::Logic(), c->Logic());
            where += logic.isEmpty() ? QStringLiteral(" AND ") : logic;
        }
        where += sql;
    }
    return where;
}

QString TConditions::SaveToText(int tabIndex) const
{
    QString blocks;
    for (const TCondition* c : FItems) {
        // Conditions Check left at 0 or -1 are not saved, so a scheme saved before Check holds
        // nothing.
        if (!c->Visible() || c->State() <= 0)
            continue;
        const bool compare = c->ComparatorVisible();
        // Six main parts: logic, except flag, table name, range, and the comparator and compare
        // value, which are present only when the comparator is shown.
        QStringList main{c->HasLogic() ? c->Logic() : QString(),
                         c->Except() ? QStringLiteral("1") : QStringLiteral("0"),
                         c->TableName(),
                         c->Range(),
                         compare ? c->Comparator() : QString(),
                         compare ? c->CompareValue() : QString()};
        // The field of ALL and SUM follows as a seventh part; readers that know six
        // parts pass it by.
        if (c->AggregateVisible())
            main << c->fieldNameOf(c->AggregateField());
        // Rows that Check left unusable are dropped; each saved row holds logic, negate flag,
        // field name, operator caption and value.
        QString block = kMain + main.join(kSep);
        for (int r = 0; r < c->RowCount(); ++r) {
            const TConditionSubControls& row = c->Row(r);
            if (row.State <= 0)
                continue;
            block += kSub
                     + QStringList{row.HasLogic ? row.Logic : QString(),
                                   row.Negate ? QStringLiteral("1") : QStringLiteral("0"), row.FieldName,
                                   row.Operator, row.Value}
                           .join(kSep)
                     + kSubEnd;
        }
        blocks += block + kMainEnd;
    }
    if (blocks.isEmpty())
        return QString();
    // The header is "<" + tab index + ">". LoadFromText reads exactly three characters, so this
    // round-trips for tab indexes 0 to 9.
    return QLatin1Char('<') + QString::number(tabIndex) + QLatin1Char('>') + blocks;
}

bool TConditions::LoadFromText(const QString& text, int tabIndex, QString* message)
{
    auto fail = [&](const QString& m) {
        if (message)
            *message = m;
        return false;
    };
    const QString header = text.left(3);
    QString rest = text.mid(3);
    // The text must be a three-character header with a digit in the middle, followed by at least
    // one main block ending the text.
    if (!rest.startsWith(kMain) || !rest.endsWith(kMainEnd) || header.size() < 3 || !header[1].isDigit())
        return fail(QStringLiteral("方案格式无效。"));
    const int kind = header[1].digitValue();
    // A scheme loads in its own tab or a later one: a quick query scheme (0) loads in the advanced
    // tab (2), but not the reverse.
    if (kind > tabIndex)
        return fail(QStringLiteral("此方案属于") + KindName(kind) + QStringLiteral("，不能在") + KindName(tabIndex)
                    + QStringLiteral("中加载。"));
    // The outer tags are stripped and the boundaries between main blocks become line breaks,
    // giving one line per condition.
    rest = rest.mid(kMain.size(), rest.size() - kMain.size() - kMainEnd.size());
    rest.replace(kMainEnd + kMain, QStringLiteral("\n"));
    const QStringList lines = rest.split(QLatin1Char('\n'));

    // Existing conditions are emptied, and their visibility is matched to the number of saved
    // ones. AddCondition supplies any extra conditions, and fails only when there are no tables.
    for (TCondition* c : std::as_const(FItems))
        c->ClearSubConditions();
    for (int i = 0; i < FItems.size(); ++i)
        FItems[i]->SetVisible(i < lines.size());
    while (FItems.size() < lines.size())
        if (!AddCondition())
            return fail(QStringLiteral("方案格式无效。"));

    for (int i = 0; i < lines.size(); ++i) {
        TCondition* c = FItems[i];
        const QString& line = lines[i];
        const int sub = line.indexOf(kSub);
        // The main parts are everything before the first sub tag; a missing part reads as empty
        // through value().
        const QStringList m = (sub < 0 ? line : line.left(sub)).split(kSep);
        QStringList rows;
        if (sub >= 0) {
            // The trailing sub tag is cut and the boundaries between rows become line breaks, one
            // line per row.
            QString r = line.mid(sub + kSub.size());
            r.chop(kSubEnd.size());
            r.replace(kSubEnd + kSub, QStringLiteral("\n"));
            rows = r.split(QLatin1Char('\n'));
        }
        if (c->HasLogic())
            c->SetLogic(m.value(0));
        c->SetExcept(m.value(1) == QLatin1String("1"));
        // The saved table name must match a known table exactly, ignoring case, with regex
        // characters escaped. An unknown name leaves the condition's current table.
        const int table = TableNames().indexOf(QRegularExpression(
            QLatin1Char('^') + QRegularExpression::escape(m.value(2)) + QLatin1Char('$'),
            QRegularExpression::CaseInsensitiveOption));
        if (table >= 0)
            c->SetTableIndex(table);
        // The order matters. The table comes first because it rebuilds the field lists. The range
        // comes next because it resets the comparator to equals. The comparator follows the range,
        // and the aggregate field is set after the range has restricted the aggregate list.
        c->SetRange(m.value(3));
        c->SetComparator(m.value(4));
        c->SetCompareValue(m.value(5));
        // The seventh part holds a field name, which is turned into its caption; an old six-part
        // scheme gives empty text here.
        c->SetAggregateField(c->captionOf(m.value(6)));
        for (const QString& rowText : std::as_const(rows)) {
            const QStringList s = rowText.split(kSep);
            c->AddSubConditions(1);
            const int r = c->RowCount() - 1;
            c->SetRowLogic(r, s.value(0));
            c->SetRowNegate(r, s.value(1) == QLatin1String("1"));
            // The field is set by name, which builds the operator list before the operator is set;
            // an operator not in that list is stored as empty.
            c->SetRowFieldName(r, s.value(2));
            c->SetRowOperator(r, s.value(3));
            c->SetRowValue(r, s.value(4));
        }
    }
    // The change callback runs once, after the whole scheme is loaded.
    changed();
    return true;
}
