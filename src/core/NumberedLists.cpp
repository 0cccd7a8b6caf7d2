/*
 * Caches numbered drop-down lists per list number as CR-LF-joined strings, with display items in
 * FListItems and the matching values in FListValues. LoadList finds a list's source in kSources
 * (fixed rows, a fixed statement, or one built with the connection's dialect and UserRegion), and
 * a user list with n >= 0 reads usertypeitem. GetListItems loads on demand, but GetListValues only
 * reads the cache, so the items must be asked for first. TextToCode and CodeToText pair items and
 * values by their line index.
 */
#include "NumberedLists.h"

#include "QData.h"
#include "SqlText.h"

#include <QRegularExpression>

using SqlText::Quoted;

namespace {

// The names of the system lists -1 … -10 as list -8 shows them.
const char16_t* const kSystemListNames[] = {u"地区列表",   u"专员编号", u"产品列表", u"员工列表",   u"权限组",
                                            u"产品类别",   u"表名称",   u"下拉列表标题", u"颜色列表", u"积分形式列表"};

// The order of kColours gives each colour its value, 1 to 16; Rgb is not read in this file.
struct TColour {
    const char16_t* Name;
    const char* Rgb;
};
const TColour kColours[] = {{u"浅蓝", "00FFFF"}, {u"黑色", "000000"}, {u"蓝色", "0000FF"}, {u"紫红", "FF00FF"},
                            {u"深灰", "808080"}, {u"绿色", "008000"}, {u"浅绿", "00FF00"}, {u"深红", "800000"},
                            {u"藏青", "000080"}, {u"橄榄", "808000"}, {u"紫色", "800080"}, {u"红色", "FF0000"},
                            {u"银灰", "C0C0C0"}, {u"青色", "008080"}, {u"白色", "FFFFFF"}, {u"黄色", "FFFF00"}};

QString joinLines(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

// Empty text gives no lines rather than one empty line. CR LF, LF and a lone CR each end a line.
QStringList splitLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    return text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

// --- the statements built for the engine and the user ---

QString regionStatement(const TQData& data)
{
    // Indents a region by its code length: a code of length 9 gets 2*(9-5)/4 = 2 spaces. Only
    // codes that begin with the user's region are listed.
    const TDBClass& d = *data.Dialect();
    return QStringLiteral("SELECT ")
        + d.ConcatExpr({d.SpaceExpr(QStringLiteral("2 * (") + d.LengthExpr(QStringLiteral("dept_code")) + QStringLiteral("-5)/4")),
                        QStringLiteral("dept_name")})
        + QStringLiteral(", dept_code from dept_info  where dept_code Like ") + Quoted(data.UserRegion + QLatin1Char('%'))
        + QStringLiteral(" order by dept_code");
}

QString staffStatement(const TQData& data)
{
    const TDBClass& d = *data.Dialect();
    // A missing number shows as '001', and a missing name falls back to emp_code. Only staff whose
    // title group has a row in titlegroup_rights are listed.
    const QString number = d.IsNullExpr(QStringLiteral("leadcus_code"), QStringLiteral("'001'"));
    const QString columns = QStringLiteral("ltrim(")
        + d.ConcatExpr({number, QStringLiteral("'-'"), d.IsNullExpr(QStringLiteral("emp_name"), QStringLiteral("emp_code"))})
        + QStringLiteral(")") + QLatin1Char(',') + number;
    return data.EmpInfoSql(columns, QStringLiteral(" emp_deptcode Like") + Quoted(data.UserRegion + QLatin1Char('%'))
                                        + QStringLiteral(" and exists(select * from titlegroup_rights where TitleGroup_code=emp_titlegroupcode)"))
        + QStringLiteral(" ORDER BY leadcus_code");
}

QString subjectStatement(const TQData& data)
{
    const TDBClass& d = *data.Dialect();
    return QStringLiteral("select ") + d.ConcatExpr({QStringLiteral("fitemcode"), QStringLiteral("' '"), QStringLiteral("fitemname")})
        + QStringLiteral(", fitemcode from Subject");
}

// --- the rows that come before the statement's ---

void systemListRows(QStringList* items, QStringList* values)
{
    // The ten system list titles get values "-1" to "-10"; list -8 appends the UserType rows after
    // them.
    for (int i = 0; i < 10; ++i) {
        *items << QString::fromUtf16(kSystemListNames[i]);
        *values << QString::number(-1 - i);
    }
}

void colourRows(QStringList* items, QStringList* values)
{
    *items = splitLines(TNumberedLists::ColourListItems());
    // Ten items with values from -1 down give the pairs that list -8 reads.
    for (int i = 1; i <= 16; ++i)
        *values << QString::number(i);
}

// Where the rows of a system list come from: fixed rows first, then a fixed statement
// or one built for the engine and the user. A number that is not here (below 0) is
// an empty list.
struct TListSource {
    int Number;
    const char16_t* Sql = nullptr;
    QString (*Statement)(const TQData&) = nullptr;
    void (*FixedRows)(QStringList* items, QStringList* values) = nullptr;
};

// -2 and -4 share one statement. -10 has no source, so it is always empty, and numbers missing
// here, such as -15, load nothing.
const TListSource kSources[] = {
    {-1, nullptr, regionStatement},
    {-2, nullptr, staffStatement},
    {-3, u"select item_name from itemset Where Item_type in ('都是', '产品') order by item_id"},
    {-4, nullptr, staffStatement},
    {-5, u"SELECT titlegroup_name, titlegroup_code from titlegroup_info"},
    {-6, u"SELECT kind_name, kind_id from item_kind"},
    {-7, u"SELECT DisplayName, TableName from tableinfo"},
    {-8, u"SELECT TypeName, TypeID from UserType", nullptr, systemListRows},
    {-9, nullptr, nullptr, colourRows},
    {-10},
    {-11, u"select item_name from itemset Where Item_type in ('都是', '赠品') order by item_id"},
    {-12, u"select StyleName from ScoreStyle"},
    {-13, u"select AwardName from AwardSet"},
    {-14, u"select storeName from Store"},
    {-20, nullptr, subjectStatement},
};

}  // namespace

TNumberedLists::TNumberedLists(TQData* data)
    : FData(data)
{
}

void TNumberedLists::Clear()
{
    FListItems.clear();
    FListValues.clear();
}

QString TNumberedLists::ColourListItems()
{
    QStringList names;
    for (const TColour& c : kColours)
        names << QString::fromUtf16(c.Name);
    return joinLines(names);
}

void TNumberedLists::LoadList(int n, bool reload)
{
    // A cached list is kept unless reload is asked for.
    if (FListItems.contains(n) && !reload)
        return;
    FListItems.remove(n);
    FListValues.remove(n);
    // Without a dialect nothing is loaded, and a list being reloaded has already been dropped.
    if (!FData->Dialect())
        return;
    QString sql;
    QStringList items;
    QStringList values;
    if (n >= 0) {
        sql = QStringLiteral("select ItemName from usertypeitem where TypeID = ") + QString::number(n)
            + QStringLiteral(" order by ItemID");
    }
    // A fixed Sql wins over a built Statement, and fixed rows come before the rows the statement
    // returns.
    for (const TListSource& source : kSources) {
        if (source.Number != n)
            continue;
        if (source.FixedRows)
            source.FixedRows(&items, &values);
        if (source.Sql)
            sql = QString::fromUtf16(source.Sql);
        else if (source.Statement)
            sql = source.Statement(*FData);
    }

    // User lists collect no values. A system list whose statement returns one column uses that
    // column as its value too, as list -3 does.
    if (!sql.isEmpty() && FData->Open(sql)) {
        const TDataSet* q = FData->Query_Temp();
        const int cols = q->FieldCount();
        for (int r = 0; r < q->RecordCount(); ++r) {
            items << q->Value(r, 0).toString();
            if (n < 0)
                values << q->Value(r, cols > 1 ? 1 : 0).toString();
        }
    }
    // An empty list is not cached, so it is read again the next time it is asked for.
    if (items.isEmpty())
        return;  // an empty list is not kept, so it is loaded again next time
    FListItems.insert(n, joinLines(items));
    if (!values.isEmpty())
        FListValues.insert(n, joinLines(values));
}

QString TNumberedLists::GetListItems(int n)
{
    LoadList(n, false);
    return FListItems.value(n);
}

// Does not load the list, so it returns an empty string until the items have been loaded.
QString TNumberedLists::GetListValues(int n) const
{
    return FListValues.value(n);
}

void TNumberedLists::SetListItems(int n, const QString& text)
{
    // Loading first fills the values from the database, which keep their order while the items are
    // replaced. Empty text drops the items, so the next GetListItems reads them again.
    LoadList(n, false);
    if (text.isEmpty())
        FListItems.remove(n);
    else
        FListItems.insert(n, text);
}

QString TNumberedLists::TextToCode(int n, const QString& displayText)
{
    const QStringList items = splitLines(GetListItems(n));
    const QStringList values = splitLines(GetListValues(n));
    const int i = items.indexOf(displayText);
    // A text whose index has no value returns the text itself.
    return (i >= 0 && i < values.size()) ? values.at(i) : displayText;
}

QString TNumberedLists::CodeToText(int n, const QString& code)
{
    const QStringList items = splitLines(GetListItems(n));
    const QStringList values = splitLines(GetListValues(n));
    const int i = values.indexOf(code);
    return (i >= 0 && i < items.size()) ? items.at(i) : code;
}
