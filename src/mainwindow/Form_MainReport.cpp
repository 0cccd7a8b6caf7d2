// The main window: the menu "自定义报表" — the designer and one preview entry per template.
#include "Form_Main.h"

#include "core/Messages.h"
#include "mainwindow/RecordOperations.h"
#include "reports/Form_DefineReport.h"

#include <QAction>
#include <QMenu>

bool TForm_Main::CurrentCustomer(QString* customerId, QString* region) const
{
    // False when there is no list, the list is closed or empty, or no record is current; otherwise
    // the current record's customer ID and area name, not the selection's.
    if (!FList || !FList->Active() || FList->IsEmpty() || FList->RecNo() < 0)
        return false;
    const QList<TCustomerKey> keys = TRecordOperations::CustomerKeys(*FList, {FList->GetBookmark()});
    if (keys.isEmpty())
        return false;
    *customerId = keys.first().Id;
    *region = keys.first().AreaName;
    return true;
}

void TForm_Main::DefineReport(const QString& templateName)
{
    QString id;
    QString region;
    if (!CurrentCustomer(&id, &region)) {
        Messages::ShowInfo(QStringLiteral("没有选中的数据。"));
        return;
    }
    // An empty template name opens the designer; any other name previews that template for the
    // current customer.
    if (templateName.isEmpty()) {
        TForm_DefineReport::Execute(FData, id, region, this);
        InstallReportMenu();  // templates saved in the designer show at once
    } else
        TForm_DefineReport::PreviewTemplate(FData, templateName, id, region, this);
}

void TForm_Main::InstallReportMenu()
{
    QAction* define = FActions.value(QStringLiteral("Menu_DefineReport"));
    if (!define)
        return;
    QMenu* menu = nullptr;
    // The menu is the first QMenu among the actions' associated objects; without one nothing is
    // installed.
    for (QObject* o : define->associatedObjects())
        if ((menu = qobject_cast<QMenu*>(o)))
            break;
    if (!menu)
        return;
    // Every entry but the designer, separators included, is removed and deleted later, so repeated
    // calls do not pile up entries.
    for (QAction* a : menu->actions())
        if (a != define) {
            menu->removeAction(a);
            a->deleteLater();
        }
    // Template names come from the default report file; with none, not even a separator is added.
    const QStringList names = TReportFile(TReportFile::DefaultFileName()).Names();
    if (names.isEmpty())
        return;
    menu->addSeparator();
    for (const QString& name : names) {
        QAction* a = menu->addAction(name);
        a->setObjectName(QStringLiteral("Menu_Report_") + name);
        connect(a, &QAction::triggered, this, [this, name] { safely("Menu_ReportClick", [&] { DefineReport(name); }); });
    }
}
