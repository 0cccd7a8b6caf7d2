/*
 * Answers permission questions against the user's list of right codes. It builds a code from a
 * family prefix and a table word, then tests for an exact entry or, for kind -1, for any code that
 * begins with the family prefix. The table word comes from RightsTableWord, so every table and
 * query check depends on it. Other rights map an enum value to the last word of a SYS.OTHER code.
 * The administrator case is decided from the bare code SYS or from the login name.
 */
#include "UserRights.h"

QString TUserRights::RightsTableWord(const QString& table)
{
    // Only the first underscore counts. t_family_member gives FAMILY_MEMBER, and a name with no
    // underscore, such as orders, is upper-cased whole to ORDERS.
    const int underscore = table.indexOf(QLatin1Char('_'));
    return (underscore >= 0 ? table.mid(underscore + 1) : table).toUpper();
}

bool TUserRights::hasPrefix(const QString& prefix) const
{
    // This is a linear scan over every code. It is reached only for kind -1 with a prefix ending
    // in a dot, so the bare code SYS never matches SYS.
    for (const QString& r : FCodes)
        if (r.startsWith(prefix))
            return true;
    return false;
}

bool TUserRights::HasTableRight(const QString& table, int kind) const
{
    switch (kind) {
    // For example, table t_familymember with kind 1 is true only if the exact code
    // SYS.ADD.FAMILYMEMBER is in the list.
    case 1: return hasExact(QStringLiteral("SYS.ADD.") + RightsTableWord(table));
    case 2: return hasExact(QStringLiteral("SYS.MOD.") + RightsTableWord(table));
    case 3: return hasExact(QStringLiteral("SYS.DEL.") + RightsTableWord(table));
    // Kind -1 ignores the table: any code under SYS., for any table or family, makes it true.
    case -1: return hasPrefix(QStringLiteral("SYS."));
    // Any other kind, including 0, asks for SYS. followed by the table word.
    default: return hasExact(QStringLiteral("SYS.") + RightsTableWord(table));
    }
}

bool TUserRights::HasQueryRight(const QString& table, int kind) const
{
    switch (kind) {
    case 1: return hasExact(QStringLiteral("SYS.QUE.") + RightsTableWord(table));
    case 2: return hasExact(QStringLiteral("SYS.EXCEL.") + RightsTableWord(table));
    case 3: return hasExact(QStringLiteral("SYS.PRI.") + RightsTableWord(table));
    case -1: return hasPrefix(QStringLiteral("SYS."));
    default: return hasExact(QStringLiteral("SYS.") + RightsTableWord(table));
    }
}

bool TUserRights::HasAnalyzeRight(int kind) const
{
    switch (kind) {
    case 1: return hasExact(QStringLiteral("SYS.ANALYZE.EXCEL"));
    case 2: return hasExact(QStringLiteral("SYS.ANALYZE.PRINT"));
    case 3: return hasExact(QStringLiteral("SYS.ANALYZE.QUE"));
    // Any SYS.ANALYZE. code counts, so holding only SYS.ANALYZE.PRINT already satisfies kind -1.
    case -1: return hasPrefix(QStringLiteral("SYS.ANALYZE."));
    default: return hasExact(QStringLiteral("SYS.ANALYZE."));
    }
}

namespace {

// The last word of the SYS.OTHER code of a right.
QString otherRightWord(TOtherRight right)
{
    switch (right) {
    // Administrator has no SYS.OTHER word. It falls through to the empty result, and HasOtherRight
    // decides it before ever calling here.
    case TOtherRight::Administrator: break;
    case TOtherRight::ChangeCustomers: return QStringLiteral("CHANGE");
    case TOtherRight::CheckDuplicates: return QStringLiteral("REPEAT");
    case TOtherRight::SeeSubRegions: return QStringLiteral("DOWN");
    case TOtherRight::ChangeImportantFields: return QStringLiteral("IMPORTANT");
    case TOtherRight::BatchUpdate: return QStringLiteral("UPDATE");
    case TOtherRight::MaintainRegions: return QStringLiteral("SETAREA");
    case TOtherRight::SystemManagement: return QStringLiteral("ADM");
    case TOtherRight::SearchAllCustomers: return QStringLiteral("SEARCHALL");
    case TOtherRight::SendSms: return QStringLiteral("SMS");
    case TOtherRight::Orders: return QStringLiteral("BILL");
    case TOtherRight::Stock: return QStringLiteral("STOCK");
    }
    return QString();
}

}  // namespace

bool TUserRights::HasOtherRight(TOtherRight right, const QString& loginName) const
{
    // The login name is compared lower-cased, so Manager and MANAGER count as manager whatever the
    // code list holds.
    if (right == TOtherRight::Administrator)
        return hasExact(QStringLiteral("SYS")) || loginName.toLower() == QLatin1String("manager");
    return hasExact(QStringLiteral("SYS.OTHER.") + otherRightWord(right));
}
