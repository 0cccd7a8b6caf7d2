/*
 * Manages the region tree stored in dept_info. Its codes are "0" followed by one or more
 * three-digit groups, such as "0.001.005", and a node's parent is its code minus the last four
 * characters. Static helpers build and check codes and produce SQL conditions selecting a subtree
 * or the direct children. The instance methods run their SQL through the data module, mostly on
 * its shared Query_Temp. Each successful add, delete or move reloads numbered list -1 so names
 * shown elsewhere follow the tree; deleting and moving each run in one transaction, and moving
 * rewrites the code prefix in every table that stores region codes.
 */
#include "RegionTree.h"

#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TransactionGuard.h"

#include <QRegularExpression>
#include <QSet>

using SqlText::Quoted;

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Zero-pads to three digits, so 7 gives "007"; numbers above 999 keep all their digits.
QString number3(int n)
{
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

}  // namespace

// FData is used without null checks throughout, so the service needs a data module that outlives
// it.
TRegionService::TRegionService(TQData* data)
    : FData(data)
{
}

// ---------------------------------------------------------------------------
// the code scheme

QString TRegionService::ParentCode(const QString& code)
{
    // Example: "0.001.005" gives "0.001", and "0.001" gives "0"; anything shorter than five
    // characters has no parent and gives an empty string.
    if (code.size() < 5)
        return QString();
    return code.left(code.size() - 4);
}

int TRegionService::Depth(const QString& code)
{
    // An invalid code has depth 0; otherwise the depth is the number of groups, e.g. "0.001.005"
    // (nine characters) gives (9-1)/4 = 2.
    if (!IsValidCode(code))
        return 0;
    return (code.size() - 1) / 4;
}

bool TRegionService::IsValidCode(const QString& code)
{
    // Matches only "0" followed by at least one dot with exactly three digits after each dot; "0"
    // alone is invalid.
    static const QRegularExpression re(QStringLiteral("^0(\\.[0-9]{3})+$"));
    return re.match(code).hasMatch();
}

bool TRegionService::IsInSubtree(const QString& code, const QString& root)
{
    // An empty root contains nothing.
    if (root.isEmpty())
        return false;
    // Requiring the dot makes the prefix end on a group boundary: a code is inside only when it is
    // the root or continues it with a new group.
    return code == root || code.startsWith(root + QLatin1Char('.'));
}

QString TRegionService::ChildCode(const QString& parentCode, int number)
{
    return parentCode + QLatin1Char('.') + number3(number);
}

int TRegionService::ChildNumber(const QString& code)
{
    // The number after the last dot, e.g. 5 for "0.001.005"; no dot, a trailing dot or non-digits
    // give -1.
    const int dot = code.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == code.size() - 1)
        return -1;
    bool ok = false;
    const int n = code.mid(dot + 1).toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

QString TRegionService::NextChildCode(const QString& parentCode, const QString& lastChildCode)
{
    // A parent with no children gets child number 001 first.
    if (lastChildCode.isEmpty())
        return ChildCode(parentCode, 1);
    const int dot = lastChildCode.lastIndexOf(QLatin1Char('.'));
    const QString prefix = dot >= 0 ? lastChildCode.left(dot + 1) : QString();
    // The digits after the last child's last dot; their width, not a fixed three, decides what
    // fits.
    const QString digits = lastChildCode.mid(dot + 1);
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    // A last child without a numeric tail gives an empty string, which NewChildCode reports as
    // full.
    if (!ok || digits.isEmpty())
        return QString();
    const QString next = QString::number(n + 1);
    // The number keeps its width; a number that needs more digits does not fit.
    if (next.size() > digits.size())
        return QString();
    // Example: last child "0.001.009" gives "0.001.010"; after "0.001.999", the next number 1000
    // is too wide and the result is empty.
    return prefix + next.rightJustified(digits.size(), QLatin1Char('0'));
}

QString TRegionService::FirstFreeChildCode(const QString& parentCode, const QStringList& childCodes)
{
    QSet<int> taken;
    const QString prefix = parentCode + QLatin1Char('.');
    // Only the three characters right after the parent's prefix are read, so a grandchild such as
    // "<parent>.005.002" also marks 5 as taken.
    for (const QString& c : childCodes) {
        if (!c.startsWith(prefix))
            continue;
        bool ok = false;
        const int n = c.mid(prefix.size(), 3).toInt(&ok);
        if (ok)
            taken.insert(n);
    }
    // The lowest free number from 0 upward wins; e.g. children ending in 000, 001 and 003 give the
    // code ending in 002. An empty string means every number up to MaxChildNumber is in use.
    for (int i = 0; i <= MaxChildNumber; ++i)
        if (!taken.contains(i))
            return ChildCode(parentCode, i);
    return QString();
}

QString TRegionService::SubtreeCondition(const QString& column, const QString& code)
{
    // Example for "0.001": column>='0.001' and column<'0.001/'. Descendants begin with "0.001.",
    // and '.' sorts just before '/' in character order, while a sibling such as "0.002" sorts
    // after the bound. Under a character-by-character comparison the range therefore holds exactly
    // the subtree.
    return QLatin1Char('(') + column + QStringLiteral(">=") + Quoted(code) + QStringLiteral(" and ") + column
        + QLatin1Char('<') + Quoted(code + QLatin1Char('/')) + QLatin1Char(')');
}

QString TRegionService::SubtreeLikeCondition(const QString& column, const QString& code)
{
    // Selects the same set as SubtreeCondition, but by LIKE; the code's own characters are escaped
    // so only the trailing % acts as a wildcard.
    return QLatin1Char('(') + column + QLatin1Char('=') + Quoted(code) + QStringLiteral(" or ") + column
        + QStringLiteral(" LIKE ") + Quoted(SqlText::EscapeLike(code + QLatin1Char('.')) + QLatin1Char('%'))
        + SqlText::LikeEscapeClause() + QLatin1Char(')');
}

QString TRegionService::ChildrenCondition(const QString& column, const QString& code)
{
    // Three single-character wildcards after "code." match direct children only, because LIKE must
    // cover the whole value and a grandchild is four characters longer.
    return column + QStringLiteral(" LIKE ") + Quoted(SqlText::EscapeLike(code + QLatin1Char('.')) + QStringLiteral("___"))
        + SqlText::LikeEscapeClause();
}

QStringList TRegionService::BatchNames(const QString& text)
{
    QStringList names;
    // Lines split on any style of line ending; names are trimmed and blank lines dropped.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& line : lines) {
        const QString name = line.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// ---------------------------------------------------------------------------
// reading

bool TRegionService::exec(const QString& operation, const QString& sql, QString* error)
{
    // Exec runs on Query_Temp, whose last error explains a failure; without a connection there is
    // no dataset and a fixed text is used.
    if (FData->Exec(sql))
        return true;
    const QString text = FData->Query_Temp() ? FData->Query_Temp()->LastError() : QStringLiteral("没有连接数据库");
    WriteLog(QStringLiteral("TRegionService.") + operation + QStringLiteral(": ") + text);
    // The log gets the error text in every case; the caller gets it only when it passes a place
    // for it.
    if (error)
        *error = text;
    return false;
}

bool TRegionService::ReadChildCodes(const QString& code, QStringList* children)
{
    children->clear();
    // Ordered by code, so with equal-width codes the last entry has the highest number, which
    // NewChildCode relies on.
    if (!FData->Open(QStringLiteral("select dept_code from dept_info where ") + ChildrenCondition(QStringLiteral("dept_code"), code)
                     + QStringLiteral(" order by dept_code")))
        return false;
    TDataSet* q = FData->Query_Temp();
    for (int r = 0; r < q->RecordCount(); ++r)
        *children << q->Value(r, 0).toString();
    return true;
}

bool TRegionService::RegionExists(const QString& code)
{
    // A failed count gives a null value, read as 0, so the region counts as missing.
    return FData->OpenScalar(QStringLiteral("select count(*) from dept_info where dept_code=") + Quoted(code)).toInt() > 0;
}

TRegionOutcome TRegionService::NewChildCode(const QString& parentCode)
{
    QStringList children;
    // A failed read reports Query_Temp's error; without a connection the message is empty.
    if (!ReadChildCodes(parentCode, &children))
        return TRegionOutcome::Refused(FData->Query_Temp() ? FData->Query_Temp()->LastError() : QString());
    // The new code follows the highest existing child rather than filling a gap; only CheckMove
    // reuses gaps, through FirstFreeChildCode.
    const QString code = NextChildCode(parentCode, children.isEmpty() ? QString() : children.last());
    if (code.isEmpty())
        return TRegionOutcome::Refused(RegionMessages::ChildrenFull);
    return TRegionOutcome::Success(code);
}

// ---------------------------------------------------------------------------
// maintenance

TRegionOutcome TRegionService::AddChild(const QString& parentCode, const QString& name)
{
    if (parentCode.isEmpty())
        return TRegionOutcome::Refused(RegionMessages::NoNode);
    QString error;
    // Another workstation may take the same number at the same moment; the unique
    // key refuses the second insert, and the next number is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const TRegionOutcome next = NewChildCode(parentCode);
        // Either reading the children failed or the numbers are used up; no insert is tried.
        if (!next.Ok)
            return next;
        if (exec(QStringLiteral("AddChild"),
                 QStringLiteral("insert into dept_info (dept_code, dept_fatherid, dept_name) values (") + Quoted(next.Code)
                     + QLatin1Char(',') + Quoted(parentCode) + QLatin1Char(',') + Quoted(name) + QLatin1Char(')'),
                 &error)) {
            // List -1 is reloaded so that code lookups find the new region's name.
            FData->LoadList(-1, true);
            return TRegionOutcome::Success(next.Code);
        }
    }
    // After three failed inserts, the last statement's error is returned.
    return TRegionOutcome::Refused(error);
}

TRegionOutcome TRegionService::CheckDelete(const QString& code)
{
    if (code.isEmpty())
        return TRegionOutcome::Refused(RegionMessages::NoNode);
    // Customers anywhere in the subtree block the delete.
    const QVariant n =
        FData->OpenScalar(QStringLiteral("select count(*) from cm where ") + SubtreeCondition(QStringLiteral("cm_areaname"), code));
    // An invalid value means the count query failed rather than returning zero.
    if (!n.isValid())
        return TRegionOutcome::Refused(FData->Query_Temp() ? FData->Query_Temp()->LastError() : QString());
    if (n.toLongLong() > 0)
        return TRegionOutcome::Refused(RegionMessages::HasCustomers);
    return TRegionOutcome::Success(code);
}

TRegionOutcome TRegionService::DeleteSubtree(const QString& code, const QString& table, const QString& idField)
{
    // The transaction begins before the check, so the count and the delete run inside the same
    // transaction.
    TTransactionGuard guard(FData->adocMain());
    if (!guard.Begun()) {
        WriteLog(QStringLiteral("TRegionService.DeleteSubtree: ") + guard.LastError());
        return TRegionOutcome::Refused(guard.LastError());
    }
    const TRegionOutcome check = CheckDelete(code);
    // Returning leaves the unfinished transaction to the guard, as in Move.
    if (!check.Ok)
        return check;
    QString error;
    // table and idField go into the SQL unquoted; idField must hold region codes for the subtree
    // condition to select the right rows.
    if (!exec(QStringLiteral("DeleteSubtree"),
              QStringLiteral("delete from ") + table + QStringLiteral(" where ") + SubtreeCondition(idField, code), &error))
        return TRegionOutcome::Refused(error);
    if (!guard.Commit()) {
        WriteLog(QStringLiteral("TRegionService.DeleteSubtree: ") + guard.LastError());
        return TRegionOutcome::Refused(guard.LastError());
    }
    // The list is reloaded only after a successful commit.
    FData->LoadList(-1, true);
    return TRegionOutcome::Success(code);
}

QString TRegionService::AreaTextSql(const QString& condition) const
{
    // The dialect is dereferenced without a check, so this needs a connection.
    const TDBClass& d = *FData->Dialect();
    const QString sub = d.SubstringFunc();
    const QString len = d.LengthExpr(QStringLiteral("cm.cm_areaname"));
    // The parent's code as SQL: for an area code longer than five characters, the code without its
    // last four; otherwise an empty string, which matches no region.
    const QString parentCode = d.IfExpr(len + QStringLiteral(">5"),
                                        sub + QStringLiteral("(cm.cm_areaname, 1, ") + len + QStringLiteral("-4)"),
                                        QStringLiteral("''"));
    // The parent's name followed by "-", or empty when no parent row exists, so a top region shows
    // only its own name.
    const QString parentPart = d.IsNullExpr(QStringLiteral("(select ") + d.ConcatExpr({QStringLiteral("p.dept_name"), QStringLiteral("'-'")})
                                                + QStringLiteral(" from dept_info p where p.dept_code=") + parentCode
                                                + d.LimitClause(1) + QLatin1Char(')'),
                                            QStringLiteral("''"));
    const QString ownPart = QStringLiteral("(select r.dept_name from dept_info r where r.dept_code=cm.cm_areaname")
        + d.LimitClause(1) + QLatin1Char(')');
    // Blanks and ideographic blanks go, as in RegionDisplayName; the text is cut to the column.
    const QString text = sub + QStringLiteral("(replace(replace(") + d.ConcatExpr({parentPart, ownPart})
        + QStringLiteral(", ' ', ''), '") + QChar(0x3000) + QStringLiteral("', ''), 1, 100)");
    // When the built text comes out null, cm_area keeps its current value.
    return QStringLiteral("UPDATE cm set cm_area=") + d.IsNullExpr(text, QStringLiteral("cm_area")) + QStringLiteral(" where ")
        + condition;
}

bool TRegionService::RebuildAreaText(const QString& code, TAreaScope scope)
{
    const QString column = QStringLiteral("cm_areaname");
    QString condition;
    switch (scope) {
    // Only customers whose area is exactly the code.
    case TAreaScope::Region:
        condition = column + QLatin1Char('=') + Quoted(code);
        break;
    // The region and its direct children as matched by ChildrenCondition; grandchildren are left
    // out.
    case TAreaScope::RegionAndChildren:
        condition = QLatin1Char('(') + column + QLatin1Char('=') + Quoted(code) + QStringLiteral(" or ")
            + ChildrenCondition(column, code) + QLatin1Char(')');
        break;
    // Every customer in the whole subtree.
    case TAreaScope::Subtree:
        condition = SubtreeCondition(column, code);
        break;
    }
    // The result tells only whether the update ran, not how many rows changed.
    return exec(QStringLiteral("RebuildAreaText"), AreaTextSql(condition));
}

TBatchAddResult TRegionService::AddChildren(const QString& parentCode, const QStringList& names, bool withUsers,
                                            const QVariant& groupCode)
{
    TBatchAddResult result;
    // Without a parent nothing is added and Codes stays empty.
    if (parentCode.isEmpty()) {
        result.Message = RegionMessages::NoNode;
        return result;
    }
    for (const QString& raw : names) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        const TRegionOutcome added = AddChild(parentCode, name);
        // The first region that cannot be added stops the batch; the regions already added stay
        // and are listed in Codes.
        if (!added.Ok) {
            result.Message = added.Message;
            break;
        }
        result.Codes << added.Code;
        // A user row is made only when withUsers is set and a group code is given.
        if (!withUsers || groupCode.isNull() || !groupCode.isValid())
            continue;
        bool numeric = false;
        const qint64 group = groupCode.toLongLong(&numeric);
        // A group code that is not a number skips this user but not the remaining regions.
        if (!numeric) {
            result.FailedUsers << name;
            continue;
        }
        // The user's code and name are both the region name, with an empty emp_pwd. A failed
        // insert lists the name in FailedUsers, and the batch goes on.
        if (!exec(QStringLiteral("AddChildren"),
                  QStringLiteral("INSERT into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, emp_pwd, pid1, pid2, pid3, pid4) VALUES (")
                      + Quoted(name) + QLatin1Char(',') + Quoted(name) + QLatin1Char(',') + Quoted(added.Code) + QLatin1Char(',')
                      + QString::number(group) + QStringLiteral(",'','000','999','000','999')")))
            result.FailedUsers << name;
    }
    // One more reload after the batch, also when it stopped early.
    FData->LoadList(-1, true);
    return result;
}

// ---------------------------------------------------------------------------
// moving a region

TRegionOutcome TRegionService::CheckMove(const QString& oldCode, const QString& destCode)
{
    if (oldCode.isEmpty() || destCode.isEmpty())
        return TRegionOutcome::Refused(RegionMessages::NoNode);
    // A move into the region itself or below it is refused.
    if (IsInSubtree(destCode, oldCode))
        return TRegionOutcome::Refused(RegionMessages::MoveUnderItself);
    // A move under the current parent would change nothing.
    if (ParentCode(oldCode) == destCode)
        return TRegionOutcome::Refused(RegionMessages::MoveUnderSameParent);
    if (!RegionExists(oldCode) || !RegionExists(destCode))
        return TRegionOutcome::Refused(RegionMessages::NoNode);
    QStringList children;
    if (!ReadChildCodes(destCode, &children))
        return TRegionOutcome::Refused(FData->Query_Temp() ? FData->Query_Temp()->LastError() : QString());
    // The moved region takes the lowest free number under the destination, so gaps left by
    // deletions are filled.
    const QString newCode = FirstFreeChildCode(destCode, children);
    if (newCode.isEmpty())
        return TRegionOutcome::Refused(RegionMessages::ChildrenFull);
    return TRegionOutcome::Success(newCode);
}

QStringList TRegionService::MoveStatements(const QString& oldCode, const QString& newCode) const
{
    const TDBClass& d = *FData->Dialect();
    const QString sub = d.SubstringFunc();
    const QString n = QString::number(oldCode.size() + 1);
    // new prefix + the rest of the column after the old prefix
    auto rewritten = [&](const QString& column) {
        // Keeps at most 100 characters of the tail after the old prefix.
        return d.ConcatExpr({Quoted(newCode), sub + QLatin1Char('(') + column + QLatin1Char(',') + n + QStringLiteral(", 100)")});
    };
    auto move = [&](const QString& table, const QString& column) {
        return QStringLiteral("UPDATE ") + table + QStringLiteral(" set ") + column + QLatin1Char('=') + rewritten(column)
            + QStringLiteral(" where ") + SubtreeCondition(column, oldCode);
    };
    QStringList sql;
    // Codes in dept_info are rewritten first, because the next statement finds the moved rows by
    // their new codes.
    sql << move(QStringLiteral("dept_info"), QStringLiteral("dept_code"));
    sql << QStringLiteral("UPDATE dept_info set dept_fatherid=") + sub + QStringLiteral("(dept_code, 1, ")
            + d.LengthExpr(QStringLiteral("dept_code")) + QStringLiteral("-4) where ")
            + SubtreeCondition(QStringLiteral("dept_code"), newCode);
    // The same prefix rewrite is applied to syslog, emp_info, dept_itemset and cm, each limited to
    // the old subtree.
    sql << move(QStringLiteral("syslog"), QStringLiteral("fareaname"));
    // The users' home regions (their login names stay).
    sql << move(QStringLiteral("emp_info"), QStringLiteral("emp_deptcode"));
    sql << move(QStringLiteral("dept_itemset"), QStringLiteral("dept_code"));
    // Member levels of a region; this column compares by the server's collation on
    // PostgreSQL, so the subtree is taken by pattern.
    sql << QStringLiteral("UPDATE member set fdeptcode=") + rewritten(QStringLiteral("fdeptcode")) + QStringLiteral(" where ")
            + SubtreeLikeCondition(QStringLiteral("fdeptcode"), oldCode);
    // The customers; their detail rows follow through the cascading foreign keys.
    sql << move(QStringLiteral("cm"), QStringLiteral("cm_areaname"));
    // Undo data of the last transfer: its first 100-character slice is a region code.
    const QString firstSlice = sub + QLatin1Char('(')
        + d.ConcatExpr({Quoted(newCode), sub + QStringLiteral("(modifyhistory,") + n + QLatin1Char(',')
                                             + QString::number(100 - oldCode.size()) + QLatin1Char(')'),
                        d.SpaceExpr(QStringLiteral("100"))})
        + QStringLiteral(", 1, 100)");
    // The first slice becomes the new code, then the rest of the old slice after the old code,
    // then spaces, all cut back to 100, so the slice keeps its width whatever the code lengths.
    // The 300 characters from position 101 follow unchanged. Only rows whose history starts with
    // the old code followed by a space (the region itself) or a dot (a region below it) are
    // touched.
    sql << QStringLiteral("UPDATE cm set modifyhistory=")
            + d.ConcatExpr({firstSlice, sub + QStringLiteral("(modifyhistory, 101, 300)")}) + QStringLiteral(" where modifyhistory LIKE ")
            + Quoted(SqlText::EscapeLike(oldCode + QLatin1Char(' ')) + QLatin1Char('%')) + SqlText::LikeEscapeClause()
            + QStringLiteral(" or modifyhistory LIKE ") + Quoted(SqlText::EscapeLike(oldCode + QLatin1Char('.')) + QLatin1Char('%'))
            + SqlText::LikeEscapeClause();
    // Last, cm_area is rebuilt for every customer of the new subtree, since the parent name in its
    // text has changed.
    sql << AreaTextSql(SubtreeCondition(QStringLiteral("cm_areaname"), newCode));
    return sql;
}

TRegionOutcome TRegionService::Move(const QString& oldCode, const QString& destCode)
{
    // CheckMove also picks the new code, reading the destination's children before the transaction
    // begins.
    const TRegionOutcome check = CheckMove(oldCode, destCode);
    if (!check.Ok)
        return check;
    const QString newCode = check.Code;
    const QString logLine = QStringLiteral("调整节点：") + oldCode + QStringLiteral("->") + newCode;
    // Each failure path logs the move line marked "失败" and returns the error.
    auto failed = [&](const QString& error) {
        WriteLog(logLine + QStringLiteral("失败"));
        return TRegionOutcome::Refused(error);
    };

    // All statements share one transaction, so when one of them fails, every table is left as it
    // was.
    TTransactionGuard guard(FData->adocMain());
    if (!guard.Begun()) {
        WriteLog(QStringLiteral("TRegionService.Move: ") + guard.LastError());
        return failed(guard.LastError());
    }
    QString error;
    for (const QString& sql : MoveStatements(oldCode, newCode))
        if (!exec(QStringLiteral("Move"), sql, &error))
            return failed(error);  // the guard rolls everything back
    if (!guard.Commit()) {
        WriteLog(QStringLiteral("TRegionService.Move: ") + guard.LastError());
        return failed(guard.LastError());
    }
    // Success is logged and list -1 reloaded only after the commit.
    WriteLog(logLine + QStringLiteral("成功"));
    FData->LoadList(-1, true);
    return TRegionOutcome::Success(newCode);
}
