#pragma once
#include "mainwindow/RecordOperations.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// The dialogue of the record operations: asks the questions and shows the messages
// (through Messages) around the window-free work of TRecordOperations, in the order
// the main window has always shown them. The windows call these functions; so do
// the tests, with the answers given in advance.
class TRecordOperationsPresenter {
public:
    explicit TRecordOperationsPresenter(TRecordOperations& operations);

    // Shows "没有选择的记录。" when count is 0; true when there is a selection.
    static bool RequireSelection(int count);
    // Shows "请先选择需要导出的数据。" when count is 0.
    static bool CheckExportSelection(int count);

    // Asks DealQuestion ("询问"), then for 0 and 1 the deletion reason, then walks the rows.
    TDealResult DealSelectRecords(const TDealRequest& request);
    // Asks the reason ("星岚提示", "请输入导出理由：\t"; cancel or blanks export nothing),
    // exports and tells the outcome. True when the file was written.
    bool ExportRows(const QAbstractItemModel* model, const QList<int>& rows, const QList<int>& columns,
                    const QString& file, const QString& tableDisplayName);
    // Transfers and shows "成功调整n个客户。" (…), or why nothing was moved.
    TTransferResult Transfer(const QList<qint64>& customerIds, const QString& destRegion, const QString& prefix,
                             const QString& currentRegion);
    // "撤销调整": asks, undoes and tells the outcome. True when it ran.
    bool UndoTransfer();
    // "执行(&E)" of the batch update window: checks, asks "开始执行此项更新任务？" (or the
    // delete's questions), changes the rows and shows "成功更新n条数据。".
    TBatchUpdateResult BatchUpdate(const TBatchUpdateRequest& request);
    // Asks RegionSmsQuestion ("星岚提示") and reads dept_tel of the chosen regions.
    QList<TSmsRecipient> RegionSmsRecipients(const QString& regionCode);
    // "发送邀请": adds the rows and shows "成功增加n条" + display name + "。".
    int AddInvitations(const QList<TCustomerKey>& customers, const QList<QPair<QString, QVariant>>& fields,
                       const QString& table = QStringLiteral("follow"), const QString& tableDisplayName = QString());

private:
    TRecordOperations& FOperations;
};
