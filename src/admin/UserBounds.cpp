/*
 * Decides whether the logged-in actor may change a stored user, or place a user in a region and
 * rights group. MayChange judges a stored user and MayPlace judges a target region and group.
 * MaySave and MayChangeRow read those values from a dataset of emp_info, and MayChangeLogin loads
 * the stored row by login. Every refusal goes through refuse, which logs it, fills the text and
 * returns false. An actor whose login is the manager name passes MayChange and MayPlace at once.
 */
#include "UserBounds.h"

#include "InfoEdit.h"

#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/RegionTree.h"

namespace {

const QString kCode = QStringLiteral("emp_code");
const QString kRegion = QStringLiteral("emp_deptcode");
const QString kGroup = QStringLiteral("emp_titlegroupcode");

// Formats and trims a value, so codes padded with spaces compare equal to unpadded ones.
QString text(const QVariant& value)
{
    return TDataSet::FormatValue(value).trimmed();
}

}  // namespace

TUserBounds::TUserBounds(TQData* data)
    : FData(data)
{
}

QString TUserBounds::ManagerOnlyText()
{
    return QStringLiteral("只有系统管理员 manager 本人才能修改 manager 的资料和密码。");
}

bool TUserBounds::ActorIsManager() const
{
    // Returns false when there is no login data.
    return FData && TInfoEdit::IsManagerName(FData->LoginName);
}

bool TUserBounds::refuse(const QString& message, QString* refusal) const
{
    // Each refusal is logged with the actor's login, even when the caller asks for no text.
    WriteLog(QStringLiteral("TUserBounds: ") + (FData ? FData->LoginName : QString()) + QStringLiteral(": ") + message);
    if (refusal)
        *refusal = message;
    return false;
}

bool TUserBounds::inRegion(const QString& region) const
{
    return TRegionService::IsInSubtree(region, FData->UserRegion);
}

bool TUserBounds::missingRights(const QVariant& group, QStringList* missing, QString* error) const
{
    missing->clear();
    // An empty group holds no rights, so nothing is missing and the check passes.
    if (text(group).isEmpty())
        return true;
    TDataSet q(FData->adocMain());
    q.SetSQL(QStringLiteral("select rights_code from titlegroup_rights where titlegroup_code = ? order by rights_code"));
    q.SetParams({text(group)});
    if (!q.Open()) {
        *error = q.LastError();
        return false;
    }
    // Collects each right of the group that the actor lacks, once only. For example, a group with
    // R1 and R2 checked by an actor holding only R1 yields the list [R2].
    for (int row = 0; row < q.RecordCount(); ++row) {
        const QString code = text(q.Value(row, 0));
        if (!code.isEmpty() && !FData->Rights.contains(code) && !missing->contains(code))
            *missing << code;
    }
    return true;
}

// The checks run in order: logged in, actor is manager, target is manager, target's region,
// target's group rights.
bool TUserBounds::MayChange(const TUserPlace& who, QString* refusal) const
{
    if (!FData)
        return refuse(QStringLiteral("没有登录。"), refusal);
    if (ActorIsManager())
        return true;
    if (TInfoEdit::IsManagerName(who.Login))
        return refuse(ManagerOnlyText(), refusal);
    if (!inRegion(who.Region))
        return refuse(QStringLiteral("只能管理本地区及下级地区的用户：用户 %1 属于地区 %2，不在您的地区 %3 之内。")
                          .arg(who.Login, who.Region.isEmpty() ? QStringLiteral("（无）") : who.Region, FData->UserRegion),
                      refusal);
    QStringList missing;
    QString error;
    if (!missingRights(who.Group, &missing, &error))
        return refuse(QStringLiteral("无法读取权限组的权限：%1").arg(error), refusal);
    if (!missing.isEmpty())
        return refuse(QStringLiteral("不能管理权限比您多的用户：用户 %1 的权限组 %2 有您没有的权限 %3。")
                          .arg(who.Login, text(who.Group), missing.join(QStringLiteral("、"))),
                      refusal);
    return true;
}

bool TUserBounds::MayPlace(const QString& region, const QVariant& group, QString* refusal, QString* field) const
{
    if (!FData)
        return refuse(QStringLiteral("没有登录。"), refusal);
    if (ActorIsManager())
        return true;
    // The field is named before any check runs. It is the region when the region lies outside the
    // actor's bounds, otherwise the group. It is also written when the call succeeds.
    if (field)
        *field = inRegion(region) ? kGroup : kRegion;
    if (!inRegion(region))
        return refuse(QStringLiteral("只能把用户放在本地区及下级地区：地区 %1 不在您的地区 %2 之内。")
                          .arg(region.isEmpty() ? QStringLiteral("（无）") : region, FData->UserRegion),
                      refusal);
    QStringList missing;
    QString error;
    if (!missingRights(group, &missing, &error))
        return refuse(QStringLiteral("无法读取权限组的权限：%1").arg(error), refusal);
    if (!missing.isEmpty())
        return refuse(QStringLiteral("不能授予自己没有的权限：权限组 %1 有您没有的权限 %2。")
                          .arg(text(group), missing.join(QStringLiteral("、"))),
                      refusal);
    return true;
}

bool TUserBounds::MaySave(const TDataSet& users, QString* refusal, QString* field) const
{
    const bool inserting = users.State() == TDataSet::dsInsert;
    // An existing row must first pass on its stored values, so a user outside the bounds cannot be
    // moved into them.
    if (!inserting
        && !MayChange({text(users.OldValue(kCode)), text(users.OldValue(kRegion)), users.OldValue(kGroup)}, refusal))
        return false;
    const auto changed = [&users, inserting](const QString& field) {
        // A field counts as changed when it is present and either the row is new or its trimmed
        // text differs from the stored text.
        return users.HasField(field) && (inserting || text(users.Value(field)) != text(users.OldValue(field)));
    };
    // Edits that leave both region and group alone, such as a new name, need no placement check.
    if (!changed(kRegion) && !changed(kGroup))
        return true;
    // When the region field is absent, the stored region is used. An absent group becomes a null
    // QVariant, which holds no rights.
    const QString region = text(users.HasField(kRegion) ? users.Value(kRegion) : users.OldValue(kRegion));
    return MayPlace(region, users.HasField(kGroup) ? users.Value(kGroup) : QVariant(), refusal, field);
}

bool TUserBounds::MayChangeRow(const TDataSet& users, QString* refusal) const
{
    // A new row has no stored state to judge.
    if (users.State() == TDataSet::dsInsert)
        return true;
    return MayChange({text(users.OldValue(kCode)), text(users.OldValue(kRegion)), users.OldValue(kGroup)}, refusal);
}

bool TUserBounds::MayChangeLogin(const QString& login, QString* refusal) const
{
    if (ActorIsManager())
        return true;
    TDataSet q(FData->adocMain());
    q.SetSQL(QStringLiteral("select emp_code, emp_deptcode, emp_titlegroupcode from emp_info where emp_code = ?"));
    q.SetParams({login});
    if (!q.Open())
        return refuse(QStringLiteral("无法读取用户 %1：%2").arg(login, q.LastError()), refusal);
    // Without a stored row, the check passes unless the login is the manager name.
    if (q.IsEmpty())
        return !TInfoEdit::IsManagerName(login) || refuse(ManagerOnlyText(), refusal);
    return MayChange({text(q.Value(0, 0)), text(q.Value(0, 1)), q.Value(0, 2)}, refusal);
}
