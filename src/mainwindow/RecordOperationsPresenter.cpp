/*
 * Adds the user dialogue around TRecordOperations. Each method asks the operations for a plan, or
 * checks a precondition, then asks the user. It runs the work only if every answer allows it, and
 * then reports the outcome through Messages. A refusal at any step returns a default-constructed
 * result, so callers can tell "nothing happened" apart from a run. BatchUpdate sends deletions
 * through DealSelectRecords, so both paths ask the same questions.
 */
#include "RecordOperationsPresenter.h"

#include "core/DeleteReason.h"
#include "core/Messages.h"

namespace {

const QString kAsk = QStringLiteral("询问");

// Only an explicit Yes counts as agreement; every other answer refuses.
bool agreed(const QString& question, const QString& title = kAsk)
{
    return Messages::Ask(question, title) == Messages::TAnswer::Yes;
}

void showInfo(const QString& text)
{
    // An empty text shows no box at all, so operations can stay silent by leaving Message blank.
    if (!text.isEmpty())
        Messages::ShowInfo(text);
}

// An information when it worked, a warning when it did not.
bool tell(const TRecordOutcome& outcome)
{
    // On failure, a Detail selects the error box, which shows both texts. Without a Detail a plain
    // warning is shown, and without a Message nothing at all.
    if (outcome.Ok)
        showInfo(outcome.Message);
    else if (!outcome.Detail.isEmpty())
        Messages::ShowError(outcome.Message, outcome.Detail);
    else if (!outcome.Message.isEmpty())
        Messages::ShowWarning(outcome.Message);
    return outcome.Ok;
}

}  // namespace

TRecordOperationsPresenter::TRecordOperationsPresenter(TRecordOperations& operations)
    : FOperations(operations)
{
}

bool TRecordOperationsPresenter::RequireSelection(int count)
{
    if (count > 0)
        return true;
    Messages::ShowInfo(RecordMessages::NoSelection);
    return false;
}

bool TRecordOperationsPresenter::CheckExportSelection(int count)
{
    if (count > 0)
        return true;
    Messages::ShowInfo(RecordMessages::NoExportSelection);
    return false;
}

TDealResult TRecordOperationsPresenter::DealSelectRecords(const TDealRequest& request)
{
    const TDealPlan plan = FOperations.PlanDeal(request);
    // A refused plan shows its reason as information, not as an error, and runs nothing.
    if (!plan.Ok) {
        showInfo(plan.Message);
        return {};
    }
    // The question is optional: an empty one skips straight to the reason step.
    if (!plan.Question.isEmpty() && !agreed(plan.Question))
        return {};
    // Cancelling the reason prompt abandons the deal before any row is touched.
    if (plan.NeedsReason && !AskDeleteReason(FOperations.Data(), plan.ReasonPrefix, plan.ReasonMode))
        return {};
    // The row that could not be changed ends the walk: the user learns why (a refused
    // statement as the rights message).
    const TDealResult result = FOperations.RunDeal(request);
    if (!result.Error.isEmpty())
        Messages::ShowError(result.Error);
    return result;
}

bool TRecordOperationsPresenter::ExportRows(const QAbstractItemModel* model, const QList<int>& rows,
                                            const QList<int>& columns, const QString& file,
                                            const QString& tableDisplayName)
{
    // A null model counts as no selection, so the same message covers both cases.
    if (!CheckExportSelection(model ? int(rows.size()) : 0))
        return false;
    const std::optional<QString> answer =
        Messages::InputCombo(RecordMessages::ExportReasonTitle, RecordMessages::ExportReasonPrompt);
    // Whitespace-only reasons are refused, but the untrimmed answer is what gets passed on.
    if (!answer || answer->trimmed().isEmpty())
        return false;
    return tell(FOperations.ExportRows(model, rows, columns, file, tableDisplayName, *answer));
}

TTransferResult TRecordOperationsPresenter::Transfer(const QList<qint64>& customerIds, const QString& destRegion,
                                                     const QString& prefix, const QString& currentRegion)
{
    const TTransferResult result = FOperations.Transfer(customerIds, destRegion, prefix, currentRegion);
    // A run reports its Message and a refused transfer its Refusal; either is shown only when not
    // empty.
    showInfo(result.Ran ? result.Message : result.Refusal);
    return result;
}

bool TRecordOperationsPresenter::UndoTransfer()
{
    if (!FOperations.CanUndoTransfer()) {
        Messages::ShowInfo(RecordMessages::NothingToUndo);
        return false;
    }
    if (!agreed(FOperations.UndoQuestion()))
        return false;
    return tell(FOperations.UndoTransfer());
}

TBatchUpdateResult TRecordOperationsPresenter::BatchUpdate(const TBatchUpdateRequest& request)
{
    const TBatchPlan plan = FOperations.PlanBatchUpdate(request);
    if (!plan.Ok) {
        showInfo(plan.Message);
        return {};
    }
    // A batch whose plan is a deletion goes through the deal dialogue instead of the update
    // question. AfterUpdate is called only when that deal actually ran.
    if (plan.Deleting) {
        const TDealResult deleted = DealSelectRecords(plan.Delete);
        if (deleted.Ran && request.AfterUpdate)
            request.AfterUpdate();
        // The deal's Done count fills both count fields of the batch result; the two message
        // fields stay empty.
        return {deleted.Ran, deleted.Done, deleted.Done, QString(), QString()};
    }
    if (!agreed(RecordMessages::StartUpdate))
        return {};
    const TBatchUpdateResult result = FOperations.RunBatchUpdate(request);
    showInfo(result.Message);
    return result;
}

QList<TSmsRecipient> TRecordOperationsPresenter::RegionSmsRecipients(const QString& regionCode)
{
    // Three-way answer: Cancel gives no recipients, and Yes or No chooses between the two ways of
    // reading the region's recipients.
    const Messages::TAnswer answer = Messages::Ask(RecordMessages::RegionSmsQuestion, QStringLiteral("星岚提示"));
    if (answer == Messages::TAnswer::Cancel)
        return {};
    return FOperations.RegionSmsRecipients(regionCode, answer == Messages::TAnswer::Yes);
}

int TRecordOperationsPresenter::AddInvitations(const QList<TCustomerKey>& customers,
                                               const QList<QPair<QString, QVariant>>& fields, const QString& table,
                                               const QString& tableDisplayName)
{
    const TRecordOutcome outcome = FOperations.AddInvitations(customers, fields, table, tableDisplayName);
    showInfo(outcome.Message);
    // Returns the count from the outcome, even when its message is empty and nothing is shown.
    return outcome.Count;
}
