/*
 * Stores and reads saved query schemes in the querydescription table for the logged-in user of the
 * TQData connection, limiting what each call sees by owner: the user's own rows, the public
 * owner's rows, or for an administrator every row. Every read goes through select, which builds
 * one parameterised statement on the fixed column list and maps each row to a TQueryScheme; writes
 * run their own statements. Most failures go through fail, which stores the message in FLastError
 * and logs it, though a few checks only set FLastError. Save replaces a scheme of the same owner
 * and name inside one transaction and returns the new ID.
 */
#include "QuerySchemes.h"

#include "ConditionModel.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/TransactionGuard.h"

namespace {

// The column order here fixes the indices 0 to 4 that select reads back, so any column added or
// moved must be matched there.
const QString kColumns = QStringLiteral("select id, name, condition, remark, usercode from querydescription");

}  // namespace

bool TQueryScheme::IsPublic() const
{
    return UserCode == TQuerySchemes::PublicOwner();
}

int TQueryScheme::Kind() const
{
    return TQuerySchemes::KindOf(Remark);
}

int TQuerySchemes::KindOf(const QString& schemeText)
{
    // Only a text that starts with "<", one digit and ">" has a kind: "<2>..." gives 2, while
    // "<12>..." or "2>..." give -1.
    if (schemeText.size() < 3 || schemeText[0] != QLatin1Char('<') || !schemeText[1].isDigit()
        || schemeText[2] != QLatin1Char('>'))
        return -1;
    return schemeText[1].digitValue();
}

TQuerySchemes::TQuerySchemes(TQData* data)
    : FData(data)
{
}

QString TQuerySchemes::UserCode() const
{
    // Without a data module the user code is a null QString.
    return FData ? FData->LoginName : QString();
}

bool TQuerySchemes::IsAdministrator() const
{
    return FData && FData->HasOtherRight(TOtherRight::Administrator);
}

bool TQuerySchemes::fail(const QString& operation, const QString& error)
{
    FLastError = error;
    WriteLog(QStringLiteral("TQuerySchemes.") + operation + QStringLiteral(": ") + error);
    // Always returns false, so bool methods can end with return fail(...).
    return false;
}

QList<TQueryScheme> TQuerySchemes::select(const QString& where, const QVariantList& params, bool* ok)
{
    QList<TQueryScheme> out;
    // ok starts false so every early return reports failure; only a complete read sets it true.
    if (ok)
        *ok = false;
    if (!FData || !FData->Connected()) {
        fail(QStringLiteral("List"), QStringLiteral("没有连接数据库。"));
        return out;
    }
    TDataSet ds(FData->adocMain());
    // `where` is spliced in as SQL text and its values are bound by position from params, in the
    // order of its ? marks; rows come back in ID order.
    ds.SetSQL(kColumns + QStringLiteral(" where ") + where + QStringLiteral(" order by id"));
    ds.SetParams(params);
    if (!ds.Open()) {
        fail(QStringLiteral("List"), ds.LastError());
        return out;
    }
    for (int r = 0; r < ds.RecordCount(); ++r) {
        TQueryScheme s;
        s.ID = ds.Value(r, 0).toInt();
        s.Name = ds.Value(r, 1).toString();
        s.Condition = ds.Value(r, 2).toString();
        s.Remark = ds.Value(r, 3).toString();
        s.UserCode = ds.Value(r, 4).toString();
        out << s;
    }
    if (ok)
        *ok = true;
    return out;
}

QList<TQueryScheme> TQuerySchemes::List(bool* ok)
{
    // An administrator's list adds the public owner's rows, while a normal user sees only their
    // own; ListVisible below adds public rows for everybody.
    if (IsAdministrator())
        return select(QStringLiteral("usercode = ? or usercode = ?"), {UserCode(), PublicOwner()}, ok);
    return select(QStringLiteral("usercode = ?"), {UserCode()}, ok);
}

QList<TQueryScheme> TQuerySchemes::ListVisible(bool* ok)
{
    return select(QStringLiteral("usercode = ? or usercode = ?"), {UserCode(), PublicOwner()}, ok);
}

QStringList TQuerySchemes::OwnNames()
{
    QStringList names;
    // No ok flag is passed, so a read error just gives an empty list here, with the message left
    // in LastError; names keep the order of their first ID.
    for (const TQueryScheme& s : select(QStringLiteral("usercode = ?"), {UserCode()}, nullptr))
        if (!names.contains(s.Name))
            names << s.Name;
    return names;
}

bool TQuerySchemes::Load(int id, TQueryScheme* scheme)
{
    bool ok = false;
    // An administrator may load any ID, anybody else only their own or a public row, so another
    // user's ID behaves as missing.
    const QList<TQueryScheme> rows
        = IsAdministrator() ? select(QStringLiteral("id = ?"), {id}, &ok)
                            : select(QStringLiteral("id = ? and (usercode = ? or usercode = ?)"),
                                     {id, UserCode(), PublicOwner()}, &ok);
    // select has already set LastError and logged the error.
    if (!ok)
        return false;
    if (rows.isEmpty())
        return fail(QStringLiteral("Load"), QStringLiteral("方案不存在。"));
    if (scheme)
        *scheme = rows.first();
    return true;
}

bool TQuerySchemes::LoadInto(int id, TConditions* conditions, int tabIndex)
{
    TQueryScheme scheme;
    // A null conditions returns false and leaves LastError as it was.
    if (!conditions || !Load(id, &scheme))
        return false;
    QString message;
    // The builder is fed the stored scheme text (Remark), not the saved where expression;
    // LoadFromText reports its own message.
    if (!conditions->LoadFromText(scheme.Remark, tabIndex, &message)) {
        FLastError = message;
        return false;
    }
    return true;
}

int TQuerySchemes::Save(const QString& name, const QString& condition, const QString& schemeText, bool makePublic)
{
    // The checks run before any write, in this order: blank name, empty condition, no connection,
    // then a non-administrator asking for public; each returns -1.
    if (name.trimmed().isEmpty()) {
        fail(QStringLiteral("Save"), QStringLiteral("请输入要保存的方案名称。"));
        return -1;
    }
    if (condition.isEmpty()) {
        // Unlike the other refusals, an empty condition is not logged.
        FLastError = QStringLiteral("没有设定条件。");
        return -1;
    }
    if (!FData || !FData->Connected()) {
        fail(QStringLiteral("Save"), QStringLiteral("没有连接数据库。"));
        return -1;
    }
    if (makePublic && !IsAdministrator()) {
        fail(QStringLiteral("Save"), QStringLiteral("只有系统管理员才能保存公用方案。"));
        return -1;
    }
    const QString owner = makePublic ? PublicOwner() : UserCode();
    TTransactionGuard guard(FData->adocMain());
    if (!guard.Begun()) {
        fail(QStringLiteral("Save"), guard.LastError());
        return -1;
    }
    TDataSet ds(FData->adocMain());
    // Deleting by owner and name before the insert makes the save a replace; both run in the
    // guard's transaction, and any failure returns before Commit.
    ds.SetSQL(QStringLiteral("delete from querydescription where usercode = ? and name = ?"));
    ds.SetParams({owner, name});
    if (!ds.ExecSQL()) {
        fail(QStringLiteral("Save"), ds.LastError());
        return -1;
    }
    ds.SetSQL(QStringLiteral("insert into querydescription (name, condition, remark, usercode) values (?, ?, ?, ?)"));
    ds.SetParams({name, condition, schemeText, owner});
    if (!ds.ExecSQL()) {
        fail(QStringLiteral("Save"), ds.LastError());
        return -1;
    }
    // After the delete, the only row with this owner and name is the one just inserted, so the
    // maximum ID is its ID.
    ds.SetSQL(QStringLiteral("select max(id) from querydescription where usercode = ? and name = ?"));
    ds.SetParams({owner, name});
    if (!ds.Open() || ds.IsEmpty()) {
        fail(QStringLiteral("Save"), ds.LastError());
        return -1;
    }
    const int id = ds.Value(0, 0).toInt();
    // The ID is read and the dataset closed before Commit ends the transaction.
    ds.Close();
    if (!guard.Commit()) {
        fail(QStringLiteral("Save"), guard.LastError());
        return -1;
    }
    return id;
}

int TQuerySchemes::SaveConditions(const QString& name, TConditions* conditions, int tabIndex, bool makePublic)
{
    if (!conditions)
        return -1;
    // Check runs first, so its message wins over any problem GetWhere reports.
    const TConditionProblem problem = conditions->Check();
    if (problem.Failed()) {
        FLastError = problem.Message;
        return -1;
    }
    QList<TConditionProblem> problems;
    const QString where = conditions->GetWhere(&problems);
    if (where.isEmpty()) {
        // An empty where expression reports the first problem GetWhere listed, or the no-condition
        // message when it listed none.
        FLastError = problems.isEmpty() ? QStringLiteral("没有设定条件。") : problems.first().Message;
        return -1;
    }
    // The where expression is stored as Condition and SaveToText(tabIndex) as Remark.
    return Save(name, where, conditions->SaveToText(tabIndex), makePublic);
}

bool TQuerySchemes::Delete(int id)
{
    if (!FData || !FData->Connected())
        return fail(QStringLiteral("Delete"), QStringLiteral("没有连接数据库。"));
    TDataSet ds(FData->adocMain());
    // An administrator deletes by ID alone; others only when the row is theirs, so a
    // non-administrator cannot delete a public scheme.
    if (IsAdministrator()) {
        ds.SetSQL(QStringLiteral("delete from querydescription where id = ?"));
        ds.SetParams({id});
    } else {
        ds.SetSQL(QStringLiteral("delete from querydescription where id = ? and usercode = ?"));
        ds.SetParams({id, UserCode()});
    }
    if (!ds.ExecSQL())
        return fail(QStringLiteral("Delete"), ds.LastError());
    // Zero affected rows covers both a missing ID and another owner's row; the two are not told
    // apart, and this case is not logged.
    if (ds.RowsAffected() <= 0) {
        FLastError = QStringLiteral("方案不存在，或者不能删除别人的方案。");
        return false;
    }
    return true;
}
