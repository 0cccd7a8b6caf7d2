#pragma once
#include "core/DataSet.h"
#include "core/QData.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QAbstractItemModel;
class TTableInfo;

// Texts the record operations show to the user.
namespace RecordMessages {
inline const QString NoSelection = QStringLiteral("没有选择的记录。");
inline const QString NoExportSelection = QStringLiteral("请先选择需要导出的数据。");
inline const QString NoDestination = QStringLiteral("没有指定目的区域和部门编号。");
inline const QString NothingToUndo = QStringLiteral("没有可以撤销调整的数据。");
inline const QString UndoDone = QStringLiteral("撤销调整完毕。");
inline const QString UndoFailed = QStringLiteral("撤销调整失败。");
inline const QString NoField = QStringLiteral("请选择要处理的字段。");
inline const QString NoOption = QStringLiteral("请设置选项。");
inline const QString NoRows = QStringLiteral("没有要处理的记录。");
inline const QString StartUpdate = QStringLiteral("开始执行此项更新任务？");
inline const QString ExportReasonTitle = QStringLiteral("星岚提示");
inline const QString ExportReasonPrompt = QStringLiteral("请输入导出理由：\t");
inline const QString RegionSmsQuestion = QStringLiteral("操作直接下级选择“是”，操作全部下级选择“否”。");
}  // namespace RecordMessages

// Operation numbers of DealSelectRecords and the verbs of their questions and log texts.
namespace RecordOperation {
constexpr int Delete = 0;     // "删除": to the recycle bin (fdelete=1) in the customer view
constexpr int Clear = 1;      // "清除": removed from its table
constexpr int Restore = 2;    // "还原": back from the recycle bin (fdelete=0)
constexpr int Change = 3;     // "调整"
constexpr int UnChange = 4;   // "撤销调整"
constexpr int Update = 5;     // "更新"
constexpr int Walk = 6;       // "发送短信": no question, only walks the selection
}  // namespace RecordOperation

// A customer's key as the detail tables carry it.
struct TCustomerKey {
    QString AreaName;  // cm_areaname
    QString Id;        // cm_id
    bool operator==(const TCustomerKey& o) const { return AreaName == o.AreaName && Id == o.Id; }
};

// DealSelectRecords: what to do with which rows.
struct TDealRequest {
    int Operation = RecordOperation::Delete;
    // The list, or the page of the open record editor that holds the rows.
    TDataSet* DataSet = nullptr;
    // The selected rows in the order they are walked (see SelectionWalk/BookmarksOfRows).
    QList<TDataSet::TBookmark> Rows;
    // The customer list of view 0 itself: deleting sets fdelete=1 instead of removing
    // the row. Everywhere else (recycle bin, detail views, record editor pages) a
    // delete removes the row; the cascading keys take the customer's detail rows along.
    bool ToRecycleBin = false;
    // DisplayName of the view's table (of cm in the recycle bin), for the question.
    QString TableCaption;
    // CurrentTableDisplayName, for the deletion reason written to the system log.
    QString CurrentTableDisplayName;
    // Operation 6: called with the dataset on each row.
    std::function<void(TDataSet&)> Visit;
};

// What DealSelectRecords must settle with the user before the rows are walked.
struct TDealPlan {
    bool Ok = false;         // false: nothing to do (Message says why when it is not empty)
    QString Message;         // "没有选择的记录。"
    QString Question;        // DealQuestion, asked with the title "询问"; empty for operation 6
    bool NeedsReason = false;  // 0 and 1: the deletion reason (AskDeleteReason) comes next
    QString ReasonPrefix;      // Verb + "[" + CurrentTableDisplayName + "]数据n条。"
    TOpMode ReasonMode = TOpMode::opDelete;
};

struct TDealResult {
    bool Ran = false;  // false: no selection, answered No, or no reason given
    int Done = 0;      // rows changed; the list's total count drops by this many
    QString Error;     // the error that ended the walk (empty when none)
};

// Transfer of customers to another region and/or number range.
struct TTransferResult {
    bool Ran = false;
    int Moved = 0;
    int Failed = 0;
    QList<qint64> UndoList;  // ids of the moved customers (failed rows are not in it)
    QString Message;         // "成功调整n个客户。" …
    QString Refusal;         // why it did not run: "没有选择的记录。", "没有指定目的区域和部门编号。"
};

// The outcome of an operation that ends with one message to the user: an information
// when Ok, a warning when not (an empty message is not shown).
struct TRecordOutcome {
    bool Ok = false;
    QString Message;
    int Count = 0;   // rows written
    QString Detail{};  // of a failure: the cause, shown with the message in the error window
};

// Batch update ("批量更新").
enum class TBatchOption { None = -1, DeleteRecords = 0, SetContent, ReplaceContent, AddPrefix, AddSuffix };

struct TBatchUpdateRequest {
    TDataSet* List = nullptr;
    QString Table;             // the view's table (the list's update table)
    QString TableDisplayName;  // CurrentTableDisplayName
    QString Field;             // the column to change
    TBatchOption Option = TBatchOption::None;
    bool WholeReplace = false;   // "完全替换" (else "部分替换"); only for "替换内容"
    QString OldText;             // "原内容"
    QString NewText;             // "替换为" / "前缀" / "后缀"
    bool CaseSensitive = false;  // "区分大小写"
    bool SelectedRange = true;   // "选中的记录"; false: "显示的记录" (every row of the list)
    QList<TDataSet::TBookmark> SelectedRows;  // the grid's selection in walk order
    // "删除记录" runs the delete of the view on the selection: fdelete=1 in view 0.
    bool ToRecycleBin = false;
    QString TableCaption;      // for the delete question
    // Called after the rows were changed and before the closing message: the
    // window re-reads the list.
    std::function<void()> AfterUpdate;
    // Recomputes a customer's totals (member points) after fgetmoney or fscore
    // changed on a selected row; empty: not done.
    std::function<void(const TCustomerKey&)> RecomputeTotals;
};

struct TBatchUpdateResult {
    bool Ran = false;
    int Count = 0;    // rows in the range (the closing message counts them all)
    int Changed = 0;  // rows whose post succeeded
    QString Message;  // "成功更新n条数据。"
    QString FirstFailure;  // why the first row that was not changed was refused ("" none)
};

// What the batch update settles before it asks "开始执行此项更新任务？".
struct TBatchPlan {
    bool Ok = false;
    QString Message;        // why it does not run: "请选择要处理的字段。", "请设置选项。", "没有要处理的记录。"
    bool Deleting = false;  // "删除记录": the delete of the view runs on Delete instead
    TDealRequest Delete;
};

// What the batch-update window offers for a view's table.
struct TBatchChoices {
    QList<QPair<QString, QString>> Fields;  // (DisplayName, field), sorted by DisplayName
    bool MayDelete = false;                 // "删除记录": the delete right on the table
    bool MayModify = false;                 // the other options: the modify right
    TBatchOption FirstEnabled() const
    {
        return MayDelete ? TBatchOption::DeleteRecords : (MayModify ? TBatchOption::SetContent : TBatchOption::None);
    }
};

// One recipient of the SMS window: a telephone and the customer row's id (none for regions).
struct TSmsRecipient {
    QString Mobile;
    QVariant Id;
};

// What the e-mail window receives.
struct TMailRecipients {
    QStringList Addresses;  // trimmed, without empty and repeated ones
    QStringList Records;    // name|address|sex|code|region, one per address
    QString Caption;        // "收件人：\r\n(共" + count + ")"
    bool ReadOnly() const { return !Addresses.isEmpty(); }  // the recipient box
};

// The main window's operations on the selected rows of the current list, without
// windows: delete to the recycle bin and for good, restore, export with a stated
// reason, transfer to another region or number range with a one-step undo, batch
// update of one column, select all, and the hand-over of the selection to the SMS
// and e-mail windows. It never talks to the user: it returns what to ask and what to
// tell (TRecordOperationsPresenter holds the dialogue), and writes database errors to
// the daily log.
//
// The main window keeps one object for its lifetime: it holds the undo list of the
// last transfer.
class TRecordOperations {
public:
    explicit TRecordOperations(TQData* data);

    TQData* Data() const { return FData; }

    // Called with true before and false after the rows are worked through (not while
    // a question is open): the window shows the busy cursor. Empty: nothing.
    std::function<void(bool busy)> OnBusy;

    static QString Verb(int operation);  // 0 "删除" … 6 "发送短信"

    // --- the selection ---
    enum class TSelectionKind { None, Bookmarks, Rectangle, Columns, All };
    // The visible rows of a grid selection in the order the operations walk them: the
    // bookmarked rows in bookmark order; a rectangle from its top row to its bottom
    // row; whole columns or the whole grid every row from the first; otherwise the
    // current row alone (none when there is no current row).
    static QList<int> SelectionWalk(TSelectionKind kind, const QList<int>& bookmarkRows, int rowCount, int top,
                                    int bottom, int currentRow);
    // Moves the current row to read the bookmarks and puts it back.
    static QList<TDataSet::TBookmark> BookmarksOfRows(TDataSet& dataset, const QList<int>& rows);
    // "全选": every visible row of the dataset.
    static QList<TDataSet::TBookmark> AllBookmarks(TDataSet& dataset);
    // cm.id of the rows (detail lists carry the customer's id as "id"), each customer
    // once, in order; rows without an id are left out.
    static QList<qint64> CustomerIds(TDataSet& dataset, const QList<TDataSet::TBookmark>& rows);
    // The customers of the rows (cm_areaname/cm_id, else fcm_areaname/fcm_id), each once.
    static QList<TCustomerKey> CustomerKeys(TDataSet& dataset, const QList<TDataSet::TBookmark>& rows);

    // --- delete, clear, restore ---
    // "确定要 [verb] [name] 的该条 [caption] 吗？" for one row,
    // "确定要 [verb] 选择的 [count] 条 [caption] 吗？" for several.
    static QString DealQuestion(int operation, int count, const QString& name, const QString& caption);
    // Operation 0/1/2/6 on the rows, in two steps. PlanDeal says what to ask first:
    // the question (title "询问"), and for 0 and 1 the deletion reason (opDelete /
    // opClearRecycle). RunDeal then walks the rows with the dataset's before-post
    // handler switched off. An error ends the walk and is written to the log. The
    // window then re-reads the list.
    TDealPlan PlanDeal(const TDealRequest& request) const;
    TDealResult RunDeal(const TDealRequest& request);

    // --- export ---
    static QString ExportFileFilter();  // for the save dialog
    static QString ExportSuffix() { return QStringLiteral("xlsx"); }
    // With the reason the user gave ("星岚提示", "请输入导出理由：\t"; an empty one
    // exports nothing): logs "导出[" + name + "]数据" + count + "条。理由：" + reason
    // (opExport) and writes the rows of `model` (visible rows; `columns` empty: all) to
    // `file`. Ok when the file was written; the message tells the outcome.
    TRecordOutcome ExportRows(const QAbstractItemModel* model, const QList<int>& rows, const QList<int>& columns,
                              const QString& file, const QString& tableDisplayName, const QString& reason);

    // --- transfer ---
    // The prefix followed by the old number from the position after the prefix's length.
    static QString TransferNumber(const QString& prefix, const QString& oldNumber);
    // Four 100-character slices (blank-padded): region, number, area text, staff name.
    static QString ModifyHistoryText(const QString& areaName, const QString& id, const QString& area,
                                     const QString& staffName);
    static QStringList SplitModifyHistory(const QString& text);  // the four slices, trailing blanks trimmed
    // max(emp_name) of the users whose number is the prefix's first three characters
    // and whose group has rights; empty when none.
    QString StaffNameForPrefix(const QString& prefix);
    // Moves the customers (cm.id) to `destRegion` (empty: each stays in its region)
    // and the number range `prefix` (empty: numbers stay). Each customer's move and its
    // ModInfo row are one transaction; a customer that cannot be moved is left as it
    // was and stays out of the undo list. The message is "成功调整n个客户。" (…); logs
    // "调整n条数据。" (opChange). The undo list becomes this transfer's.
    TTransferResult Transfer(const QList<qint64>& customerIds, const QString& destRegion, const QString& prefix,
                             const QString& currentRegion);
    QList<qint64> UndoList() const { return FUndoList; }
    bool CanUndoTransfer() const { return !FUndoList.isEmpty(); }  // "撤销调整" enabled
    // The statement that puts the customers back (ids as "?" placeholders).
    QString UndoTransferSql(int idCount) const;
    // "确定要撤销上次对n条数据的调整么？"
    QString UndoQuestion() const;
    // "撤销调整" (once the user agreed): restores region, number, area text and staff
    // name of the last transfer's customers, empties their ModifyHistory, logs
    // (opUnChange) and empties the undo list. Ok when it ran.
    TRecordOutcome UndoTransfer();

    // --- batch update ---
    // Fields, enabled options (rights) for a view's table and its list.
    TBatchChoices BatchChoices(const QString& table, const TDataSet* list) const;
    static QList<QPair<QString, QString>> BatchFields(const TTableInfo* info, const TDataSet* list);
    // The new value of a row's field.
    static QString BatchNewValue(const QString& oldValue, TBatchOption option, bool wholeReplace,
                                 const QString& oldText, const QString& newText, bool caseSensitive);
    // "执行(&E)", in two steps. PlanBatchUpdate checks the input and the rights, and
    // hands "删除记录" over to the delete of the view. RunBatchUpdate (once the user
    // agreed to "开始执行此项更新任务？") changes the rows of the range through the list
    // in one transaction (a row whose post fails is skipped), logs "更新[name]数据n条"
    // (opUpdate); its message is "成功更新n条数据。".
    TBatchPlan PlanBatchUpdate(const TBatchUpdateRequest& request) const;
    TBatchUpdateResult RunBatchUpdate(const TBatchUpdateRequest& request);

    // --- messaging ---
    // Recipients of the SMS window: cm_tel in the customer views, fmobile in the others.
    static QList<TSmsRecipient> SmsRecipients(TDataSet& dataset, const QList<TDataSet::TBookmark>& rows,
                                              int viewNumber);
    // The regions of an SMS from the region tree: the direct children, or the region
    // and everything below it.
    static QString RegionSmsCondition(const QString& regionCode, bool directChildren);
    // dept_tel of the chosen regions (the answer to RegionSmsQuestion).
    QList<TSmsRecipient> RegionSmsRecipients(const QString& regionCode, bool directChildren);
    // Recipients of the e-mail window (cm_name, cm_email, cm_sex, cm_id, cm_areaname
    // in view 0; fname, femail, fsex, fcm_id, fcm_areaname in the others).
    static TMailRecipients MailRecipients(TDataSet& dataset, const QList<TDataSet::TBookmark>& rows, int viewNumber);
    // Records a sent e-mail as a follow-up row of the customer (today, "邮件").
    bool RecordMailFollowUp(const QString& staffName, const QString& memo, const QString& customerId,
                            const QString& region);
    // "发送邀请": one row of `table` (follow) per customer with the entered fields that
    // are not empty, in one transaction; the message is "成功增加n条" + display name +
    // "。". Count: the rows added (0 when it failed: nothing is added).
    TRecordOutcome AddInvitations(const QList<TCustomerKey>& customers, const QList<QPair<QString, QVariant>>& fields,
                       const QString& table = QStringLiteral("follow"), const QString& tableDisplayName = QString());

private:
    void busy(bool on) const
    {
        if (OnBusy)
            OnBusy(on);
    }
    QList<TDataSet::TBookmark> batchRows(const TBatchUpdateRequest& request) const;
    bool execBound(const QString& sql, const QVariantList& params, QString* error, int* rows = nullptr);
    bool transferOne(qint64 id, const QString& destRegion, const QString& prefix, const QString& staffName,
                     QHash<QString, QString>* areaTexts, QString* destOut, QString* numberOut, QString* error);

    TQData* FData;
    QList<qint64> FUndoList;
};
