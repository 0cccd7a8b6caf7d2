/*
 * Carries out the main window's work on selected list rows. It turns a grid selection into row
 * numbers and bookmarks, then deletes, clears, restores, exports or batch-updates those rows,
 * moves customers to another region or number prefix (with a one-step undo), collects SMS and mail
 * recipients, and adds invitation rows. Several operations come as a Plan/Run pair: the plan
 * checks the request and builds the question and reason text the window shows, and the run does
 * the work. FUndoList is the only state kept between calls; Transfer fills it and UndoTransfer
 * uses it up. Statements run with bound parameters through execBound, and writes are wrapped in
 * TTransactionGuard.
 */
#include "RecordOperations.h"

#include "core/ExcelExport.h"
#include "core/Log.h"
#include "core/RegionTree.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"
#include "core/TransactionGuard.h"
#include "messaging/MailSender.h"

#include <QCollator>
#include <QHash>
#include <QSet>
#include <QSortFilterProxyModel>

#include <algorithm>

using SqlText::Quoted;

namespace {

// ModifyHistory holds four fixed-width slices of this many characters (region, number, area,
// staff). ModifyHistoryText, SplitModifyHistory and the offsets 1/101/201/301 in UndoTransferSql
// all depend on this width.
constexpr int kHistorySlice = 100;  // characters per slice of ModifyHistory
// Limits the ids bound in one "in (…)" of the undo statement. For example, 1200 ids run as three
// statements of 500, 500 and 200.
constexpr int kIdsPerStatement = 500;

// Columns the batch update never offers: keys, region, codes, totals and the
// columns the program keeps itself.
const QStringList kBatchExcluded{
    QStringLiteral("cm_id"),       QStringLiteral("cm_area"),     QStringLiteral("cm_areaname"),
    QStringLiteral("cm_score"),    QStringLiteral("cm_sum"),      QStringLiteral("cm_member"),
    QStringLiteral("id"),          QStringLiteral("fdelete"),     QStringLiteral("fcm_areaname"),
    QStringLiteral("fcm_id"),      QStringLiteral("cm_input_d"),  QStringLiteral("input_emp"),
    QStringLiteral("cm_modify_d"), QStringLiteral("modify_emp"),  QStringLiteral("modifyhistory")};

// The rows of a model whose numbers are in a set, in the model's order.
class TRowSubsetModel : public QSortFilterProxyModel {
public:
    // The row numbers go into a set, so each filter check is a hash lookup and duplicate numbers
    // collapse.
    explicit TRowSubsetModel(const QList<int>& rows)
        : FRows(rows.cbegin(), rows.cend())
    {
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override
    {
        // Only top-level rows whose numbers are in the set pass. No sort is requested, so the
        // proxy keeps the source model's order, not the order of the given list.
        return !sourceParent.isValid() && FRows.contains(sourceRow);
    }

private:
    QSet<int> FRows;
};

// Lets the same code read customer lists (cm_ columns) and detail lists (f-prefixed columns). It
// reads the preferred column if present, else the fallback, else returns empty.
QString fieldOr(const TDataSet& ds, const QString& preferred, const QString& fallback)
{
    if (ds.HasField(preferred))
        return ds.AsString(preferred);
    return ds.HasField(fallback) ? ds.AsString(fallback) : QString();
}

// Builds a comma-separated list of bind marks; for example, 3 gives "?,?,?".
QString placeholders(int count)
{
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

// Walk counts as dealable: it visits rows without changing them. Every other operation number is
// rejected by PlanDeal and RunDeal.
bool dealable(const TDealRequest& request)
{
    const int op = request.Operation;
    return op == RecordOperation::Delete || op == RecordOperation::Clear || op == RecordOperation::Restore
        || op == RecordOperation::Walk;
}

// A request needs an open dataset and at least one bookmarked row before anything runs.
bool hasRows(const TDealRequest& request)
{
    return request.DataSet && request.DataSet->Active() && !request.Rows.isEmpty();
}

}  // namespace

TRecordOperations::TRecordOperations(TQData* data)
    : FData(data)
{
}

QString TRecordOperations::Verb(int operation)
{
    // A verb's position in this list is the operation number it names; a number outside the list
    // gives an empty verb.
    static const QStringList verbs{QStringLiteral("删除"), QStringLiteral("清除"),   QStringLiteral("还原"),
                                   QStringLiteral("调整"), QStringLiteral("撤销调整"), QStringLiteral("更新"),
                                   QStringLiteral("发送短信")};
    return verbs.value(operation);
}

// Runs one statement on the main connection. The error text and the affected-row count are
// optional outputs. Statements without parameters (such as the savepoint commands) run without
// binding.
bool TRecordOperations::execBound(const QString& sql, const QVariantList& params, QString* error, int* rows)
{
    TDataSet q(FData->adocMain());
    q.SetSQL(sql);
    if (!params.isEmpty())
        q.SetParams(params);
    if (!q.ExecSQL()) {
        if (error)
            *error = q.LastError();
        return false;
    }
    if (rows)
        *rows = q.RowsAffected();
    return true;
}

// ---------------------------------------------------------------------------
// the selection

QList<int> TRecordOperations::SelectionWalk(TSelectionKind kind, const QList<int>& bookmarkRows, int rowCount,
                                            int top, int bottom, int currentRow)
{
    QList<int> rows;
    // Bookmarks outside 0 … rowCount−1 are dropped. A rectangle's top is clamped to 0 and its end
    // to the last row: top −1, bottom 3 and rowCount 2 give rows 0 and 1. With no selection, only
    // a valid current row is returned.
    switch (kind) {
    case TSelectionKind::Bookmarks:
        for (int r : bookmarkRows)
            if (r >= 0 && r < rowCount)
                rows << r;
        break;
    case TSelectionKind::Rectangle:
        for (int r = std::max(top, 0); r <= bottom && r < rowCount; ++r)
            rows << r;
        break;
    case TSelectionKind::Columns:
    case TSelectionKind::All:
        for (int r = 0; r < rowCount; ++r)
            rows << r;
        break;
    case TSelectionKind::None:
        if (currentRow >= 0 && currentRow < rowCount)
            rows << currentRow;
        break;
    }
    return rows;
}

QList<TDataSet::TBookmark> TRecordOperations::BookmarksOfRows(TDataSet& ds, const QList<int>& rows)
{
    QList<TDataSet::TBookmark> out;
    if (!ds.Active())
        return out;
    // Moving to each row changes the current record, so the starting record is restored afterwards
    // and the grid's cursor stays put; a dataset with no current record is left where the loop
    // ended.
    const int keep = ds.RecNo();
    for (int r : rows)
        if (ds.SetRecNo(r))
            out << ds.GetBookmark();
    if (keep >= 0)
        ds.SetRecNo(keep);
    return out;
}

QList<TDataSet::TBookmark> TRecordOperations::AllBookmarks(TDataSet& dataset)
{
    // Fetching first makes RecordCount cover every row, so "all" really means all rows.
    dataset.FetchAll();  // also the rows a paged list has not read yet
    QList<int> rows;
    for (int r = 0; r < dataset.RecordCount(); ++r)
        rows << r;
    return BookmarksOfRows(dataset, rows);
}

QList<qint64> TRecordOperations::CustomerIds(TDataSet& dataset, const QList<TDataSet::TBookmark>& rows)
{
    QList<qint64> ids;
    if (!dataset.HasField(QStringLiteral("id")))
        return ids;
    for (TDataSet::TBookmark b : rows) {
        if (!dataset.GotoBookmark(b))
            continue;
        bool ok = false;
        const qint64 id = dataset.Value(QStringLiteral("id")).toLongLong(&ok);
        // Ids that are not numeric or not positive are skipped; each id appears once, in the order
        // it was first met.
        if (ok && id > 0 && !ids.contains(id))
            ids << id;
    }
    return ids;
}

QList<TCustomerKey> TRecordOperations::CustomerKeys(TDataSet& dataset, const QList<TDataSet::TBookmark>& rows)
{
    QList<TCustomerKey> keys;
    for (TDataSet::TBookmark b : rows) {
        if (!dataset.GotoBookmark(b))
            continue;
        // A key is the region plus the customer number, taken from cm_ columns or, in detail
        // lists, from the fcm_ columns.
        TCustomerKey key{fieldOr(dataset, QStringLiteral("cm_areaname"), QStringLiteral("fcm_areaname")),
                         fieldOr(dataset, QStringLiteral("cm_id"), QStringLiteral("fcm_id"))};
        // Rows without a customer number are skipped, and a key already collected is not added
        // twice.
        if (!key.Id.isEmpty() && !keys.contains(key))
            keys << key;
    }
    return keys;
}

// ---------------------------------------------------------------------------
// delete, clear, restore

QString TRecordOperations::DealQuestion(int operation, int count, const QString& name, const QString& caption)
{
    // With one row the question names the customer and "该条"; with several it gives their count
    // instead, for example "选择的 [3] 条".
    if (count == 1)
        return QStringLiteral("确定要 [") + Verb(operation) + QStringLiteral("] [") + name + QStringLiteral("] 的该条 [")
            + caption + QStringLiteral("] 吗？");
    return QStringLiteral("确定要 [") + Verb(operation) + QStringLiteral("] 选择的 [") + QString::number(count)
        + QStringLiteral("] 条 [") + caption + QStringLiteral("] 吗？");
}

TDealPlan TRecordOperations::PlanDeal(const TDealRequest& request) const
{
    TDealPlan plan;
    // No rows gives the NoSelection message; an operation that cannot be dealt gives a plan with
    // no message. Ok stays false in both cases.
    if (!hasRows(request)) {
        plan.Message = RecordMessages::NoSelection;
        return plan;
    }
    if (!dealable(request))
        return plan;
    TDataSet* ds = request.DataSet;
    const int op = request.Operation;
    const int count = request.Rows.size();
    if (op != RecordOperation::Walk) {
        QString name;
        // The customer name is read only for a single row; if its bookmark can no longer be
        // reached, the name stays empty.
        if (count == 1 && ds->GotoBookmark(request.Rows.first()))
            name = ds->AsString(QStringLiteral("cm_name"));
        plan.Question = DealQuestion(op, count, name, request.TableCaption);
    }
    if (op == RecordOperation::Delete || op == RecordOperation::Clear) {
        plan.NeedsReason = true;
        // Delete and Clear need a reason from the user. Its fixed part reads like "<verb>[<table
        // name>]数据3条。" for three rows, and the reason is logged under the mode chosen next.
        plan.ReasonPrefix = Verb(op) + QLatin1Char('[') + request.CurrentTableDisplayName + QStringLiteral("]数据")
            + QString::number(count) + QStringLiteral("条。");
        plan.ReasonMode = op == RecordOperation::Delete ? TOpMode::opDelete : TOpMode::opClearRecycle;
    }
    plan.Ok = true;
    return plan;
}

// Restore, and Delete with ToRecycleBin, set the fdelete flag (0 to restore, 1 to recycle) through
// Edit/Post. Other deletes remove the row from the dataset. The loop stops at the first failure;
// rows already done stay done, and Done counts them.
TDealResult TRecordOperations::RunDeal(const TDealRequest& request)
{
    TDealResult out;
    if (!hasRows(request) || !dealable(request))
        return out;
    TDataSet* ds = request.DataSet;
    const int op = request.Operation;
    out.Ran = true;

    // The list's checks before a post belong to record entry, not to these flags.
    const auto beforePost = ds->BeforePost;
    // The list's record-entry checks would judge these flag posts as if they were user edits, so
    // BeforePost is switched off for the loop and put back afterwards, even after a break.
    ds->BeforePost = nullptr;
    busy(true);
    const QString flag = QStringLiteral("fdelete");
    for (TDataSet::TBookmark b : request.Rows) {
        // A row that can no longer be reached is skipped and not counted in Done.
        if (!ds->GotoBookmark(b))
            continue;  // the row is no longer in the list
        bool ok = true;
        if (op == RecordOperation::Walk) {
            if (request.Visit)
                request.Visit(*ds);
        } else if (op == RecordOperation::Restore || request.ToRecycleBin) {
            const int value = op == RecordOperation::Restore ? 0 : 1;
            // Short-circuit order matters: a list without the flag column fails before any edit
            // starts.
            ok = ds->HasField(flag) && ds->Edit() && ds->SetValue(flag, value) && ds->Post();
            // Gives a readable reason when the failure came from the missing column and the
            // dataset set no error of its own.
            if (!ok && ds->LastError().isEmpty())
                ds->SetLastError(QStringLiteral("列表没有 fdelete 列。"));
        } else {
            ok = ds->Delete();
        }
        if (!ok) {
            out.Error = ds->LastError();
            // Cancel drops any half-made edit, so the dataset is not left in edit state after the
            // failure.
            ds->Cancel();
            WriteLog(QStringLiteral("TForm_Main.DealSelectRecords: ") + out.Error);
            break;
        }
        ++out.Done;
    }
    ds->BeforePost = beforePost;
    busy(false);
    return out;
}

// ---------------------------------------------------------------------------
// export

QString TRecordOperations::ExportFileFilter()
{
    return QStringLiteral("excel 文件(*.xlsx);;CSV 文件(*.csv);;所有文件 (*)");
}

TRecordOutcome TRecordOperations::ExportRows(const QAbstractItemModel* model, const QList<int>& rows,
                                             const QList<int>& columns, const QString& file,
                                             const QString& tableDisplayName, const QString& reason)
{
    // No model or no rows gives the NoExportSelection message. A blank reason ends with an empty
    // outcome, and nothing is logged or written.
    if (!model || rows.isEmpty())
        return {false, RecordMessages::NoExportSelection};
    if (reason.trimmed().isEmpty())
        return {};
    // The export is logged with its reason before the file is written, so the log entry exists
    // even when writing fails.
    FData->AddLog(QStringLiteral("导出[") + tableDisplayName + QStringLiteral("]数据") + QString::number(rows.size())
                      + QStringLiteral("条。理由：") + reason.trimmed(),
                  TOpMode::opExport);

    // The proxy narrows the grid's model to the chosen rows, and the column list narrows what the
    // exporter writes.
    TRowSubsetModel subset(rows);
    subset.setSourceModel(const_cast<QAbstractItemModel*>(model));
    QString error;
    busy(true);
    const bool written = ExportGridToExcel(&subset, file, &error, columns);
    busy(false);
    if (written)
        return {true, QStringLiteral("导出") + file + QStringLiteral("成功。"), int(rows.size())};
    WriteLog(QStringLiteral("ActionExportExecute:") + error);
    // The file could not be written: the message lists likely causes, and the exporter's own error
    // goes in the last field for the caller.
    return {false, QStringLiteral("无法创建") + file + QStringLiteral("。可能原因有：\r1、目录是只读的；\r2、该文件已被打开。"), 0,
            error};
}

// ---------------------------------------------------------------------------
// transfer

QString TRecordOperations::TransferNumber(const QString& prefix, const QString& oldNumber)
{
    // The prefix replaces as many leading characters as it has. For example, prefix "AB" and old
    // number "XY123" give "AB123". An empty prefix keeps the number as it was.
    return prefix + oldNumber.mid(prefix.size());
}

QString TRecordOperations::ModifyHistoryText(const QString& areaName, const QString& id, const QString& area,
                                             const QString& staffName)
{
    QString text;
    for (const QString& v : {areaName, id, area, staffName})
        text += v.left(kHistorySlice).leftJustified(kHistorySlice, QLatin1Char(' '));
    return text;
}

// Reverses ModifyHistoryText: it always returns four slices with trailing spaces removed. Text
// shorter than 400 characters gives empty slices at the end.
QStringList TRecordOperations::SplitModifyHistory(const QString& text)
{
    QStringList slices;
    for (int i = 0; i < 4; ++i) {
        QString s = text.mid(i * kHistorySlice, kHistorySlice);
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        slices << s;
    }
    return slices;
}

QString TRecordOperations::StaffNameForPrefix(const QString& prefix)
{
    // A blank prefix means no staff change. Otherwise the result is the largest emp_name among
    // staff whose leadcus_code equals the prefix's first three characters and whose title group
    // has rights; if there is none, the result is empty.
    if (prefix.trimmed().isEmpty())
        return QString();
    return FData
        ->OpenScalar(FData->EmpInfoSql(QStringLiteral("max(emp_name)"),
                                       QStringLiteral("leadcus_code=") + Quoted(prefix.left(3))
                                           + QStringLiteral(" and exists(select * from titlegroup_rights where "
                                                            "TitleGroup_code=emp_titlegroupcode)")))
        .toString();
}

// Moves one customer in its own transaction. It reads the row, works out the new region and
// number, updates the row only if it still has the values read, records the change in ModInfo, and
// commits. Every failure returns before Commit, with the reason in error.
bool TRecordOperations::transferOne(qint64 id, const QString& destRegion, const QString& prefix,
                                    const QString& staffName, QHash<QString, QString>* areaTexts, QString* destOut,
                                    QString* numberOut, QString* error)
{
    // The write lock first (SQLite): the row read below stays as read until it is moved.
    TTransactionGuard guard(FData->adocMain(), TTransactionGuard::TBegin::Write);
    if (!guard.Begun()) {
        *error = guard.LastError();
        return false;
    }
    TDataSet row(FData->adocMain());
    row.SetSQL(QStringLiteral("select cm_areaname, cm_id, cm_area, cm_zgname from cm where id=?"));
    row.SetParams({id});
    if (!row.Open()) {
        *error = row.LastError();
        return false;
    }
    if (row.IsEmpty()) {
        *error = QStringLiteral("没有这个客户。");
        return false;
    }
    const QString oldRegion = row.AsString(QStringLiteral("cm_areaname"));
    const QString oldNumber = row.AsString(QStringLiteral("cm_id"));
    const QString oldArea = row.AsString(QStringLiteral("cm_area"));
    const QString oldStaff = row.AsString(QStringLiteral("cm_zgname"));

    // An empty destination keeps the customer's region, so only the number prefix changes.
    const QString region = destRegion.isEmpty() ? oldRegion : destRegion;
    QString number = TransferNumber(prefix, oldNumber);
    *destOut = region;
    *numberOut = number;
    // A customer that stays where it is keeps its number; anything else gets a free
    // number in the destination (the row's identity number settles a clash).
    if (region != oldRegion || number != oldNumber) {
        // The proposed number goes to NewCustomerCode together with the row id; an empty answer
        // means no number could be found.
        number = FData->NewCustomerCode(region, number, id);
        if (number.isEmpty()) {
            *error = QStringLiteral("取编码错误");
            return false;
        }
        *numberOut = number;
    }
    // Display names are cached per region across the whole batch, so each destination region is
    // looked up only once.
    if (!areaTexts->contains(region))
        areaTexts->insert(region, FData->RegionDisplayName(region));
    const QString newArea = areaTexts->value(region);

    // The parameters follow the placeholders in order. The staff placeholder is added only for a
    // non-empty staff name; otherwise "cm_zgname=cm_zgname" leaves the staff as it is.
    QVariantList params{region, number, newArea, FData->LoginName};
    QString sql = QStringLiteral("UPDATE cm set cm_areaname=?, cm_id=?, cm_area=?, cm_modify_d=")
        + FData->Dialect()->NowExpr() + QStringLiteral(", modify_emp=?, cm_zgname=");
    if (staffName.isEmpty()) {
        sql += QStringLiteral("cm_zgname");
    } else {
        sql += QStringLiteral("?");
        params << staffName;
    }
    // Moved only from where it was read: a customer another workstation moved (or
    // renumbered) meanwhile is left as that one put it, with its undo data.
    sql += QStringLiteral(" , ModifyHistory=? where id=? and cm_areaname=? and cm_id=?");
    // ModifyHistory stores the old four values for undo. The last three parameters fill the where
    // clause with the id and the region and number that were read.
    params << ModifyHistoryText(oldRegion, oldNumber, oldArea, oldStaff) << id << oldRegion << oldNumber;
    int changed = 0;
    if (!execBound(sql, params, error, &changed))
        return false;
    // Zero changed rows means the region or number changed after the read.
    if (changed != 1) {
        *error = QStringLiteral("客户已经被其他用户调整。");
        return false;
    }
    // The change text reads like "调整：A->B 001->002 [area A->area B]" and is cut to the modfields
    // column length before it is inserted.
    const QString text = QStringLiteral("调整：") + oldRegion + QStringLiteral("->") + region + QLatin1Char(' ')
        + oldNumber + QStringLiteral("->") + number + QStringLiteral(" [") + oldArea + QStringLiteral("->") + newArea
        + QLatin1Char(']');
    // The ModInfo row is written in the same transaction as the move, so both commit together.
    if (!execBound(QStringLiteral("Insert into ModInfo (fcm_areaname, fcm_id, modtime, moder, modfields) VALUES(?, ?, ")
                       + FData->Dialect()->NowExpr() + QStringLiteral(", ?, ?)"),
                   {region, number, FData->LoginName,
                    FData->CutToColumnLength(text, QStringLiteral("modinfo"), QStringLiteral("modfields"))},
                   error))
        return false;
    if (!guard.Commit()) {
        *error = guard.LastError();
        return false;
    }
    return true;
}

TTransferResult TRecordOperations::Transfer(const QList<qint64>& customerIds, const QString& destRegion,
                                            const QString& prefix, const QString& currentRegion)
{
    TTransferResult out;
    // An empty id list is refused with NoSelection; a blank destination together with a blank
    // prefix is refused with NoDestination. In both cases Ran stays false.
    if (customerIds.isEmpty()) {
        out.Refusal = RecordMessages::NoSelection;
        return out;
    }
    const QString dest = destRegion.trimmed();
    const QString numberPrefix = prefix.trimmed();
    if (dest.isEmpty() && numberPrefix.isEmpty()) {
        out.Refusal = RecordMessages::NoDestination;
        return out;
    }
    out.Ran = true;
    WriteLog(QStringLiteral("地区调整：") + currentRegion + QStringLiteral("->") + dest);
    // The staff name depends only on the prefix, so it is looked up once for all customers.
    const QString staffName = StaffNameForPrefix(numberPrefix);
    QHash<QString, QString> areaTexts;
    busy(true);
    // Each customer has its own transaction: a failure is counted and logged, and the remaining
    // customers are still moved.
    for (qint64 id : customerIds) {
        QString where, number, error;
        if (transferOne(id, dest, numberPrefix, staffName, &areaTexts, &where, &number, &error)) {
            ++out.Moved;
            out.UndoList << id;
        } else {
            ++out.Failed;
            WriteLog(QStringLiteral("ActionChangeExecute: ") + where + QLatin1Char(' ') + number + QLatin1Char(' ')
                     + error);
        }
    }
    busy(false);
    // The ids moved in this run replace the undo list, so only the last transfer can be undone; a
    // run that moves no one leaves nothing to undo.
    FUndoList = out.UndoList;
    // For example, 5 moved and 2 failed give "成功调整5个客户。\r有2个客户无法调整。". The operation log is written
    // only when someone was moved.
    out.Message = QStringLiteral("成功调整") + QString::number(out.Moved) + QStringLiteral("个客户。");
    if (out.Failed > 0)
        out.Message += QStringLiteral("\r有") + QString::number(out.Failed) + QStringLiteral("个客户无法调整。");
    if (out.Moved > 0)
        FData->AddLog(QStringLiteral("调整") + QString::number(out.Moved) + QStringLiteral("条数据。"), TOpMode::opChange);
    return out;
}

QString TRecordOperations::UndoTransferSql(int idCount) const
{
    // Without a dialect the generic substring function name "substr" is used.
    const QString sub = FData && FData->Dialect() ? FData->Dialect()->SubstringFunc() : QStringLiteral("substr");
    // Builds the right-trimmed 100-character slice that starts at the given 1-based position,
    // matching the slices of ModifyHistoryText.
    auto slice = [&](int start) {
        return QStringLiteral("RTRIM(") + sub + QStringLiteral("(ModifyHistory, ") + QString::number(start)
            + QStringLiteral(",100))");
    };
    // Rows whose undo data is gone (empty) keep their key instead of losing it.
    return QStringLiteral("update cm set cm_areaname=") + slice(1) + QStringLiteral(", cm_id=") + slice(101)
        + QStringLiteral(", cm_area=") + slice(201) + QStringLiteral(", cm_zgname=") + slice(301)
        + QStringLiteral(", ModifyHistory='' where id in (") + placeholders(idCount)
        + QStringLiteral(") and ModifyHistory<>''");
}

QString TRecordOperations::UndoQuestion() const
{
    return QStringLiteral("确定要撤销上次对") + QString::number(FUndoList.size()) + QStringLiteral("条数据的调整么？");
}

TRecordOutcome TRecordOperations::UndoTransfer()
{
    if (FUndoList.isEmpty())
        return {false, RecordMessages::NothingToUndo};
    const int count = FUndoList.size();
    busy(true);
    TTransactionGuard guard(FData->adocMain());
    QString error = guard.LastError();
    bool ok = guard.Begun();
    // All chunks run in one transaction; for example, 700 ids run as a statement of 500 ids and
    // one of 200, and the first failure stops the loop.
    for (int i = 0; ok && i < count; i += kIdsPerStatement) {
        const QList<qint64> chunk = FUndoList.mid(i, kIdsPerStatement);
        QVariantList params;
        for (qint64 id : chunk)
            params << id;
        ok = execBound(UndoTransferSql(chunk.size()), params, &error);
    }
    // On any failure the transaction is rolled back and FUndoList is kept, so the same undo can be
    // asked for again. Only a committed undo is logged and clears the list.
    if (ok)
        ok = guard.Commit();
    busy(false);
    if (!ok) {
        if (error.isEmpty())
            error = guard.LastError();
        guard.Rollback();
        WriteLog(QStringLiteral("TRecordOperations.UndoTransfer: ") + error);
        return {false, RecordMessages::UndoFailed};
    }
    FData->AddLog(QStringLiteral("撤销调整") + QString::number(count) + QStringLiteral("条数据。"), TOpMode::opUnChange);
    FUndoList.clear();
    return {true, RecordMessages::UndoDone, count};
}

// ---------------------------------------------------------------------------
// batch update

QList<QPair<QString, QString>> TRecordOperations::BatchFields(const TTableInfo* info, const TDataSet* list)
{
    // Returns (caption, lower-case field) pairs for fields that are in the display list, not
    // excluded, not the auto-increment field, present in the list, described in the dictionary and
    // real columns. A caption falls back to the field name, and the first field wins when two
    // share a caption.
    QList<QPair<QString, QString>> fields;
    if (!info || !list)
        return fields;
    QSet<QString> captions;
    const QString autoInc = info->FAutoIncField.toLower();
    for (const QString& entry : info->FDisplayFields) {
        const QString field = entry.trimmed();
        const QString key = field.toLower();
        if (field.isEmpty() || kBatchExcluded.contains(key) || key == autoInc)
            continue;
        if (!list->HasField(field) || !info->HasDictionaryRow(field) || !info->IsColumn(field))
            continue;
        QString caption = info->Caption(field);
        if (caption.isEmpty())
            caption = key;
        if (captions.contains(caption))
            continue;
        captions.insert(caption);
        fields << qMakePair(caption, key);
    }
    // Captions are ordered by Chinese collation; stable_sort keeps the display order for captions
    // that compare equal.
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    std::stable_sort(fields.begin(), fields.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    return fields;
}

TBatchChoices TRecordOperations::BatchChoices(const QString& table, const TDataSet* list) const
{
    TBatchChoices c;
    TTableInfos* infos = FData ? FData->TableInfos() : nullptr;
    c.Fields = BatchFields(infos ? infos->GetTableInfo(table) : nullptr, list);
    // The choices are based on the user's rights on the table, with separate rights for deleting
    // and modifying.
    c.MayDelete = FData && FData->HasTableRight(table, 3);
    c.MayModify = FData && FData->HasTableRight(table, 2);
    return c;
}

QString TRecordOperations::BatchNewValue(const QString& oldValue, TBatchOption option, bool wholeReplace,
                                         const QString& oldText, const QString& newText, bool caseSensitive)
{
    // SetContent always gives the new text. ReplaceContent gives the new text when replacing the
    // whole value; otherwise it replaces every occurrence, so "abcab" with "ab"→"x" gives "xcx".
    // The prefix and suffix options add the new text before or after. Any other option keeps the
    // old value.
    switch (option) {
    case TBatchOption::SetContent:
        return newText;
    case TBatchOption::ReplaceContent:
        if (wholeReplace)
            return newText;
        if (oldText.isEmpty())
            return oldValue;  // nothing to look for
        return QString(oldValue).replace(oldText, newText, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    case TBatchOption::AddPrefix:
        return newText + oldValue;
    case TBatchOption::AddSuffix:
        return oldValue + newText;
    default:
        return oldValue;
    }
}

QList<TDataSet::TBookmark> TRecordOperations::batchRows(const TBatchUpdateRequest& request) const
{
    // A selected range uses the grid's bookmarks; otherwise every row of the open list is used,
    // after fetching all of them.
    if (request.SelectedRange)
        return request.SelectedRows;
    return request.List && request.List->Active() ? AllBookmarks(*request.List) : QList<TDataSet::TBookmark>();
}

TBatchPlan TRecordOperations::PlanBatchUpdate(const TBatchUpdateRequest& request) const
{
    // Checks run in this order: field, option, rows, rights, then whether the field is offered.
    // The field is checked first, so even a delete request needs one.
    TBatchPlan plan;
    TDataSet* list = request.List;
    const QString field = request.Field.trimmed();
    if (field.isEmpty()) {
        plan.Message = RecordMessages::NoField;
        return plan;
    }
    if (request.Option == TBatchOption::None) {
        plan.Message = RecordMessages::NoOption;
        return plan;
    }
    if (!list || !list->Active() || batchRows(request).isEmpty()) {
        plan.Message = RecordMessages::NoRows;
        return plan;
    }
    // The window offers only what the user may do; the same rules hold here.
    const TBatchChoices choices = BatchChoices(request.Table, list);
    plan.Deleting = request.Option == TBatchOption::DeleteRecords;
    if ((plan.Deleting && !choices.MayDelete) || (!plan.Deleting && !choices.MayModify)) {
        plan.Message = RecordMessages::NoOption;
        return plan;
    }
    // A delete becomes a TDealRequest for RunDeal: to the recycle bin as Delete, otherwise as
    // Clear. The table caption falls back to the display name.
    if (plan.Deleting) {
        TDealRequest& del = plan.Delete;
        del.Operation = request.ToRecycleBin ? RecordOperation::Delete : RecordOperation::Clear;
        del.DataSet = list;
        del.Rows = request.SelectedRows;
        del.ToRecycleBin = request.ToRecycleBin;
        del.TableCaption = request.TableCaption.isEmpty() ? request.TableDisplayName : request.TableCaption;
        del.CurrentTableDisplayName = request.TableDisplayName;
        plan.Ok = true;
        return plan;
    }
    bool offered = false;
    // The field must be one BatchChoices offers, compared without regard to case, so a request
    // cannot reach a column the window would not list.
    for (const auto& f : choices.Fields)
        offered = offered || f.second.compare(field, Qt::CaseInsensitive) == 0;
    if (!offered) {
        plan.Message = RecordMessages::NoField;
        return plan;
    }
    plan.Ok = true;
    return plan;
}

TBatchUpdateResult TRecordOperations::RunBatchUpdate(const TBatchUpdateRequest& request)
{
    TBatchUpdateResult out;
    // The plan is checked again here. A delete plan returns without running (Ran stays false),
    // because its Delete request is meant for RunDeal.
    const TBatchPlan plan = PlanBatchUpdate(request);
    if (!plan.Ok || plan.Deleting)
        return out;
    TDataSet* list = request.List;
    const QString field = request.Field.trimmed();
    const QList<TDataSet::TBookmark> rows = batchRows(request);
    out.Ran = true;
    out.Count = rows.size();

    // Totals are recomputed only for fgetmoney or fscore, and only when the update covers a
    // selected range.
    const bool totals = request.SelectedRange
        && (field.compare(QLatin1String("fgetmoney"), Qt::CaseInsensitive) == 0
            || field.compare(QLatin1String("fscore"), Qt::CaseInsensitive) == 0);
    QList<TCustomerKey> recompute;
    TTableInfos* infos = FData->TableInfos();
    busy(true);
    {
        // The transaction is opened on the list's own connection. If it cannot begin, rows are
        // still posted one by one, but without savepoints.
        TTransactionGuard guard(list->Connection());
        const bool inTransaction = guard.Begun();
        if (!inTransaction)
            WriteLog(QStringLiteral("TRecordOperations.BatchUpdate: ") + guard.LastError());
        // Each row is posted inside a savepoint, so one failed post is rolled back on its own
        // while the rows before it stay in the transaction.
        const QString savepoint = QStringLiteral("SAVEPOINT batch_row");
        for (TDataSet::TBookmark b : rows) {
            if (!list->GotoBookmark(b))
                continue;
            if (infos)  // filled important fields stay as they are without the right
                infos->SetFieldsReadOnly(list, request.Table, false);
            const QString value = BatchNewValue(list->AsString(field), request.Option, request.WholeReplace,
                                                request.OldText, request.NewText, request.CaseSensitive);
            if (inTransaction)
                execBound(savepoint, {}, nullptr);
            if (list->Edit() && list->SetValue(field, value) && list->Post()) {
                if (inTransaction)
                    execBound(QStringLiteral("RELEASE SAVEPOINT batch_row"), {}, nullptr);
                ++out.Changed;
                if (totals) {
                    const QList<TCustomerKey> keys = CustomerKeys(*list, {b});
                    if (!keys.isEmpty() && !recompute.contains(keys.first()))
                        recompute << keys.first();
                }
            } else {
                // Only the first failure's text is kept. Changed counts the successful posts, and
                // Count counts the rows tried.
                if (out.FirstFailure.isEmpty())
                    out.FirstFailure = list->LastError();
                list->Cancel();
                if (inTransaction)
                    execBound(QStringLiteral("ROLLBACK TO SAVEPOINT batch_row"), {}, nullptr);
            }
        }
        // A failed commit sets Changed to 0 and drops the recomputation list.
        if (inTransaction && !guard.Commit()) {
            WriteLog(QStringLiteral("TRecordOperations.BatchUpdate: ") + guard.LastError());
            out.Changed = 0;
            recompute.clear();
        }
    }
    // Totals are recomputed after the transaction ends, once for each distinct customer key.
    if (request.RecomputeTotals)
        for (const TCustomerKey& key : std::as_const(recompute))
            request.RecomputeTotals(key);
    if (request.AfterUpdate)
        request.AfterUpdate();
    busy(false);
    // The log entry and the message both report Count, the number of rows tried.
    FData->AddLog(QStringLiteral("更新[") + request.TableDisplayName + QStringLiteral("]数据") + QString::number(out.Count)
                      + QStringLiteral("条"),
                  TOpMode::opUpdate);
    out.Message = QStringLiteral("成功更新") + QString::number(out.Count) + QStringLiteral("条数据。");
    return out;
}

// ---------------------------------------------------------------------------
// messaging

QList<TSmsRecipient> TRecordOperations::SmsRecipients(TDataSet& dataset, const QList<TDataSet::TBookmark>& rows,
                                                      int viewNumber)
{
    QList<TSmsRecipient> out;
    // Customer lists (view 0, recycle bin) carry cm_tel; detail lists fmobile, or the
    // customer's telephone when the detail table has no mobile number.
    const QString column = viewNumber <= 0 || !dataset.HasField(QStringLiteral("fmobile")) ? QStringLiteral("cm_tel")
                                                                                           : QStringLiteral("fmobile");
    // Rows that can no longer be reached are skipped. Empty numbers and duplicate numbers are
    // kept, each with the row's id.
    for (TDataSet::TBookmark b : rows) {
        if (!dataset.GotoBookmark(b))
            continue;
        out << TSmsRecipient{dataset.AsString(column).trimmed(), dataset.Value(QStringLiteral("id"))};
    }
    return out;
}

QString TRecordOperations::RegionSmsCondition(const QString& regionCode, bool directChildren)
{
    // directChildren limits the condition to the region's direct children; otherwise the whole
    // subtree under the region's code matches.
    return directChildren ? TRegionService::ChildrenCondition(QStringLiteral("dept_code"), regionCode)
                          : TRegionService::SubtreeLikeCondition(QStringLiteral("dept_code"), regionCode);
}

QList<TSmsRecipient> TRecordOperations::RegionSmsRecipients(const QString& regionCode, bool directChildren)
{
    // Gives one recipient per region row, taken from dept_tel, with no customer id. A failed query
    // is logged, and both a failure and a missing dept_tel column give an empty list.
    QList<TSmsRecipient> out;
    TDataSet regions(FData->adocMain());
    const QString sql = QStringLiteral("select * from dept_info where ") + RegionSmsCondition(regionCode, directChildren)
        + QStringLiteral(" order by dept_code");
    if (!FData->Open(sql, &regions)) {
        WriteLog(QStringLiteral("ActionSMSExecute: ") + regions.LastError());
        return out;
    }
    const int tel = regions.FieldIndex(QStringLiteral("dept_tel"));
    for (int r = 0; tel >= 0 && r < regions.RecordCount(); ++r)
        out << TSmsRecipient{TDataSet::FormatValue(regions.Value(r, tel)).trimmed(), QVariant()};
    return out;
}

TMailRecipients TRecordOperations::MailRecipients(TDataSet& dataset, const QList<TDataSet::TBookmark>& rows,
                                                  int viewNumber)
{
    TMailRecipients out;
    // Customer views read the cm_ columns directly; detail views prefer their own column and fall
    // back to the customer's.
    const bool customer = viewNumber <= 0;
    // Detail tables without their own contact columns give the customer's.
    auto read = [&](const char* own, const char* cm) {
        return customer ? dataset.AsString(QLatin1String(cm))
                        : fieldOr(dataset, QLatin1String(own), QLatin1String(cm));
    };
    QSet<QString> seen;
    for (TDataSet::TBookmark b : rows) {
        if (!dataset.GotoBookmark(b))
            continue;
        const QString address = read("femail", "cm_email").trimmed();
        // Addresses are compared in lower case, so "A@x" and "a@x" give one recipient; blank
        // addresses are skipped.
        if (address.isEmpty() || seen.contains(address.toLower()))
            continue;
        seen.insert(address.toLower());
        out.Addresses << address;
        // Each record reads "name|address|sex|number|region", in the same order as Addresses.
        out.Records << QStringList{read("fname", "cm_name"), address, read("fsex", "cm_sex"), read("fcm_id", "cm_id"),
                                   read("fcm_areaname", "cm_areaname")}
                           .join(QLatin1Char('|'));
    }
    out.Caption = QStringLiteral("收件人：\r\n(共") + QString::number(out.Addresses.size()) + QLatin1Char(')');
    return out;
}

bool TRecordOperations::RecordMailFollowUp(const QString& staffName, const QString& memo, const QString& customerId,
                                           const QString& region)
{
    // The mail sender writes these rows for the recipients the server accepted; one
    // writer for both.
    TMailRecipient recipient;
    recipient.CustomerId = customerId;
    recipient.Region = region;
    // The memo is cut to the follow.fmemo column length, and a single recipient carries the
    // customer number and region.
    return TMailSender::RecordFollowUps(FData->adocMain(), staffName,
                                        FData->CutToColumnLength(memo, QStringLiteral("follow"), QStringLiteral("fmemo")),
                                        {recipient});
}

TRecordOutcome TRecordOperations::AddInvitations(const QList<TCustomerKey>& customers,
                                                 const QList<QPair<QString, QVariant>>& fields, const QString& table,
                                                 const QString& tableDisplayName)
{
    // No customers gives NoSelection; a missing table is logged and gives an empty outcome with no
    // message.
    if (customers.isEmpty())
        return {false, RecordMessages::NoSelection};
    if (!FData->TableExists(table)) {
        WriteLog(QStringLiteral("TRecordOperations.AddInvitations: 没有表 ") + table);
        return {};
    }
    // Only the entered values of the table's own columns; the key comes from each customer.
    QStringList columns{QStringLiteral("fcm_areaname"), QStringLiteral("fcm_id")};
    QVariantList values;
    for (const auto& f : fields) {
        // Names are lower-cased. Because the check looks at the growing column list, the key
        // columns and any second entry of the same column are both dropped.
        const QString name = f.first.trimmed().toLower();
        if (f.second.isNull() || f.second.toString().trimmed().isEmpty() || columns.contains(name)
            || !FData->ColumnExists(table, name))
            continue;
        if (TTableInfos* infos = FData->TableInfos())
            if (TTableInfo* info = infos->GetTableInfo(table))
                if (info->FAutoIncField.compare(name, Qt::CaseInsensitive) == 0)
                    continue;
        columns << name;
        values << f.second;
    }
    // For example, the columns fcm_areaname, fcm_id and fdate give "insert into T
    // (fcm_areaname,fcm_id,fdate) values (?,?,?)".
    const QString sql = QStringLiteral("insert into ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(','))
        + QStringLiteral(") values (") + placeholders(columns.size()) + QLatin1Char(')');
    TTransactionGuard guard(FData->adocMain());
    QString error = guard.LastError();
    bool ok = guard.Begun();
    for (int i = 0; ok && i < customers.size(); ++i)
        ok = execBound(sql, QVariantList{customers[i].AreaName, customers[i].Id} + values, &error);
    if (ok)
        ok = guard.Commit();
    if (!ok) {
        // The failing statement is logged with the error, which is taken from the statement or
        // else from the transaction guard.
        WriteLog(QStringLiteral("TRecordOperations.AddInvitations: ") + (error.isEmpty() ? guard.LastError() : error)
                 + QStringLiteral("\r\n") + sql);
        return {};
    }
    // Without a given display name, the message uses the table's display name from its table
    // information.
    QString caption = tableDisplayName;
    if (caption.isEmpty())
        if (TTableInfos* infos = FData->TableInfos())
            if (TTableInfo* info = infos->GetTableInfo(table))
                caption = info->FDisplayName;
    const int added = int(customers.size());
    return {true, QStringLiteral("成功增加") + QString::number(added) + QStringLiteral("条") + caption + QStringLiteral("。"),
            added};
}
