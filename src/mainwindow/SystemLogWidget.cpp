/*
 * Shows the system log of a region in a read-only grid. ShowRegion swaps the SQL of one dataset on
 * the main connection and reopens it, and the grid follows through a non-editable model bound to
 * that dataset. Columns are laid out once, on the first successful open, from the syslog
 * dictionary entry. If that entry leaves every column hidden, all fields are shown under captions
 * from TMainPresenter instead.
 */
#include "SystemLogWidget.h"

#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "dictionary/FormBuilder.h"
#include "mainwindow/MainPresenter.h"

#include <QApplication>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>

TSystemLogWidget::TSystemLogWidget(TQData* data, QWidget* parent)
    : QWidget(parent)
    , FData(data)
{
    setObjectName(QStringLiteral("TabSheet_Log"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    // One dataset serves every region: ShowRegion replaces its SQL and does not create a new one,
    // so the model and grid stay bound to it.
    FLog = new TDataSet(FData->adocMain(), this);
    FModel = new TDataSetModel(FLog, this);
    FModel->SetEditable(false);
    FGrid = new TListGrid(this);
    FGrid->setObjectName(QStringLiteral("DBGrid_Log"));
    FGrid->setModel(FModel);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->verticalHeader()->hide();
    layout->addWidget(FGrid, 1);
}

void TSystemLogWidget::ShowRegion(const QString& regionCode, bool includeSubRegions)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Sort and sort marker are reset so that a sort chosen for the previous region is not applied
    // to the new query.
    FLog->SetSort(QString());
    FGrid->ClearSortMarker();
    FLog->SetSQL(TMainPresenter::SystemLogSql(regionCode, includeSubRegions));
    // A failed open is logged with its SQL but not shown to the user. The grid stays empty, and
    // buildColumns and the width pass skip because the dataset is inactive.
    if (!FLog->Open())
        WriteLog(QStringLiteral("TForm_Main.ShowSystemLog: ") + FLog->LastError() + QStringLiteral("\r\n") + FLog->SQL());
    for (const QString& field : FLog->FieldNames())
        FLog->SetReadOnly(field, true);
    buildColumns();
    if (FLog->Active()) {
        FGrid->resizeColumnsToContents();
        for (int c = 0; c < FModel->columnCount(); ++c)
            FGrid->setColumnWidth(c, std::clamp(FGrid->columnWidth(c), 40, 360));
    }
    QApplication::restoreOverrideCursor();
}

void TSystemLogWidget::buildColumns()
{
    // The flag is set only after an open succeeds, so a failed first open lets a later ShowRegion
    // build the columns.
    if (FColumnsBuilt || !FLog->Active())
        return;
    FColumnsBuilt = true;
    TTableInfos* infos = FData->TableInfos();
    if (TTableInfo* info = infos ? infos->GetTableInfo(QStringLiteral("syslog")) : nullptr) {
        TFormBuilder builder(info, FData);
        // The grid's hidden state is saved and restored around SetupGridColumns, so setting up
        // columns leaves it as it was.
        const bool hidden = FGrid->isHidden();
        builder.SetupGridColumns(FGrid);
        FGrid->setHidden(hidden);
    }
    // Without dictionary rows for the log every column would be hidden: show them
    // under the log's own captions.
    for (int c = 0; c < FModel->columnCount(); ++c)
        if (!FGrid->isColumnHidden(c))
            return;
    const QStringList fields = FLog->FieldNames();
    FModel->SetColumns(fields, TMainPresenter::SystemLogCaptions(fields));
    for (int c = 0; c < FModel->columnCount(); ++c)
        FGrid->setColumnHidden(c, false);
}
