/*
 * Wires the record-operation windows to TRecordOperationsPresenter. Each Run function first checks
 * the selection, then opens its dialog, then hands the answers to the presenter while a TBusyHook
 * holds the busy cursor. AttachTransferPanel is separate from RunTransfer. It connects the number
 * edit, the user box and the region box of a transfer dialog to one TTransferDestination, so the
 * three controls and the region tree stay in step.
 */
#include "RecordOperationsGui.h"

#include "controls/ADODBTreeView.h"
#include "controls/FileDialogs.h"
#include "core/Paths.h"
#include "mainwindow/BatchUpdateDialog.h"
#include "mainwindow/InfoRepeatDialog.h"
#include "mainwindow/RecordOperationsPresenter.h"
#include "mainwindow/TransferDestination.h"
#include "mainwindow/TransferDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>

#include <memory>

namespace RecordOperationsGui {

namespace {

// The busy cursor while the operations work through rows.
void showBusy(bool on)
{
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Scoped guard on TRecordOperations::OnBusy. It remembers the callback already installed and puts
// it back when the guard goes out of scope, so each Run function affects the cursor only for its
// own duration.
struct TBusyHook {
    explicit TBusyHook(TRecordOperations& ops)
        : FOps(ops)
        , FSaved(ops.OnBusy)
    {
        // A callback the caller has already set wins; the wait cursor is only a fallback.
        if (!FOps.OnBusy)
            FOps.OnBusy = showBusy;
    }
    // Restores even a callback that was empty, so after the guard the operations look exactly as
    // they did before it.
    ~TBusyHook() { FOps.OnBusy = FSaved; }
    TRecordOperations& FOps;
    std::function<void(bool)> FSaved;
};

}  // namespace

void AttachTransferPanel(TTransferDialog* dialog, TQData* data)
{
    if (!dialog || !data)
        return;
    // Every lambda below captures this shared_ptr by value, so the panel lives as long as the
    // connections do. Those connections end with `dialog`, their context object.
    auto panel = std::make_shared<TTransferDestination>(data);
    QLineEdit* number = dialog->NumberEdit();
    QComboBox* users = dialog->UserBox();
    QComboBox* regions = dialog->RegionNameBox();
    TADODBTreeView* tree = dialog->Tree();

    // Users numbered "001" when they have no number of their own.
    {
        // Blocks the box's signals while it is refilled, so no half-built list reaches a handler.
        const QSignalBlocker block(users);
        users->clear();
        users->addItems(panel->UserEntries());
        // Index -1 leaves the box with no user chosen until the number or the user picks one.
        users->setCurrentIndex(-1);
    }
    // Shared by both handlers. It selects the user's region in the tree when the name has a code,
    // then refills the region box with that user's choices, again with none chosen.
    auto showUserRegion = [=](const QString& entry) {
        const QString name = TTransferDestination::UserName(entry);
        const QString code = panel->RegionCodeByName(name);
        if (!code.isEmpty())
            tree->SelectCode(code);
        const QSignalBlocker block(regions);
        regions->clear();
        regions->addItems(panel->RegionChoices(name));
        regions->setCurrentIndex(-1);
    };
    // textEdited fires only for typing, not for setText. So rewriting the text below does not call
    // this handler again.
    QObject::connect(number, &QLineEdit::textEdited, dialog, [=](const QString& text) {
        // One or two characters are too few to match a user, so nothing is looked up yet.
        if (text.size() <= 2)
            return;
        const QString normal = TTransferDestination::NormalizeNumber(text);
        if (normal != text) {
            // setText moves the cursor to the end; saving and restoring it keeps the caret where
            // the user was typing.
            const int cursor = number->cursorPosition();
            number->setText(normal);
            number->setCursorPosition(cursor);
        }
        QStringList entries;
        for (int i = 0; i < users->count(); ++i)
            entries << users->itemText(i);
        // The lookup runs over the box's own item texts. A number that matches no user leaves the
        // box and the tree as they are.
        const int index = TTransferDestination::UserIndexForNumber(entries, normal);
        if (index < 0)
            return;
        {
            // Blocks any signals the programmatic selection would emit, so only showUserRegion
            // reacts.
            const QSignalBlocker block(users);
            users->setCurrentIndex(index);
        }
        showUserRegion(entries[index]);
    });
    QObject::connect(users, &QComboBox::activated, dialog, [=](int index) {
        if (index < 0)
            return;
        const QString entry = users->itemText(index);
        // The prefixed number is cut to the edit's maxLength, because setText does not enforce
        // that limit for the user.
        number->setText(TTransferDestination::PrefixWithUser(entry, number->text()).left(number->maxLength()));
        showUserRegion(entry);
    });
    QObject::connect(regions, &QComboBox::activated, dialog, [=](int index) {
        if (index < 0)
            return;
        QString name, child;
        // An entry can name a region and a child. The child is looked up under the parent's code,
        // so two children with the same name in different regions stay apart.
        TTransferDestination::SplitRegionChoice(regions->itemText(index), &name, &child);
        QString code = panel->RegionCodeByName(name);
        if (!code.isEmpty() && !child.isEmpty())
            code = panel->RegionCodeByName(child, code);
        if (!code.isEmpty())
            tree->SelectCode(code);
    });
}

bool RunTransfer(QWidget* parent, TRecordOperations& operations, const QList<qint64>& customerIds,
                 const QString& currentRegion)
{
    if (!TRecordOperationsPresenter::RequireSelection(int(customerIds.size())))
        return false;
    // The dialog runs outside the busy guard, so the normal cursor shows while the user fills it
    // in.
    TTransferDialog dialog(operations.Data(), parent);
    dialog.SetUserPanelVisible(true);
    AttachTransferPanel(&dialog, operations.Data());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const TBusyHook hook(operations);
    // True only if at least one customer was moved; a refused or empty transfer reports false.
    return TRecordOperationsPresenter(operations)
               .Transfer(customerIds, dialog.DestRegion(), dialog.NumberPrefix(), currentRegion)
               .Moved
        > 0;
}

QString AskExportFile(QWidget* parent)
{
    const std::unique_ptr<QFileDialog> dialog =
        FileDialogs::Create(parent, QStringLiteral("导出"), Paths::DataDir(), TRecordOperations::ExportFileFilter());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(TRecordOperations::ExportSuffix());
    // A chosen CSV filter gives names without an extension ".csv".
    QFileDialog* shown = dialog.get();
    // Switching the filter changes the suffix appended to a bare name, so the saved file matches
    // the chosen format.
    QObject::connect(shown, &QFileDialog::filterSelected, shown, [shown](const QString& filter) {
        shown->setDefaultSuffix(filter.contains(QLatin1String("*.csv")) ? QStringLiteral("csv")
                                                                         : TRecordOperations::ExportSuffix());
    });
    // QList::value(0) gives an empty string when no file was chosen, which callers treat as
    // cancel.
    return FileDialogs::Run(*dialog).value(0);
}

bool RunExport(QWidget* parent, TRecordOperations& operations, QAbstractItemModel* model, const QList<int>& rows,
               const QList<int>& columns, const QString& tableDisplayName, const std::function<QString()>& askFile)
{
    if (!TRecordOperationsPresenter::CheckExportSelection(int(rows.size())))
        return false;
    // An injected `askFile` replaces the save dialog entirely; an empty answer stops before any
    // work.
    const QString file = askFile ? askFile() : AskExportFile(parent);
    if (file.isEmpty())
        return false;
    const TBusyHook hook(operations);
    return TRecordOperationsPresenter(operations).ExportRows(model, rows, columns, file, tableDisplayName);
}

bool RunBatchUpdate(QWidget* parent, TRecordOperations& operations, const TBatchUpdateRequest& request)
{
    // Here the guard spans the whole modal window, because the update runs from inside it.
    const TBusyHook hook(operations);
    TBatchUpdateDialog dialog(&operations, request, parent);
    dialog.exec();
    return dialog.Result().Ran;
}

TRepeatSearch RunRepeatSearch(TInfoRepeatDialog* dialog, TDuplicateCheck& check, const QString& regionCode,
                              bool includeSubRegions, const QString& currentCondition)
{
    // A null dialog, a cancel and an empty tick list all return a default-constructed
    // TRepeatSearch.
    if (!dialog || dialog->exec() != QDialog::Accepted)
        return TRepeatSearch();
    const QStringList ticked = dialog->TickedColumns();
    if (ticked.isEmpty())
        return TRepeatSearch();
    return check.RepeatSearch(ticked, regionCode, includeSubRegions, dialog->WithinResult(), currentCondition);
}

}  // namespace RecordOperationsGui
