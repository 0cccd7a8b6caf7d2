/*
 * Holds the rules of the transfer dialog's upper panel apart from its widgets. Static helpers work
 * on the number box text and on drop-down entries of the forms "number-name" and "name child".
 * UserEntries, RegionCodeByName and RegionChoices query emp_info and dept_info through the TQData
 * passed in, and return empty results when it is null.
 */
#include "TransferDestination.h"

#include "core/DataSet.h"
#include "core/QData.h"
#include "core/RegionTree.h"
#include "core/SqlText.h"

using SqlText::Quoted;

TTransferDestination::TTransferDestination(TQData* data)
    : FData(data)
{
}

QString TTransferDestination::NormalizeNumber(const QString& text)
{
    // Texts of up to two characters are returned unchanged: "1a" stays, while "1a2" becomes "102".
    if (text.size() <= 2)
        return text;
    QString out = text;
    for (QChar& c : out)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            c = QLatin1Char('0');
    return out;
}

int TTransferDestination::UserIndexForNumber(const QStringList& entries, const QString& number)
{
    // Only the first three characters are matched: number "012345" looks for the first entry that
    // starts with "012-".
    if (number.size() < 3)
        return -1;
    const QString head = number.left(3) + QLatin1Char('-');
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].startsWith(head))
            return i;
    return -1;
}

QString TTransferDestination::UserNumber(const QString& entry)
{
    const int dash = entry.indexOf(QLatin1Char('-'));
    // Without a dash the whole entry is the number, and UserName gives an empty name.
    return dash < 0 ? entry : entry.left(dash);
}

QString TTransferDestination::UserName(const QString& entry)
{
    const int dash = entry.indexOf(QLatin1Char('-'));
    return dash < 0 ? QString() : entry.mid(dash + 1);
}

QString TTransferDestination::PrefixWithUser(const QString& entry, const QString& text)
{
    // Entry "012-abc" and text "999456" give "012456". A text of three characters or fewer gives
    // just the number.
    return UserNumber(entry) + text.mid(3);
}

QString TTransferDestination::RegionChoice(const QString& name, const QString& child)
{
    return child.isEmpty() ? name : name + QLatin1Char(' ') + child;
}

void TTransferDestination::SplitRegionChoice(const QString& entry, QString* name, QString* child)
{
    // Splits at the first blank: "north east" gives name "north" and child "east"; with no blank
    // the child is empty.
    const int blank = entry.indexOf(QLatin1Char(' '));
    *name = blank < 0 ? entry : entry.left(blank);
    *child = blank < 0 ? QString() : entry.mid(blank + 1);
}

QStringList TTransferDestination::UserEntries()
{
    QStringList out;
    if (!FData)
        return out;
    TDataSet users(FData->adocMain());
    // A null or empty leadcus_code becomes "001". Entries are ordered by that number, then by
    // name, which falls back to emp_code.
    const QString number = QStringLiteral("case when leadcus_code is null or leadcus_code='' then '001' else leadcus_code end");
    if (!FData->Open(FData->EmpInfoSql(number + QStringLiteral(" as fnumber, ")
                                           + FData->Dialect()->IsNullExpr(QStringLiteral("emp_name"), QStringLiteral("emp_code"))
                                           + QStringLiteral(" as fname"),
                                       QString())
                         + QStringLiteral(" order by fnumber, fname"),
                     &users))
        return out;
    for (int r = 0; r < users.RecordCount(); ++r)
        out << users.Value(r, 0).toString().trimmed() + QLatin1Char('-') + users.Value(r, 1).toString();
    return out;
}

QString TTransferDestination::RegionCodeByName(const QString& name, const QString& parentCode)
{
    if (!FData || name.isEmpty())
        return QString();
    // With no parent, the search covers the subtree of the user's region; with a parent, only its
    // direct children. The lowest code wins when several regions share the name.
    const QString scope = parentCode.isEmpty()
        ? TRegionService::SubtreeLikeCondition(QStringLiteral("dept_code"), FData->UserRegion)
        : TRegionService::ChildrenCondition(QStringLiteral("dept_code"), parentCode);
    return FData
        ->OpenScalar(QStringLiteral("select dept_code from dept_info where dept_name=") + Quoted(name)
                     + QStringLiteral(" and ") + scope + QStringLiteral(" order by dept_code"))
        .toString();
}

QStringList TTransferDestination::RegionChoices(const QString& name)
{
    const QString code = RegionCodeByName(name);
    if (code.isEmpty())
        return {};
    // The region's own name comes first; if the child query fails, it is returned alone.
    QStringList out{name};
    TDataSet children(FData->adocMain());
    if (FData->Open(QStringLiteral("select dept_name from dept_info where ")
                        + TRegionService::ChildrenCondition(QStringLiteral("dept_code"), code)
                        + QStringLiteral(" order by dept_code"),
                    &children))
        for (int r = 0; r < children.RecordCount(); ++r)
            out << RegionChoice(name, children.Value(r, 0).toString());
    return out;
}
