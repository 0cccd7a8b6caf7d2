/*
 * Builds the modal query dialog around one condition model (TConditions) and one view of it
 * (TConditionsView), which moves between three builder tabs; a fourth tab holds the display and
 * sort field lists. Every change to the model re-syncs the view through its change callback. The
 * Save, Load and Delete buttons work on stored schemes through TQuerySchemes, and the two menus
 * are rebuilt from the stored list after each change. RunQuery checks the conditions, keeps the
 * WHERE text and the sort expression, stores the display columns and accepts. SetShownTable must
 * come before the window is shown, because showEvent builds the field list from FShownTable.
 */
#include "Form_Query.h"

#include "ConditionModel.h"
#include "ConditionsView.h"
#include "DisplaySortView.h"
#include "QuerySchemes.h"
#include "core/Messages.h"
#include "core/QData.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TForm_Query::TForm_Query(TQData* data, QWidget* parent)
    : QDialog(parent)
    , FData(data)
{
    setObjectName(QStringLiteral("Form_Query"));
    setWindowTitle(QStringLiteral("查询"));
    setModal(true);

    // the condition list first, then the scheme menus, then the tabs
    FConditions = std::make_unique<TConditions>(data, TConditions::QuickFields());
    FConditions->SetAdministrator(data && data->HasOtherRight(TOtherRight::Administrator));
    // FShownTable still holds its class default "CM" here; SetShownTable passes the caller's table
    // on later.
    FConditions->SetShownTable(FShownTable);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    // the region choice the caller may fill; not shown on this window
    FRegionPanel = new QWidget(this);
    FRegionPanel->setObjectName(QStringLiteral("Panel_Region"));
    auto* regionRow = new QHBoxLayout(FRegionPanel);
    regionRow->setContentsMargins(0, 0, 0, 0);
    regionRow->addWidget(new QLabel(QStringLiteral("查询范围："), FRegionPanel));
    FRegion = new QComboBox(FRegionPanel);
    FRegion->setObjectName(QStringLiteral("ComboBox_Region"));
    regionRow->addWidget(FRegion, 1);
    FIncludeSub = new QCheckBox(QStringLiteral("包含下级"), FRegionPanel);
    FIncludeSub->setObjectName(QStringLiteral("CheckBox_SubRegions"));
    regionRow->addWidget(FIncludeSub);
    // The panel is laid out but hidden; callers reach its combo box and check box through
    // RegionChoice() and IncludeSubRegions().
    FRegionPanel->hide();
    layout->addWidget(FRegionPanel);

    FLoadMenu = new QMenu(this);
    FLoadMenu->setObjectName(QStringLiteral("PopupMenu_Load"));
    FDeleteMenu = new QMenu(this);
    FDeleteMenu->setObjectName(QStringLiteral("PopupMenu_Delete"));
    // Both menus must exist before this call, because RebuildSchemeMenus clears and fills them.
    RebuildSchemeMenus();

    FTabs = new QTabWidget(this);
    FTabs->setObjectName(QStringLiteral("PageControl_Query"));
    FView = new TConditionsView(FConditions.get());
    FConditions->SetChangeCallback([this] { FView->Sync(); });
    // Each page is only a layout slot, and the single FView is placed in one of them at a time.
    // The index in FBuilderPages matches the tab index and the condition kind.
    for (int kind = 0; kind < 3; ++kind) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("TabSheet%1").arg(kind + 1));
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(2, 2, 2, 2);
        FBuilderPages << pageLayout;
        FTabs->addTab(page, TConditions::KindName(kind));
    }
    // The display page is tab index 3. The checks `currentIndex() < 3` and `== 3` elsewhere depend
    // on this order.
    FDisplay = new TDisplaySortView;
    FDisplay->setObjectName(QStringLiteral("TabSheet4"));
    FTabs->addTab(FDisplay, QStringLiteral("显示/排序字段（非基本资料的内容用绿色表示）"));
    layout->addWidget(FTabs, 1);

    auto* buttons = new QHBoxLayout;
    // With autoDefault off, a button does not become the default when it takes the focus, so
    // FButtonQuery stays the only default button.
    const auto button = [&](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    FButtonSave = button(QStringLiteral("保存方案(&S)"), "Button_Save");
    FButtonLoad = button(QStringLiteral("读取方案(&L)"), "Button_Load");
    FButtonDelete = button(QStringLiteral("删除方案(&D)"), "Button_Delete");
    FButtonAdd = button(QStringLiteral("增加条件(&A)"), "Button_AddCondition");
    buttons->addStretch(1);
    FButtonQuery = button(QStringLiteral("查询(&Q)"), "Button_Query");
    FButtonQuery->setDefault(true);
    FButtonClose = button(QStringLiteral("关闭(&C)"), "Button_Close");
    layout->addLayout(buttons);

    connect(FButtonSave, &QPushButton::clicked, this, [this] { SaveScheme(); });
    connect(FButtonLoad, &QPushButton::clicked, this, [this] { popup(FLoadMenu); });
    connect(FButtonDelete, &QPushButton::clicked, this, [this] { popup(FDeleteMenu); });
    connect(FButtonAdd, &QPushButton::clicked, this, [this] { FConditions->AddCondition(); });
    connect(FButtonQuery, &QPushButton::clicked, this, [this] { RunQuery(); });
    // Close rejects without touching FWhere and FSort, so they keep the values of the last
    // successful RunQuery.
    connect(FButtonClose, &QPushButton::clicked, this, &QDialog::reject);

    // The view goes onto the first page by hand, and currentChanged is connected only after that,
    // so this setup does not run through tabChanged.
    FTabs->setCurrentIndex(0);
    FBuilderPages[0]->addWidget(FView);
    FConditions->SetMode(0, true);
    FView->Sync();
    connect(FTabs, &QTabWidget::currentChanged, this, &TForm_Query::tabChanged);

    // The width is at least 800, and wider when the first condition panel needs more: a minimum
    // width of 900 gives 940, and no panel gives 800. The height is always 480.
    resize(std::max(800, FView->ConditionPanel(0) ? FView->ConditionPanel(0)->minimumWidth() + 40 : 800), 480);
}

TForm_Query::~TForm_Query() = default;

void TForm_Query::SetShownTable(const QString& table)
{
    // An empty name falls back to "CM"; any other name is upper-cased, so "cm_x" becomes "CM_X".
    // The new table reaches the field list at the next showEvent.
    FShownTable = table.isEmpty() ? QStringLiteral("CM") : table.toUpper();
    FConditions->SetShownTable(FShownTable);
}

void TForm_Query::SetSortEntries(const QList<TSortEntry>& entries)
{
    FDisplay->SortList()->SetEntries(entries);
}

void TForm_Query::tabChanged(int index)
{
    // Indices 0 to 2 are builder pages. Index 3 (display) and -1 (no tab) leave the view where it
    // is.
    if (index >= 0 && index < 3) {
        // the one builder moves to the page shown
        for (QVBoxLayout* page : std::as_const(FBuilderPages))
            page->removeWidget(FView);
        FBuilderPages[index]->addWidget(FView);
        FView->show();
        FConditions->SetMode(index, false);
        FView->Sync();
    }
    // the display page keeps the lists built when the window was shown
}

void TForm_Query::showEvent(QShowEvent* event)
{
    // The field list is rebuilt on every show, so a table set with SetShownTable after the last
    // show takes effect.
    fillFieldList();
    QDialog::showEvent(event);
    // The focus is set only once, and only when a builder tab is current. If RowValue(0, 0)
    // returns null, the focus is left alone.
    if (!FShownBefore && FTabs->currentIndex() < 3) {
        // the user only types values: the first one has the focus
        FShownBefore = true;
        if (QWidget* first = FView->RowValue(0, 0))
            first->setFocus(Qt::OtherFocusReason);
    }
}

void TForm_Query::fillFieldList()
{
    FDisplay->FieldList()->SetEntries(TDisplaySortFields::Build(FData, FShownTable));
}

void TForm_Query::keyPressEvent(QKeyEvent* event)
{
    // Enter moves on to the next control; on a button it presses it
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        QWidget* focus = focusWidget();
        if (!qobject_cast<QAbstractButton*>(focus)) {
            focusNextChild();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void TForm_Query::popup(QMenu* menu)
{
    // The menus open at the mouse pointer, not under their button.
    menu->popup(QCursor::pos());
}

bool TForm_Query::checkAll()
{
    const TConditionProblem problem = FConditions->Check();
    if (!problem.Failed())
        return true;
    // From the display tab it switches back to the builder tab of the current mode. That fires
    // tabChanged, which moves the view there so the control with the problem can take the focus.
    if (FTabs->currentIndex() == 3)
        FTabs->setCurrentIndex(FConditions->Mode());
    Messages::ShowInfo(problem.Message);
    FView->Sync();
    FView->FocusProblem(problem);
    return false;
}

bool TForm_Query::RunQuery()
{
    if (!checkAll())
        return false;
    QList<TConditionProblem> problems;
    // Problems reported by GetWhere are only shown; they do not stop the query, unlike a failed
    // Check.
    FWhere = FConditions->GetWhere(&problems);
    for (const TConditionProblem& p : problems)
        Messages::ShowInfo(p.Message);
    FSort = FDisplay->SortExpression();
    // The display columns are stored per login name and shown table, and only when data exists;
    // this happens before accept().
    if (FData)
        TDisplaySortFields::SaveDisplaySetting(FData, FData->LoginName, FShownTable, FDisplay->FieldList()->Entries());
    accept();
    return true;
}

// ---------------------------------------------------------------------------
// schemes

bool TForm_Query::LoadFromText(const QString& text, int tabIndex)
{
    QString message;
    // The view is synced whether or not the load succeeded. A message appears only for a failure
    // that came with text.
    const bool ok = FConditions->LoadFromText(text, tabIndex, &message);
    FView->Sync();
    if (!ok && !message.isEmpty())
        Messages::ShowInfo(message);
    return ok;
}

QString TForm_Query::SaveToText(int tabIndex) const
{
    return FConditions->SaveToText(tabIndex);
}

void TForm_Query::RebuildSchemeMenus()
{
    // Each rebuild replaces both menus completely; without data they stay empty. Each lambda
    // captures its own id (and name) by value, so each action works on its own scheme.
    FLoadMenu->clear();
    FDeleteMenu->clear();
    if (!FData)
        return;
    TQuerySchemes schemes(FData);
    for (const TQueryScheme& scheme : schemes.List()) {
        const int id = scheme.ID;
        const QString name = scheme.Name;
        QAction* load = FLoadMenu->addAction(name);
        load->setData(id);
        connect(load, &QAction::triggered, this, [this, id] { LoadScheme(id); });
        QAction* del = FDeleteMenu->addAction(name);
        del->setData(id);
        connect(del, &QAction::triggered, this, [this, id, name] { DeleteScheme(id, name); });
    }
}

bool TForm_Query::LoadScheme(int id)
{
    TQuerySchemes schemes(FData);
    // The scheme is loaded for the tab that is current when the menu entry is picked.
    const bool ok = schemes.LoadInto(id, FConditions.get(), FTabs->currentIndex());
    FView->Sync();
    if (!ok) {
        if (!schemes.LastError().isEmpty())
            Messages::ShowInfo(schemes.LastError());
        return false;
    }
    // The menus are rebuilt only after a successful load.
    RebuildSchemeMenus();
    return true;
}

bool TForm_Query::DeleteScheme(int id, const QString& name)
{
    // No is the preselected answer, and any answer other than Yes cancels the deletion.
    if (Messages::Ask(QStringLiteral("确定要删除方案 ") + name + QStringLiteral("吗？"), QStringLiteral("警告"),
                      Messages::TButtons::YesNo, Messages::TAnswer::No)
        != Messages::TAnswer::Yes)
        return false;
    const bool ok = TQuerySchemes(FData).Delete(id);
    // The menus are rebuilt even when the delete failed, so they show what is stored now.
    RebuildSchemeMenus();
    return ok;
}

bool TForm_Query::SaveScheme()
{
    if (!checkAll())
        return false;
    TQuerySchemes schemes(FData);
    // The names offered are only those returned by OwnNames(). A cancelled or empty name ends the
    // save with nothing stored.
    const std::optional<QString> typed = Messages::InputCombo(
        QStringLiteral("输入"), QStringLiteral("请输入要保存的方案名称(保存的方案将同时显示在快捷查询中)："), QString(),
        schemes.OwnNames());
    if (!typed || typed->isEmpty())
        return false;
    const QString name = *typed;
    bool makePublic = false;
    // Only administrators are asked about a public scheme, and Cancel aborts the save. Other users
    // always save with makePublic false.
    if (schemes.IsAdministrator()) {
        switch (Messages::Ask(QStringLiteral("要将方案保存为公用提醒方案吗？"), QStringLiteral("询问"),
                              Messages::TButtons::YesNoCancel)) {
        case Messages::TAnswer::Yes: makePublic = true; break;
        case Messages::TAnswer::No: break;
        case Messages::TAnswer::Cancel: return false;
        }
    }
    QList<TConditionProblem> problems;
    const QString where = FConditions->GetWhere(&problems);
    for (const TConditionProblem& p : problems)
        Messages::ShowInfo(p.Message);
    // An empty WHERE text is refused only after the name and visibility were asked, so nothing is
    // stored for it.
    if (where.isEmpty()) {
        Messages::ShowInfo(QStringLiteral("没有设定条件。"));
        return false;
    }
    // Save returns the new id, or a negative value with LastError() set.
    const int id = schemes.Save(name, where, SaveToText(FTabs->currentIndex()), makePublic);
    if (id < 0) {
        Messages::ShowWarning(schemes.LastError());
        return false;
    }
    Messages::ShowInfo(QStringLiteral("方案") + name + QStringLiteral("已经保存。"));
    RebuildSchemeMenus();
    return true;
}
