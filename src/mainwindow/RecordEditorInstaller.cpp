/*
 * Connects the main window's OnEditRecord to a customer-record editor that is made on first use as
 * a child of the window and found again by its object name on later calls. Each call then opens
 * the editor on the window's list with the current table name and region. When the editor is made,
 * three presenter callbacks are set. RequeryList refreshes the list, goes back to the saved row
 * and updates the status bar. Print prints a page. DeleteThroughList, set only when the window has
 * a delete action, runs that action.
 */
#include "mainwindow/RecordEditorInstaller.h"

#include "controls/CellLayoutPrinter.h"
#include "controls/ListGrid.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "dictionary/CMInfoPresenter.h"
#include "dictionary/Form_CMInfo.h"
#include "mainwindow/Form_Main.h"
#include "mainwindow/MainPresenter.h"

#include <QAction>
#include <QPointer>

void InstallRecordEditor(TForm_Main* mainWindow, TQData* data)
{
    if (!mainWindow || !data)
        return;
    // The window and these callbacks can outlive each other, so every callback checks this guarded
    // pointer before it touches the window.
    QPointer<TForm_Main> main(mainWindow);
    mainWindow->OnEditRecord = [main, data](bool add) {
        if (!main)
            return;
        // Reuse depends on the editor carrying the object name "Form_CMInfo"; without it, a new
        // editor would be made on every call.
        auto* editor = main->findChild<TForm_CMInfo*>(QStringLiteral("Form_CMInfo"));
        if (!editor) {
            editor = new TForm_CMInfo(data, main);
            TCMInfoPresenter* p = editor->Presenter();
            p->RequeryList = [main, data](const QString& table, const QVariant& autoIncValue) {
                if (!main)
                    return;
                main->RefreshCurrent();
                TTableInfo* info = data->TableInfos() ? data->TableInfos()->GetTableInfo(table) : nullptr;
                // The list is put back on the saved row only when the table has an auto-increment
                // field and the editor passed a valid value; otherwise it stays where the refresh
                // left it.
                if (info && !info->FAutoIncField.isEmpty() && autoIncValue.isValid())
                    main->LocateRow(info->FAutoIncField, autoIncValue);
                main->UpdateStatusBar();
            };
            // "打印": the page's print format with the list's customer and the page's row
            p->Print = [editor, p](int page, const QString& format) {
                PrintCellLayout(p->List(), p->PageDataSet(page), format, editor);
            };
            if (main->Action(QStringLiteral("Action_Delete"))) {
                p->DeleteThroughList = [main, data] {
                    if (!main)
                        return;
                    // The editor placed the list on its row; the delete acts on that row.
                    TTableInfo* info = data->TableInfos() ? data->TableInfos()->GetTableInfo(
                                                                main->Presenter()->CurrentTableName())
                                                          : nullptr;
                    if (info && !info->FAutoIncField.isEmpty())
                        main->LocateRow(info->FAutoIncField, main->List()->Value(info->FAutoIncField));
                    if (QAction* a = main->Action(QStringLiteral("Action_Delete")))
                        a->trigger();
                };
            }
        }
        // The editor receives the list itself, so its later callbacks act on the same dataset the
        // window shows.
        editor->Execute(main->List(), main->Presenter()->CurrentTableName(), main->Presenter()->RegionCode(), add);
    };
}
