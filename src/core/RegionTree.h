#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>

class TQData;

// Texts the region maintenance shows to the user.
namespace RegionMessages {
inline const QString NoNode = QStringLiteral("请首先选择一个节点。");
inline const QString HasCustomers = QStringLiteral("当前地区有数据存在，不能删除。");
inline const QString ConfirmDelete = QStringLiteral("当前地区及其所有下级地区，是否继续？");
inline const QString MoveUnderItself = QStringLiteral("不能调整到自己的下级地区.");
inline const QString MoveUnderSameParent = QStringLiteral("原来已经是这个上级地区了.");
inline const QString ChildrenFull = QStringLiteral("该地区的下级编号已满，不能再增加。");
}  // namespace RegionMessages

// What a region operation gives back: success, the code it made (add, move), and
// otherwise the text to show (a refusal or the database's message).
struct TRegionOutcome {
    bool Ok = false;
    QString Code;
    QString Message;

    static TRegionOutcome Success(const QString& code = QString()) { return {true, code, QString()}; }
    static TRegionOutcome Refused(const QString& message) { return {false, QString(), message}; }
};

// Result of a batch add of child regions.
struct TBatchAddResult {
    QStringList Codes;        // codes of the regions made, in the order of the names
    QStringList FailedUsers;  // names whose user could not be created (login name taken, ...)
    QString Message;          // why the batch stopped early; empty when every name was added
    bool Ok() const { return Message.isEmpty(); }
};

// The region tree of dept_info without windows: the code scheme and the maintenance
// the main window offers on the tree (add, delete, batch add, move, area texts).
//
// Region codes are texts: "0.001" is the whole company (its parent is "0"); a child's
// code is its parent's code, "." and a three-digit number 000–999. Subtrees are
// selected by a range on the code (from the code itself up to the code followed by
// "/", which sorts just above "."), which the indexes serve on both engines.
//
// Every failure is logged ("TRegionService.<operation>: " + error) and given back
// as a value; nothing here shows a window.
class TRegionService {
public:
    explicit TRegionService(TQData* data);

    // --- the code scheme ---
    static QString TopCode() { return QStringLiteral("0.001"); }
    static QString RootParentCode() { return QStringLiteral("0"); }
    static constexpr int MaxChildNumber = 999;
    // The code less its last four characters ("0.001" → "0"); empty for shorter codes.
    static QString ParentCode(const QString& code);
    // Level of a code: "0.001" 1, "0.001.002" 2; 0 for "0" and for texts that are no code.
    static int Depth(const QString& code);
    // "0" followed by one or more groups of "." and three digits.
    static bool IsValidCode(const QString& code);
    // The code is `root` itself or lies below it.
    static bool IsInSubtree(const QString& code, const QString& root);
    // parent + "." + the number in three digits.
    static QString ChildCode(const QString& parentCode, int number);
    // The number after the last "." (-1 when there is none or it is no number).
    static int ChildNumber(const QString& code);
    // The code after the last child: its number plus one, zero-padded to the width the
    // old number had, after the unchanged prefix; the first child (".001") when there
    // is no child yet. Empty when the number would not fit (after 999).
    static QString NextChildCode(const QString& parentCode, const QString& lastChildCode);
    // The lowest number 000–999 of `parentCode` that none of `childCodes` uses; empty
    // when all are taken.
    static QString FirstFreeChildCode(const QString& parentCode, const QStringList& childCodes);

    // --- SQL conditions (no leading blank) ---
    // The region and everything below it, as a range: "(col>='c' and col<'c/')". For
    // columns that compare byte-wise (the code columns: binary on SQLite, C collation
    // on PostgreSQL).
    static QString SubtreeCondition(const QString& column, const QString& code);
    // The same as a pattern, right under any collation: "(col='c' or col LIKE 'c.%')".
    static QString SubtreeLikeCondition(const QString& column, const QString& code);
    // The direct children: "col LIKE 'c.___'".
    static QString ChildrenCondition(const QString& column, const QString& code);
    // Names of a batch add: one a line, trimmed, blank lines left out, in order.
    static QStringList BatchNames(const QString& text);

    // --- reading ---
    // Codes of the direct children in code order; false when the query failed.
    bool ReadChildCodes(const QString& code, QStringList* children);
    bool RegionExists(const QString& code);
    // The code a new child of `parentCode` gets (NextChildCode after the last child in
    // the table), or the refusal ChildrenFull.
    TRegionOutcome NewChildCode(const QString& parentCode);

    // --- maintenance ---
    // Inserts a child region with the name; Code is the new code.
    TRegionOutcome AddChild(const QString& parentCode, const QString& name);
    // Refused with HasCustomers when a customer (also one in the recycle bin) belongs
    // to the region or a region below it.
    TRegionOutcome CheckDelete(const QString& code);
    // Deletes the region and its whole subtree from `table` (the tree's table and code
    // column), after CheckDelete, in one transaction. Users and log entries of the
    // deleted regions are left as they are.
    TRegionOutcome DeleteSubtree(const QString& code, const QString& table = QStringLiteral("dept_info"),
                                 const QString& idField = QStringLiteral("dept_code"));

    // Which customers an area-text rebuild touches.
    enum class TAreaScope {
        Region,             // the customers of the region itself
        RegionAndChildren,  // also those of its direct children (their text holds its name)
        Subtree             // the region and everything below it
    };
    // Rewrites cm.cm_area of the customers in scope: the parent region's name, "-"
    // and the region's name for codes longer than five characters, the region's name
    // alone otherwise, blanks removed. A missing parent row gives an empty parent part;
    // a customer whose own region has no row keeps its text.
    bool RebuildAreaText(const QString& code, TAreaScope scope);
    // The UPDATE statement behind RebuildAreaText for a WHERE condition on cm.
    QString AreaTextSql(const QString& condition) const;

    // Appends one child per name (BatchNames order) under `parentCode`. With
    // `withUsers` each new region also gets a user: login name and name = the region's
    // name, home region = the new region, permission group `groupCode`, the full
    // number ranges 000–999 and no password (an empty emp_pwd: the login takes it as
    // the empty password until the user sets one). A user that cannot be created (the
    // login name exists) is listed in FailedUsers; the region stays.
    TBatchAddResult AddChildren(const QString& parentCode, const QStringList& names, bool withUsers,
                                const QVariant& groupCode);

    // Refusals of a move of `oldCode` under `destCode` (no node, under itself or a
    // descendant, under its current parent, destination full). Code is the code the
    // region would get: the lowest free number of the destination.
    TRegionOutcome CheckMove(const QString& oldCode, const QString& destCode);
    // Moves the region with its whole subtree under `destCode`, in one transaction:
    // the region codes and parents, the customers' regions (their detail rows follow
    // by the cascading keys), the users' home regions, the log regions, the region
    // prices, the member levels of the regions, the undo data of the last transfer and
    // the area texts. The daily log gets "调整节点：" old "->" new and "成功" or "失败".
    TRegionOutcome Move(const QString& oldCode, const QString& destCode);
    // The statements of a move, in the order they run.
    QStringList MoveStatements(const QString& oldCode, const QString& newCode) const;

private:
    bool exec(const QString& operation, const QString& sql, QString* error = nullptr);
    TQData* FData;
};
