#pragma once
#include "dictionary/DuplicateCheck.h"
#include "mainwindow/RecordOperations.h"

#include <QList>
#include <QString>
#include <functional>

class QAbstractItemModel;
class QWidget;
class TInfoRepeatDialog;
class TTransferDialog;

// The windows of the record operations: the transfer through "请指定目的区域和编号",
// the export's save dialog, the batch update window and the duplicate search window.
// The work itself is TRecordOperations / TDuplicateCheck, and the questions and
// messages around it TRecordOperationsPresenter; these functions only open the
// windows and hand the answers over, with the busy cursor while it runs.
namespace RecordOperationsGui {

// Gives the upper panel of the transfer dialog its behaviour: typing a number selects
// its user, picking a user puts the user's number in front; either selects the
// user's region in the tree and lists it with its children in "目的地区名称：";
// picking an entry there selects that region (or its child).
void AttachTransferPanel(TTransferDialog* dialog, TQData* data);

// "调整(&T)": "没有选择的记录。" without customers; otherwise the transfer dialog with its
// upper panel, and on OK the transfer. `currentRegion`: the tree's selected region.
// True when customers were moved (the window then re-reads the list and enables
// "撤销调整").
bool RunTransfer(QWidget* parent, TRecordOperations& operations, const QList<qint64>& customerIds,
                 const QString& currentRegion);

// "导出": "请先选择需要导出的数据。" without rows; otherwise the file name (`askFile`, by
// default the save dialog, which starts in the data folder; empty = cancelled), then
// the export with its reason. `rows`: the selected rows of the grid's model.
bool RunExport(QWidget* parent, TRecordOperations& operations, QAbstractItemModel* model, const QList<int>& rows,
               const QList<int>& columns, const QString& tableDisplayName,
               const std::function<QString()>& askFile = {});
// The export's save dialog: xlsx or csv, starting in the data folder. Empty when cancelled.
QString AskExportFile(QWidget* parent);

// "更新(&U)": the batch update window for the list. `request` carries the list, the
// table, the selection and the callbacks; the window fills in the rest.
bool RunBatchUpdate(QWidget* parent, TRecordOperations& operations, const TBatchUpdateRequest& request);

// "查重": shows the window (the caller keeps it, made once with the check's columns)
// and gives the search of the ticked columns; empty when cancelled or nothing ticked.
TRepeatSearch RunRepeatSearch(TInfoRepeatDialog* dialog, TDuplicateCheck& check, const QString& regionCode,
                              bool includeSubRegions, const QString& currentCondition);

}  // namespace RecordOperationsGui
