#include "Form_Main.h"

#include "controls/ADODBTreeView.h"
#include "controls/BusyCursor.h"
#include "controls/GridFooter.h"
#include "controls/ListGrid.h"
#include "controls/OutLookBar.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/MemberScore.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "dictionary/DuplicateCheck.h"
#include "dictionary/FormBuilder.h"
#include "dictionary/Form_InputFollow.h"
#include "dictionary/Form_InputGM.h"
#include "mainwindow/BackupDialog.h"
#include "mainwindow/HelpWindow.h"
#include "mainwindow/InfoRepeatDialog.h"
#include "mainwindow/RecordOperations.h"
#include "mainwindow/RecordOperationsGui.h"
#include "mainwindow/SystemLogWidget.h"
#include "mainwindow/TerminalInfoWidget.h"
#include "query/Form_DayHint.h"
#include "sales/OrderBook.h"
#include "sales/PriceGrid.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// The captions and columns of the region tree's edit dialog.
const QStringList kDeptCaptions = {
    QStringLiteral("dept_code=部门编码"),     QStringLiteral("dept_fatherid=上级编码"),
    QStringLiteral("dept_name=部门名称"),     QStringLiteral("Dept_Tel=部门电话"),
    QStringLiteral("Dept_Post=部门邮编"),     QStringLiteral("Dept_Address=部门地址"),
    QStringLiteral("Dept_Maganer=部门经理"),  QStringLiteral("Dept_StartDate=设立时间"),
    QStringLiteral("Dept_Memo=备注"),
};

// Section and key of the settings file that hold the list row height; zero or a missing key means
// the font-based default is used.
const QString kWindowsSection = QStringLiteral("WINDOWS");
const QString kRowHeightKey = QStringLiteral("ROWHEIGHT");

// A fixed horizontal size keeps each caption at its text width, while the edit beside it takes the
// stretch.
QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

}  // namespace

QString TForm_Main::ApplicationTitle()
{
    return QStringLiteral("星岚客户关系管理系统");
}

TForm_Main::TForm_Main(TQData* data, QWidget* parent)
    : QMainWindow(parent)
    , FData(data)
    , FPresenter(std::make_unique<TMainPresenter>(data))
    , FOperations(std::make_unique<TRecordOperations>(data))
{
    // Qt keeps override cursors on a stack, so each OnBusy(true) needs a matching OnBusy(false) to
    // bring the normal cursor back.
    FOperations->OnBusy = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(TMainPresenter::WindowTitle(ApplicationTitle(), Log::ProgramVersion()));
    resize(1200, 760);
    try {
        // The list dataset reads through FData->adocMain(), and FModel puts its rows in front of
        // the grid.
        FList = new TDataSet(FData->adocMain(), this);
        // A long list shows its first rows at once and reads on as it is scrolled.
        FList->SetFetchSize(1000);
        FModel = new TDataSetModel(FList, this);
        FModel->SetEditable(false);  // until a view whose rows the user may change
        // Every save of a list row goes through listBeforePost, whose result is handed back to the
        // dataset.
        FList->BeforePost = [this](TDataSet& ds) { return listBeforePost(ds); };
        // Important fields that are filled stay as they are for users without the right.
        FList->AfterScroll = [this](TDataSet& ds) {
            // Skipped while a record is being inserted, so the fields of a new record are not
            // locked.
            if (ds.State() != TDataSet::dsInsert)
                lockImportantFields();
        };

        FStatus0 = new QLabel(this);
        FStatus0->setObjectName(QStringLiteral("StatusPanel0"));
        // At least 370 and 80 pixels, wider when a text needs it (it is never cut).
        FStatus0->setMinimumWidth(370);
        // Panel 1 shows the login name from the start; panel 0 gets the database text and, later,
        // the list status.
        FStatus1 = new QLabel(FData->LoginName, this);
        FStatus1->setObjectName(QStringLiteral("StatusPanel1"));
        FStatus1->setMinimumWidth(80);
        statusBar()->addWidget(FStatus0);
        statusBar()->addWidget(FStatus1);
        // showDatabase runs only after both status panels exist.
        showDatabase();

        auto* splitter = new QSplitter(Qt::Horizontal, this);
        splitter->setObjectName(QStringLiteral("Splitter_Main"));
        FOutLookBar = new TOutLookBar(splitter);
        buildOutLookBar();
        FPages = new QStackedWidget(splitter);
        FPages->setObjectName(QStringLiteral("PageControl_Main"));
        FListPage = buildListPage();
        FTerminalPage = new TTerminalInfoWidget(FData, FPresenter.get());
        FLogPage = new TSystemLogWidget(FData);
        // The terminal and log grids share one title-click handler; the name passed to safely
        // differs only so that the log line tells which grid was clicked.
        for (TListGrid* grid : {FTerminalPage->UsersGrid(), FLogPage->Grid()})
            connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, grid](int column) {
                safely(grid == FLogPage->Grid() ? "DBGrid_LogTitleClick" : "DBGrid_UsersTitleClick",
                       [&] { titleClick(grid, column); });
            });
        FPages->addWidget(FListPage);
        FPages->addWidget(FTerminalPage);
        FPages->addWidget(FLogPage);
        // Only the page stack stretches when the window widens; the outlook bar keeps its width,
        // which starts at 210 of 1200 pixels.
        splitter->setStretchFactor(0, 0);
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({210, 990});
        setCentralWidget(splitter);

        // The order matters: buildMenus fills FActions, applyRights then shows or hides actions by
        // name, and setViewsEnabled(false) disables the record commands until a view is chosen.
        buildMenus();
        applyRights();
        InstallFieldDefinition();
        InstallReportMenu();
        setViewsEnabled(false);
        setToolTip(TMainPresenter::NoViewHint());

        // The level ranges are loaded before the grid can call RowTextColour, which maps a score
        // to a colour through them.
        FPresenter->LoadLevelRanges();
        // Each row is coloured by its value in the configured score field; when the list has no
        // such column, the grid's default colour is used.
        FGrid->RowTextColour = [this](int row) -> QColor {
            const int field = FList->FieldIndex(FData->Settings.ScoreField);
            if (field < 0)
                return {};
            const double score = FList->Value(row, field).toDouble();
            return QColor(QRgb(TMainPresenter::ColourRgb(FPresenter->ColorIndexFor(score))));
        };
        const TIniFile ini(Paths::IniFile());
        // A stored positive height wins; otherwise rows are the font height plus 10, so a 16-pixel
        // font gives 26-pixel rows in all three grids.
        FStoredRowHeight = ini.ReadInteger(kWindowsSection, kRowHeightKey, 0);
        const int rowHeight = FStoredRowHeight > 0 ? FStoredRowHeight : fontMetrics().height() + 10;
        for (TListGrid* grid : {FGrid, FTerminalPage->UsersGrid(), FLogPage->Grid()}) {
            grid->SetFontSize(FData->Settings.FontSize);
            grid->SetRowHeight(rowHeight);
            grid->SetMultiLine(FData->Settings.DrawDataMultiLine);
        }

        // The last region (or the top one) is selected without reloading; from then on
        // a region change lists that region's rows.
        FPresenter->SetListChangeEnabled(false);
        // restoreSettings selects the region with the tree's signals blocked, so treeChange does
        // not run, and SetRegionCode passes the code to the presenter by hand.
        restoreSettings();
        FPresenter->SetRegionCode(FTree->NodeCode());
        // The first menu entry that is not a separator becomes the starting view.
        const QList<TViewEntry> views = FPresenter->ViewMenu();
        for (const TViewEntry& e : views)
            if (!e.Separator) {
                ChooseView(e.ViewNumber);
                break;
            }
        FPresenter->SetListChangeEnabled(true);
        InitMagCard();
        // The reminders once the window is up; their counts run in the background.
        QTimer::singleShot(0, this, [this] { ShowPrompt(true); });
    } catch (const std::exception& e) {
        // The message is logged under the constructor's name and the exception is thrown again, so
        // the caller still sees the failure.
        WriteLog(QStringLiteral("TForm_Main.Create: ") + QString::fromUtf8(e.what()));
        throw;
    }
}

TForm_Main::~TForm_Main()
{
    // The settings are saved while the tree, the check box and the window geometry still exist.
    DestroyMagCard();
    saveSettings();
    // The presenter goes before the widgets: an editor still open writes nothing now.
    if (FGrid)
        FGrid->CommitCell = [](const QModelIndex&, const QVariant&) { return false; };
    // The dataset callbacks are cleared so that tearing the dataset down cannot call back into
    // this window while it is being destroyed.
    if (FList) {
        FList->BeforePost = nullptr;
        FList->AfterScroll = nullptr;
    }
    // The height is written only when it differs from the stored one; with nothing stored (0), any
    // positive height is written, the default included.
    const int height = FGrid ? FGrid->RowHeight() : 0;
    if (height > 0 && height != FStoredRowHeight)
        TIniFile(Paths::IniFile()).WriteInteger(kWindowsSection, kRowHeightKey, height);
}

void TForm_Main::restoreSettings()
{
    const bool maySeeSubRegions = FData->HasOtherRight(TOtherRight::SeeSubRegions);
    const TMainWindowSettings settings = TMainWindowSettings::Read(TIniFile(Paths::IniFile()), maySeeSubRegions);
    {
        // The signals are blocked so that checking the box does not run its toggled handler and
        // reload the list; the presenter is told directly on the next line.
        const QSignalBlocker block(FIncludeSub);
        FIncludeSub->setChecked(settings.IncludeSubRegions);
    }
    FPresenter->SetIncludeSubRegions(settings.IncludeSubRegions);
    {
        const QSignalBlocker block(FTree);
        // A region below the user's own only for users who may open the tree.
        bool selected = false;
        // A stored region is used only when the user may see sub-regions or it is the user's own
        // region; if there is none or SelectCode fails, the first top-level item is selected.
        if (!settings.RegionCode.isEmpty() && (maySeeSubRegions || settings.RegionCode == FData->UserRegion))
            selected = FTree->SelectCode(settings.RegionCode);
        if (!selected && FTree->topLevelItemCount() > 0)
            FTree->setCurrentItem(FTree->topLevelItem(0));
    }
    // An empty array means nothing was stored, and restoring it is skipped.
    if (!settings.Geometry.isEmpty())
        restoreGeometry(settings.Geometry);
    if (!settings.State.isEmpty())
        restoreState(settings.State);
}

void TForm_Main::saveSettings() const
{
    TIniFile ini(Paths::IniFile());
    const bool maySeeSubRegions = FData->HasOtherRight(TOtherRight::SeeSubRegions);
    // A user who may not use the check box leaves it as the others set it.
    TMainWindowSettings settings = TMainWindowSettings::Read(ini, true);
    if (maySeeSubRegions && FIncludeSub)
        settings.IncludeSubRegions = FIncludeSub->isChecked();
    if (FTree && !FTree->NodeCode().isEmpty())
        settings.RegionCode = FTree->NodeCode();
    settings.Geometry = saveGeometry();
    settings.State = saveState();
    // A failed write is only logged, with the name of the settings file.
    if (!settings.Write(ini))
        WriteLog(QStringLiteral("TForm_Main.FormDestroy: ") + ini.FileName());
}

// Runs one handler and logs either error type as "TForm_Main.<handler>: text"; the handler name
// only labels that log line, and other exception types are not caught here.
void TForm_Main::safely(const char* handler, const std::function<void()>& work)
{
    try {
        work();
    } catch (const TNorvaleError& e) {
        WriteLog(QStringLiteral("TForm_Main.") + QLatin1String(handler) + QStringLiteral(": ") + e.Text());
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TForm_Main.") + QLatin1String(handler) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// building

QHash<QString, std::function<void()>> TForm_Main::commandHandlers()
{
    // Later work adds its commands here by name (TMainPresenter::Commands()).
    QHash<QString, std::function<void()>> h;
    // The keys are the command names of the presenter's menu and tool entries; buildMenus creates
    // an action only for names found here, so leaving a name out (as for Attend, Backup and
    // MoveToServer below) removes that command.
    h.insert(QStringLiteral("Action_Query"), [this] { QueryCustomers(); });
    h.insert(QStringLiteral("Action_Refresh"), [this] { RefreshCurrent(); });
    h.insert(QStringLiteral("Action_SelectAll"), [this] { SelectAllRows(); });
    h.insert(QStringLiteral("Action_UnselectAll"), [this] { UnselectAllRows(); });
    h.insert(QStringLiteral("Action_Invite"), [this] { SendInvitation(); });
    h.insert(QStringLiteral("Action_Email"), [this] { SendMail(); });
    h.insert(QStringLiteral("Action_SMS"), [this] { SendSms(); });
    h.insert(QStringLiteral("Action_Add"), [this] { EditRecord(true); });
    h.insert(QStringLiteral("Action_Delete"), [this] { DeleteRecords(); });
    h.insert(QStringLiteral("Action_Restore"), [this] { RestoreRecords(); });
    h.insert(QStringLiteral("Action_Export"), [this] { ExportRows(); });
    h.insert(QStringLiteral("Menu_Export"), [this] { ExportRows(); });
    h.insert(QStringLiteral("Action_Import"), [this] { ImportData(); });
    h.insert(QStringLiteral("Menu_Import"), [this] { ImportData(); });
    h.insert(QStringLiteral("Action_Repeat"), [this] { RepeatSearch(); });
    h.insert(QStringLiteral("Action_Change"), [this] { ChangeRegion(); });
    h.insert(QStringLiteral("Action_UnChange"), [this] { UndoChange(); });
    h.insert(QStringLiteral("Action_Update"), [this] { BatchUpdate(); });
    h.insert(QStringLiteral("Action_Delivery"), [this] { PrintDeliverySlip(); });
    h.insert(QStringLiteral("Action_Print"), [this] { PrintList(); });
    h.insert(QStringLiteral("Action_Envelope"), [this] { PrintEnvelopes(); });
    h.insert(QStringLiteral("Menu_InputGM"), [this] {
        if (TForm_InputGM::Execute(FData, FList, FPresenter->CurrentTableName(), this))
            RefreshCurrent();
    });
    h.insert(QStringLiteral("Menu_InputFollow"), [this] {
        if (TForm_InputFollow::Execute(FData, FList, FPresenter->CurrentTableName(), this))
            RefreshCurrent();
    });
    h.insert(QStringLiteral("Menu_Stock"), [this] { OpenStock(); });
    h.insert(QStringLiteral("Menu_Price"), [this] { OpenPrices(); });
    h.insert(QStringLiteral("Menu_FieldDefine"), [this] { DefineFields(); });
    h.insert(QStringLiteral("Menu_SystemParams"), [this] { OpenSystemParams(); });
    h.insert(QStringLiteral("Menu_TitleGroup"), [this] { OpenRightsGroups(); });
    addInfoEditCommands(h);
    // Attendance is offered only when both the attend and class tables exist.
    if (FData->TableExists(QStringLiteral("attend")) && FData->TableExists(QStringLiteral("class")))
        h.insert(QStringLiteral("Menu_Attend"), [this] { ShowAttend(); });
    h.insert(QStringLiteral("Menu_Recount"), [this] { Recount(); });
    h.insert(QStringLiteral("Menu_CheckBooks"), [this] { CheckBooks(); });
    h.insert(QStringLiteral("Menu_InputBill"), [this] { InputBill(); });
    h.insert(QStringLiteral("Menu_InputOrderExport"), [this] { ExportInputOrder(); });
    h.insert(QStringLiteral("Menu_InputOrderEdit"), [this] { EditInputOrder(); });
    h.insert(QStringLiteral("Menu_Execute"), [this] { OpenSqlConsole(); });
    h.insert(QStringLiteral("Menu_Exit"), [this] { close(); });
    // Backup and moving to a server exist only in file mode; applyRights further limits them by
    // rights.
    if (FData->FileMode())
        h.insert(QStringLiteral("Menu_Backup"), [this] { BackupDatabase(this, FData); });
    if (FData->FileMode())
        h.insert(QStringLiteral("Menu_MoveToServer"), [this] { MoveToServer(); });
    h.insert(QStringLiteral("Menu_AutoPrompt"), [this] { ShowPrompt(false); });
    h.insert(QStringLiteral("Menu_Help"), [this] { THelpWindow::ShowManual(this); });
    h.insert(QStringLiteral("Menu_DayHint"), [this] { TForm_DayHint::Execute(this); });
    h.insert(QStringLiteral("Menu_DefineReport"), [this] { DefineReport(); });
    h.insert(QStringLiteral("Menu_About"), [this] {
        Messages::ShowInfo(TMainPresenter::AboutText(ApplicationTitle(), Log::ProgramVersion(),
                                                     FData->Params().Describe(), Paths::DataDir()));
    });
    return h;
}

void TForm_Main::buildMenus()
{
    const QHash<QString, std::function<void()>> handlers = commandHandlers();
    // The tooltip is the hint, or the caption without '&' when there is no hint: "&Query" becomes
    // "Query". The log label is the command name plus "Click".
    const auto makeAction = [&](const TCommandEntry& command) {
        auto* a = new QAction(command.Caption, this);
        a->setObjectName(command.Name);
        a->setToolTip(command.Hint.isEmpty() ? QString(command.Caption).remove(QLatin1Char('&')) : command.Hint);
        a->setStatusTip(command.Hint);
        if (!command.Shortcut.isEmpty())
            a->setShortcut(QKeySequence(command.Shortcut));
        const std::function<void()> handler = handlers.value(command.Name);
        const QByteArray name = command.Name.toLatin1() + "Click";
        // name is captured by value as a QByteArray, so its constData stays valid each time the
        // action is triggered.
        connect(a, &QAction::triggered, this, [this, handler, name] { safely(name.constData(), handler); });
        FActions.insert(command.Name, a);
        return a;
    };

    FViewMenu = new QMenu(QStringLiteral("客户信息(&I)"), this);
    FViewMenu->setObjectName(QStringLiteral("Menu_Views"));
    // MenuOrder lists the menu captions; the one equal to FViewMenu's title puts the view menu at
    // that place instead of a menu built from commands.
    for (const QString& menuCaption : TMainPresenter::MenuOrder()) {
        if (menuCaption == FViewMenu->title()) {
            menuBar()->addMenu(FViewMenu);
            continue;
        }
        QMenu* menu = nullptr;
        for (const TCommandEntry& command : TMainPresenter::MenuCommands(menuCaption)) {
            // A menu is created at its first command that has a handler, so a menu without any
            // such command never appears, and a GroupStart separator is never placed before its
            // first item.
            if (!handlers.contains(command.Name))
                continue;
            if (!menu)
                menu = menuBar()->addMenu(menuCaption);
            else if (command.GroupStart)
                menu->addSeparator();
            menu->addAction(makeAction(command));
        }
    }
    // buildViewMenu creates FLinkedMenu, which the list popup below needs, so it must run first.
    buildViewMenu();

    FToolBar = addToolBar(QStringLiteral("工具栏"));
    FToolBar->setObjectName(QStringLiteral("ToolBar_Main"));
    FToolBar->setMovable(false);
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The list popup holds the linked-data submenu and then the same QAction objects as the
    // toolbar, so enabling or disabling one changes both.
    FListPopup = new QMenu(this);
    FListPopup->setObjectName(QStringLiteral("PopupMenu_List"));
    FListPopup->addMenu(FLinkedMenu);
    FListPopup->addSeparator();
    bool first = true;
    for (const TCommandEntry& command : TMainPresenter::ToolCommands()) {
        if (!handlers.contains(command.Name))
            continue;
        // Separators go only between groups, never before the first command that is kept.
        if (command.GroupStart && !first) {
            FToolBar->addSeparator();
            FListPopup->addSeparator();
        }
        QAction* a = makeAction(command);
        FToolBar->addAction(a);
        FListPopup->addAction(a);
        first = false;
    }
    FToolBar->setStyleSheet(QStringLiteral("QToolBar::separator { width: 2px; }"));
}

void TForm_Main::buildViewMenu()
{
    // The group is exclusive, so checking one view unchecks the one before it.
    FViewGroup = new QActionGroup(this);
    FViewGroup->setExclusive(true);
    FLinkedMenu = new QMenu(QStringLiteral("关联数据"), this);
    FLinkedMenu->setObjectName(QStringLiteral("Menu_Linked"));
    for (const TViewEntry& e : FPresenter->ViewMenu()) {
        if (e.Separator) {
            FViewMenu->addSeparator();
            continue;
        }
        QAction* a = FViewMenu->addAction(e.Caption);
        // Object names come from the view number with '-' replaced by 'm': view -3 gets "View_m3".
        a->setObjectName(QStringLiteral("View_") + QString::number(e.ViewNumber).replace(QLatin1Char('-'), QLatin1Char('m')));
        a->setCheckable(e.ViewNumber != MainView::Composite);  // a dialog, not a view
        a->setData(e.ViewNumber);
        if (e.ViewNumber == MainView::Analysis)
            a->setShortcut(QKeySequence(Qt::Key_F8));
        FViewGroup->addAction(a);
        FViewActions.insert(e.ViewNumber, a);
        const int view = e.ViewNumber;
        connect(a, &QAction::triggered, this, [this, view] { safely("ViewMenuClick", [&] { viewMenuClick(view); }); });
        // Only views numbered zero or above get an entry in the linked-data menu.
        if (e.ViewNumber >= 0) {
            QAction* linked = FLinkedMenu->addAction(e.Caption);
            linked->setObjectName(QStringLiteral("Linked_") + QString::number(e.ViewNumber));
            connect(linked, &QAction::triggered, this,
                    [this, view] { safely("LinkedDataClick", [&] { ShowLinkedData(view); }); });
        }
    }
}

void TForm_Main::buildOutLookBar()
{
    FOutLookBar->setMinimumWidth(150);
    FRegionSection = FOutLookBar->AddSection(QStringLiteral("地区菜单"));
    FRegionSection->setObjectName(QStringLiteral("Section_Region"));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    FIncludeSub = new QCheckBox(QStringLiteral("包含下级资料"), content);
    FIncludeSub->setObjectName(QStringLiteral("CheckBox_IncludeSub"));
    FIncludeSub->setToolTip(QStringLiteral("选中此项，将显示当前地区以及下级地区数据；反之，只显示当前地区数据。"));
    // A toggle always updates the presenter, but it reloads the list only while list changes are
    // enabled, so it does nothing to the list during the startup restore.
    connect(FIncludeSub, &QCheckBox::toggled, this, [this](bool on) {
        safely("CheckBox_IncludeSubClick", [&] {
            FPresenter->SetIncludeSubRegions(on);
            if (FPresenter->ListChangeEnabled())
                ShowCustomerList(FPresenter->Condition(), FPresenter->Description());
        });
    });
    // The tree reads dept_info and starts from the user's own region.
    FTree = new TADODBTreeView(content);
    FTree->setObjectName(QStringLiteral("TreeView_Region"));
    FTree->setHeaderHidden(true);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->SetConnection(FData);
    FTree->SetTableName(QStringLiteral("dept_info"));
    FTree->SetIDField(QStringLiteral("Dept_code"));
    FTree->SetParentField(QStringLiteral("Dept_FatherID"));
    FTree->SetValueField(QStringLiteral("Dept_Name"));
    FTree->SetCFieldName(kDeptCaptions);
    FTree->SetParentValue(FData->UserRegion);
    FTree->SetRightClickSelect(true);
    // Whether a node may be expanded follows the SeeSubRegions right.
    FTree->OnExpanding = [this](QTreeWidgetItem*) { return FData->HasOtherRight(TOtherRight::SeeSubRegions); };
    FTree->SetActive(true);
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { safely("TreeViewChange", [&] { treeChange(); }); });
    layout->addWidget(FIncludeSub);
    layout->addWidget(FTree, 1);
    FRegionSection->SetContent(content);

    FQuickQuerySection = FOutLookBar->AddSection(QStringLiteral("快捷查询"));
    FQuickQuerySection->setObjectName(QStringLiteral("Section_QuickQuery"));
    FQuickQuerySection->SetContent(new QWidget);  // the quick-query buttons join here
    // Quick-query buttons are built each time that section becomes active.
    FOutLookBar->OnChange = [this](TOutLookSection* section) {
        if (section == FQuickQuerySection)
            CreateQuickQueryButton();
    };
    FOutLookBar->SetActiveSection(FRegionSection);
}

QWidget* TForm_Main::buildListPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet_Basic"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(4);

    // Captions come from the dictionary table cm; the built-in text is used when the table info or
    // the caption is missing.
    TTableInfos* infos = FData->TableInfos();
    TTableInfo* cm = infos ? infos->GetTableInfo(QStringLiteral("cm")) : nullptr;
    const auto caption = [cm](const char* field, const QString& fallback) {
        const QString c = cm ? cm->Caption(QLatin1String(field)) : QString();
        return c.isEmpty() ? fallback : c;
    };

    auto* row1 = new QHBoxLayout;
    FTypeBox = new QComboBox(page);
    FTypeBox->setObjectName(QStringLiteral("ComboBox_Type"));
    FTypeBox->setMinimumWidth(140);
    // An empty item comes first in the type list.
    FTypeBox->addItem(QString());
    if (cm) {
        const int list = cm->DisplayItem(QStringLiteral("cm_type"));
        // The types are the dictionary list named for cm_type, one per line; blank lines are
        // dropped and each item is trimmed.
        const QStringList items = FData->GetListItems(list).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& item : items)
            FTypeBox->addItem(item.trimmed());
    }
    FSearchAll = new QCheckBox(QStringLiteral("全程检索"), page);
    FSearchAll->setObjectName(QStringLiteral("CheckBox_SearchAll"));
    FSearchAll->setChecked(true);
    FExact = new QCheckBox(QStringLiteral("精确查询"), page);
    FExact->setObjectName(QStringLiteral("CheckBox_Exact"));
    FExact->setChecked(true);
    row1->addWidget(captionLabel(caption("cm_type", QStringLiteral("客户类型")), page));
    row1->addWidget(FTypeBox);
    row1->addSpacing(12);
    row1->addWidget(FSearchAll);
    row1->addWidget(FExact);
    row1->addStretch(1);
    layout->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    const auto edit = [&](const char* name, const QString& label) {
        row2->addWidget(captionLabel(label, page));
        auto* e = new QLineEdit(page);
        e->setObjectName(QLatin1String(name));
        e->setMinimumWidth(90);
        // Enter in any of the four edits runs the same QuickFind as the button.
        connect(e, &QLineEdit::returnPressed, this, [this] { safely("EditKeyPress", [&] { QuickFind(); }); });
        row2->addWidget(e, 1);
        return e;
    };
    FCardEdit = edit("Edit_CardNo", QStringLiteral("会员卡号"));
    FNameEdit = edit("Edit_Name", caption("cm_name", QStringLiteral("姓名")));
    FTelEdit = edit("Edit_Tel", QStringLiteral("手机/电话"));
    FWorkUnitEdit = edit("Edit_WorkUnit", caption("cm_work_unit", QStringLiteral("工作单位")));
    auto* find = new QPushButton(QStringLiteral("查找"), page);
    find->setObjectName(QStringLiteral("Button_Find"));
    find->setToolTip(QStringLiteral("快速查询"));
    connect(find, &QPushButton::clicked, this, [this] { safely("Button_FindClick", [&] { QuickFind(); }); });
    FFuzzy = new QCheckBox(QStringLiteral("模糊查询"), page);
    FFuzzy->setObjectName(QStringLiteral("CheckBox_Fuzzy"));
    row2->addWidget(find);
    row2->addWidget(FFuzzy);
    layout->addLayout(row2);

    FDescriptionLabel = new QLabel(page);
    FDescriptionLabel->setObjectName(QStringLiteral("Label_Description"));
    QFont bold = FDescriptionLabel->font();
    bold.setBold(true);
    FDescriptionLabel->setFont(bold);
    FDescriptionLabel->setStyleSheet(QStringLiteral("color: #1F4E9A;"));
    layout->addWidget(FDescriptionLabel);

    auto* gridRow = new QHBoxLayout;
    gridRow->setSpacing(0);
    auto* gridColumn = new QVBoxLayout;
    gridColumn->setSpacing(0);
    FGrid = new TListGrid(page);
    FGrid->setObjectName(QStringLiteral("DBGrid_List"));
    FGrid->setModel(FModel);
    // The grid's own vertical scroll bar is off; FScrollBar beside it replaces it, ranged from the
    // dataset's record count by updateScrollBar.
    FGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FGrid->verticalHeader()->hide();
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Double click opens the record editor; a key or a click on the current row edits in place.
    FGrid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                           | QAbstractItemView::SelectedClicked);
    // The frozen columns use the same triggers, so they edit like the rest of the grid.
    FGrid->FrozenView()->setEditTriggers(FGrid->editTriggers());
    // safely swallows an error from commitCell, so ok stays false and the grid is told that the
    // cell was not saved.
    FGrid->CommitCell = [this](const QModelIndex& index, const QVariant& value) {
        bool ok = false;
        safely("DBGridEdit", [&] { ok = commitCell(index, value); });
        return ok;
    };
    gridColumn->addWidget(FGrid, 1);
    gridColumn->addWidget(FGrid->Footer());
    FScrollBar = new QScrollBar(Qt::Vertical, page);
    FScrollBar->setObjectName(QStringLiteral("ScrollBar_List"));
    gridRow->addLayout(gridColumn, 1);
    gridRow->addWidget(FScrollBar);
    layout->addLayout(gridRow, 1);

    connect(FGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The popup opens only once a view has been chosen.
        if (FViewChosen)
            FListPopup->popup(FGrid->viewport()->mapToGlobal(pos));
    });
    connect(FGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { safely("DBGridTitleClick", [&] { titleClick(FGrid, column); }); });
    connect(FGrid, &QAbstractItemView::doubleClicked, this, [this] { safely("DBGridDblClick", [&] { gridDoubleClick(); }); });
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Skipped while FSyncing is set, so moving the grid to the dataset's row does not
                // move the dataset again.
                if (!FSyncing && current.isValid() && FList->Active())
                    FList->SetRecNo(current.row());
            });
    connect(FGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateStatusBar(); });
    // listCurrentChanged carries a dataset move back to the grid, the scroll bar and the status
    // bar.
    connect(FList, &TDataSet::currentChanged, this, &TForm_Main::listCurrentChanged);
    // Rows read later (scrolling, the footer, a select-all) and a count that arrives
    // after the rows change the scroll range and the status bar.
    connect(FList, &TDataSet::rowsFetched, this, [this] {
        updateScrollBar();
        UpdateStatusBar();
    });
    // The total count can arrive after the rows; the status bar is refreshed when it does.
    FPresenter->OnTotalCountChanged = [this] { UpdateStatusBar(); };
    connect(FScrollBar, &QScrollBar::valueChanged, this,
            [this](int position) { safely("ScrollBarChange", [&] { scrollBarMoved(position); }); });
    return page;
}

void TForm_Main::applyRights()
{
    // Without SeeSubRegions the box is disabled and cleared; clearing fires toggled, whose handler
    // reloads only while list changes are enabled.
    const bool down = FData->HasOtherRight(TOtherRight::SeeSubRegions);
    FIncludeSub->setEnabled(down);
    if (!down)
        FIncludeSub->setChecked(false);
    // The SQL console is visible only to administrators.
    if (QAction* execute = FActions.value(QStringLiteral("Menu_Execute")))
        execute->setVisible(FData->HasOtherRight(TOtherRight::Administrator));
    // The two input-order commands are shown only on a server database, and only to administrators
    // or users with system management.
    const bool administration =
        FData->HasOtherRight(TOtherRight::Administrator) || FData->HasOtherRight(TOtherRight::SystemManagement);
    // Layouts are exported and reworked for server installations (Form_MainInputOrder.cpp),
    // by those who administer it.
    for (const char* name : {"Menu_InputOrderExport", "Menu_InputOrderEdit"})
        if (QAction* a = FActions.value(QLatin1String(name)))
            a->setVisible(!FData->FileMode() && administration);
    if (QAction* backup = FActions.value(QStringLiteral("Menu_Backup")))
        backup->setVisible(FData->FileMode() && BackupDialog::MayBackup(FData));
    if (QAction* prices = FActions.value(QStringLiteral("Menu_Price")))
        prices->setVisible(TPriceGrid::MayWrite(FData));
    // Order entry stays visible but is disabled without the write right, whereas the other
    // commands here are hidden.
    if (QAction* orders = FActions.value(QStringLiteral("Menu_InputBill")))
        orders->setEnabled(TOrderBook::MayWrite(FData));
    if (QAction* move = FActions.value(QStringLiteral("Menu_MoveToServer")))
        move->setVisible(FData->FileMode() && FData->HasOtherRight(TOtherRight::Administrator));
    if (QAction* recount = FActions.value(QStringLiteral("Menu_Recount")))
        recount->setVisible(FData->HasOtherRight(TOtherRight::SystemManagement));
    if (QAction* check = FActions.value(QStringLiteral("Menu_CheckBooks")))
        check->setVisible(FData->HasOtherRight(TOtherRight::Administrator));
    if (QAction* fields = FActions.value(QStringLiteral("Menu_FieldDefine")))
        fields->setVisible(FData->HasOtherRight(TOtherRight::Administrator) || FData->HasOtherRight(TOtherRight::SystemManagement));
    if (QAction* groups = FActions.value(QStringLiteral("Menu_TitleGroup")))
        groups->setVisible(FData->HasOtherRight(TOtherRight::SystemManagement));
    applyInfoEditRights();
}

void TForm_Main::setViewsEnabled(bool enabled)
{
    // Only the Action_ commands and these three menu entries follow whether a view is chosen;
    // everything else stays as applyRights left it.
    for (QAction* a : std::as_const(FActions))
        if (a->objectName().startsWith(QLatin1String("Action_")))
            a->setEnabled(enabled);
    for (const char* name : {"Menu_InputGM", "Menu_InputFollow", "Menu_Recount"})
        if (QAction* a = FActions.value(QLatin1String(name)))
            a->setEnabled(enabled);
    if (enabled)
        UpdateCommandStates();
    // The tree popup exists once views are enabled and the user has MaintainRegions; the
    // FTreePopup check builds it only once, so repeated calls add no duplicate connections.
    FTree->setContextMenuPolicy(enabled && FData->HasOtherRight(TOtherRight::MaintainRegions) ? Qt::CustomContextMenu : Qt::NoContextMenu);
    if (enabled && !FTreePopup && FData->HasOtherRight(TOtherRight::MaintainRegions)) {
        FTreePopup = new QMenu(this);
        FTreePopup->setObjectName(QStringLiteral("PopupMenu_Tree"));
        const auto add = [this](const QString& caption, const char* name, void (TForm_Main::*handler)()) {
            QAction* a = FTreePopup->addAction(caption);
            a->setObjectName(QLatin1String(name));
            // name points to a string literal, so the pointer stays valid inside the lambda.
            connect(a, &QAction::triggered, this, [this, handler, name] { safely(name, [&] { (this->*handler)(); }); });
        };
        add(QStringLiteral("修改"), "N_EditRegion", &TForm_Main::treeEdit);
        add(QStringLiteral("新增"), "N_AddRegion", &TForm_Main::treeAdd);
        add(QStringLiteral("删除"), "N_DeleteRegion", &TForm_Main::treeDelete);
        add(QStringLiteral("批量增加下级"), "N_BatchAddRegion", &TForm_Main::treeBatchAdd);
        add(QStringLiteral("调整节点"), "N_MoveRegion", &TForm_Main::treeMove);
        connect(FTree, &QWidget::customContextMenuRequested, this, &TForm_Main::treePopup);
    }
}

// ---------------------------------------------------------------------------
// views

bool TForm_Main::ChooseView(int viewNumber)
{
    // An unknown view number returns false and changes nothing.
    QAction* a = FViewActions.value(viewNumber);
    if (!a)
        return false;
    a->setChecked(true);
    safely("ViewMenuClick", [&] { viewMenuClick(viewNumber); });
    return true;
}

void TForm_Main::viewMenuClick(int viewNumber)
{
    QAction* a = FViewActions.value(viewNumber);
    if (!a)
        return;
    // Composite opens a dialog and leaves the current view, its checks and the list as they are.
    if (viewNumber == MainView::Composite)
        return OpenComposite();
    // Runs before the view changes, as it does when the window closes.
    FTerminalPage->PostPending("ViewMenuClick");
    // The first view chosen enables the commands and clears the no-view tooltip; this happens only
    // once.
    if (!FViewChosen) {
        FViewChosen = true;
        setViewsEnabled(true);
        setToolTip(QString());
    }
    a->setChecked(true);
    FPresenter->SetView(viewNumber, a->text());
    FViewMenu->setTitle(TMainPresenter::ViewMenuCaption(a->text()));
    // The columns and the sort marker are cleared so the new view starts fresh; FScoreYearPending
    // is set only for the member points view.
    FModel->SetColumns({});
    FGrid->ClearSortMarker();
    updateGridEditing();
    FScoreYearPending = viewNumber == MainView::MemberPoints;
    ShowCustomerList();
    // The columns are set up after the query, because ChangeDisplayFields sizes them from the rows
    // just read.
    if (FPresenter->IsListView())
        ChangeDisplayFields();
    UpdateCommandStates();
}

void TForm_Main::ShowCustomerList(const QString& condition, const QString& description)
{
    FPresenter->SetCondition(condition);
    FPresenter->SetDescription(description);
    updateDescription();
    const int view = FPresenter->ViewNumber();
    // Each kind of view shows its own page; a list view also times its query and appends the
    // elapsed time to the status text that afterListOpened has just written.
    if (TMainPresenter::IsListView(view)) {
        FPages->setCurrentWidget(FListPage);
        QElapsedTimer timer;
        timer.start();
        runListQuery(condition);
        FStatus0->setText(FStatus0->text() + TMainPresenter::ElapsedText(timer.elapsed()));
        FStatus0->setToolTip(FStatus0->text());
    } else if (view == MainView::Terminal) {
        FPages->setCurrentWidget(FTerminalPage);
        FTerminalPage->ShowRegion(selectedRegion());
        UpdateStatusBar();
    } else if (view == MainView::SystemLog) {
        FPages->setCurrentWidget(FLogPage);
        FLogPage->ShowRegion(selectedRegion(), FIncludeSub->isChecked());
        UpdateStatusBar();
    } else if (view == MainView::MemberPoints) {
        showMemberScoreView();
    } else if (view == MainView::Analysis) {
        showAnalysisPage(condition);
    }
}

void TForm_Main::runListQuery(const QString& condition)
{
    const TBusyCursor busy;
    FPresenter->ComboQuery(FList, condition);
    afterListOpened();
}

void TForm_Main::afterListOpened()
{
    // Row 0 is loaded before the current index is set; FSyncing and the blocked scroll bar keep
    // this move from setting the dataset's record again.
    if (FList->Active() && FList->RecordCount() > 0) {
        const QSignalBlocker block(FScrollBar);
        FModel->EnsureRowLoaded(0);
        FSyncing = true;
        FGrid->selectionModel()->setCurrentIndex(FModel->index(FList->RecNo(), 0), QItemSelectionModel::NoUpdate);
        FSyncing = false;
    }
    // The selection is cleared so a new list starts with nothing selected; the footer comes before
    // fitColumns because the widths depend on the footer text.
    FGrid->clearSelection();
    updateFooter();
    fitColumns();
    applySortMarker();
    updateScrollBar();
    UpdateStatusBar();
}

void TForm_Main::applySortMarker()
{
    // The order of a title click stays while the list keeps it (a region change
    // queries with the same ORDER BY); the header shows it again after the new rows.
    const QString field = FGrid->property("SortField").toString();
    // The marker comes back only when a title click stored a field, the presenter still has an
    // order, and that field is a column of the new list.
    if (field.isEmpty() || FPresenter->OrderBy().isEmpty())
        return;
    const int column = FModel->FieldColumn(field);
    if (column < 0)
        return;
    const Qt::SortOrder order = FGrid->property("SortDescending").toBool() ? Qt::DescendingOrder : Qt::AscendingOrder;
    // Both the main header and the frozen header get the marker, since the column may be shown in
    // either.
    for (QHeaderView* header : {FGrid->horizontalHeader(), FGrid->FrozenView()->horizontalHeader()}) {
        header->setSortIndicator(column, order);
        header->setSortIndicatorShown(true);
    }
}

void TForm_Main::fitColumns()
{
    // Every new result sizes the dictionary's columns again: as wide as their title and
    // text, within 30 and the width of twelve Chinese characters (a date with its time
    // for date columns); a footer sum is never cut.
    if (!FList->Active() || FList->IsEmpty())
        return;
    const QFontMetrics title(FGrid->horizontalHeader()->font());
    const QFontMetrics cell(FGrid->font());
    // widest is the largest of 100, thirteen digits plus 14, and twelve wide characters plus 14;
    // date columns may grow to a full date-time text.
    const int widest = std::max({100, cell.horizontalAdvance(QStringLiteral("0000000000000")) + 14,
                                 cell.horizontalAdvance(QString(12, QChar(0x6C49))) + 14});
    const int dateWidth = cell.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 14;
    TTableInfos* infos = FData->TableInfos();
    TTableInfo* info = infos ? infos->GetTableInfo(FPresenter->ViewTable()) : nullptr;
    auto* view = static_cast<QAbstractItemView*>(FGrid);
    for (int c = 0; c < FModel->columnCount(); ++c) {
        if (FGrid->isColumnHidden(c))
            continue;
        const QString field = FModel->ColumnField(c);
        const int type = FList->FieldType(field).id();
        // A column counts as a date when the dataset's type says so or the dictionary marks it as
        // a date or datetime.
        const bool date = type == QMetaType::QDateTime || type == QMetaType::QDate || (info && info->IsDateTimeColumn(field))
            || (info && (info->DataType(field) == QLatin1String("date") || info->DataType(field) == QLatin1String("datetime")));
        const int header = title.horizontalAdvance(FModel->headerData(c, Qt::Horizontal).toString()) + 16;
        const int footer = FGrid->Footer()->isHidden()
            ? 0
            : QFontMetrics(FGrid->Footer()->font()).horizontalAdvance(FGrid->Footer()->CellText(c)) + 12;
        // With a header needing 60, a content hint of 300 and widest at 180, the column gets 180;
        // a footer needing 200 raises it to 200; a header of 20 and a hint of 10 give the minimum
        // 30.
        const int content = std::clamp(std::max(header, view->sizeHintForColumn(c)), 30, date ? std::max(widest, dateWidth) : widest);
        FGrid->setColumnWidth(c, std::max(content, footer));
    }
}

void TForm_Main::ChangeDisplayFields()
{
    TTableInfos* infos = FData->TableInfos();
    TTableInfo* info = infos ? infos->GetTableInfo(FPresenter->ViewTable()) : nullptr;
    if (!info)
        return;
    TFormBuilder builder(info, FData);
    // SetupGridColumns hides the grid while it works and shows it again only when it
    // was visible, which a grid of a window not shown yet is not.
    const bool hidden = FGrid->isHidden();
    const QList<TGridColumn> columns = builder.SetupGridColumns(FGrid);
    FGrid->setHidden(hidden);
    const int fix = FData->Settings.FixCol;
    // FixCol columns are frozen only when there are more columns than that: FixCol 2 with exactly
    // 2 columns freezes none.
    FGrid->SetFrozenColumns(columns.size() > fix ? fix : 0);
    FGrid->Footer()->SetCaption(TMainPresenter::FooterCaption());
    FGrid->SetFooterShown(TMainPresenter::HasFooter(FData->Settings.DisplaySum, FPresenter->ViewNumber()));
    updateFooter();
    fitColumns();
    applySortMarker();
}

void TForm_Main::updateFooter()
{
    if (FGrid->Footer()->isHidden())
        return;
    // While rows remain unread, the footer is blanked and FetchAll is deferred to the event loop;
    // the deferred call checks again, because the view may have changed, and its second
    // updateFooter finds AtEnd true and computes the sums.
    if (FList->Active() && !FList->AtEnd()) {
        // The sums cover every row: the rest of the list is read once its first rows
        // are on the screen.
        FGrid->Footer()->SetTexts({});
        QTimer::singleShot(0, this, [this] {
            if (FGrid->Footer()->isHidden() || !FList->Active() || FList->AtEnd())
                return;
            {
                const TBusyCursor busy;
                FList->FetchAll();
            }
            updateFooter();
        });
        return;
    }
    QHash<int, QString> texts;
    const QHash<QString, double> sums = TMainPresenter::FooterSums(*FList, TMainPresenter::FooterSumFields());
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        // Sums for fields not shown as columns are dropped.
        const int column = FModel->FieldColumn(it.key());
        if (column >= 0)
            texts.insert(column, TMainPresenter::FooterText(it.key(), it.value()));
    }
    FGrid->Footer()->SetTexts(texts);
}

void TForm_Main::updateDescription()
{
    FDescriptionLabel->setText(TMainPresenter::DescriptionText(SelectedRegionName(), FIncludeSub->isChecked(), FPresenter->Description(),
                                                               FPresenter->ViewCaption(),
                                                               !FPresenter->Condition().trimmed().isEmpty()));
}

QString TForm_Main::selectedRegion() const
{
    const QString code = FTree->NodeCode();
    // When no tree node is selected, the user's own region is used.
    return code.isEmpty() ? FData->UserRegion : code;
}

QTableView* TForm_Main::CurrentGrid() const
{
    const int view = FPresenter->ViewNumber();
    if (TMainPresenter::IsListView(view))
        return FGrid;
    if (view == MainView::SystemLog)
        return FLogPage->Grid();
    if (view == MainView::Terminal)
        return FTerminalPage->UsersGrid();
    if (view == MainView::MemberPoints)
        return memberScoreGrid();
    if (view == MainView::Analysis)
        return analysisGrid();
    return nullptr;
}

QLabel* TForm_Main::StatusPanel(int index) const
{
    // Only indexes 0 and 1 have panels; any other index gives null.
    return index == 0 ? FStatus0 : index == 1 ? FStatus1 : nullptr;
}

void TForm_Main::UpdateStatusBar()
{
    const int view = FPresenter->ViewNumber();
    if (TMainPresenter::IsListView(view)) {
        const int rows = FPresenter->RowsHeld(FList);
        // The record is shown 1-based, and 0 when there are no rows.
        const int record = FList->Active() && rows > 0 ? FList->RecNo() + 1 : 0;
        // A list whose read failed is no empty list.
        const bool unread = !FList->Active() && !FList->SQL().isEmpty();
        FStatus0->setText(unread ? QStringLiteral(" [无法读取数据] ")
                                 : FPresenter->StatusText(rows, record, GetSelectCount(FGrid)));
        FStatus0->setToolTip(unread ? FList->LastError() : FStatus0->text());
    } else if (view == MainView::SystemLog) {
        TDataSet* log = FLogPage->Log();
        FStatus0->setText(TMainPresenter::LogStatusText(log->Active() ? log->RecordCount() : 0));
    } else if (view == MainView::Analysis) {
        FStatus0->setText(TMainPresenter::AnalysisStatusText(analysisRows()));
    } else {
        FStatus0->clear();
    }
}

void TForm_Main::updateScrollBar()
{
    // The signals are blocked so that setting the range and value does not fire valueChanged and
    // move the dataset.
    const QSignalBlocker block(FScrollBar);
    const int rows = FList->Active() ? FList->RecordCount() : 0;
    FScrollBar->setRange(0, TMainPresenter::ScrollMaximum(rows));
    // The row height is taken as at least 1 to avoid dividing by zero; the page step comes from
    // the number of visible rows.
    const int rowHeight = std::max(FGrid->RowHeight(), 1);
    FScrollBar->setPageStep(TMainPresenter::ScrollLargeStep(FGrid->viewport()->height() / rowHeight));
    FScrollBar->setValue(TMainPresenter::ScrollPosition(rows > 0 ? FList->RecNo() + 1 : 0, rows));
}

void TForm_Main::listCurrentChanged(int row)
{
    if (!FSyncing && row >= 0) {
        FSyncing = true;
        FModel->EnsureRowLoaded(row);
        const QModelIndex current = FGrid->currentIndex();
        // The grid keeps its current column when it moves to the dataset's row.
        const QModelIndex index = FModel->index(row, current.isValid() ? current.column() : 0);
        FGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        FGrid->scrollTo(index);
        FSyncing = false;
    }
    updateScrollBar();
    UpdateStatusBar();
}

void TForm_Main::scrollBarMoved(int position)
{
    const bool browsing = FList->Active() && FList->State() == TDataSet::dsBrowse;
    // RecordForScroll gives a 1-based record, or 0 for no move; record 5 becomes SetRecNo(4).
    const int record = TMainPresenter::RecordForScroll(position, FList->Active() ? FList->RecordCount() : 0, browsing);
    if (record > 0)
        FList->SetRecNo(record - 1);
}

// ---------------------------------------------------------------------------
// list commands

void TForm_Main::RefreshCurrent()
{
    // Refresh works on whatever grid the current view shows, but only when that grid is backed by
    // a TDataSetModel with SQL.
    QTableView* grid = CurrentGrid();
    auto* model = grid ? qobject_cast<TDataSetModel*>(grid->model()) : nullptr;
    TDataSet* ds = model ? model->DataSet() : nullptr;
    if (!ds || ds->SQL().isEmpty())
        return;
    const TBusyCursor busy;
    // A failed open is logged with its SQL; the rest still runs, so the status bar can show that
    // the list could not be read.
    if (!ds->Open())
        WriteLog(QStringLiteral("TForm_Main.RefreshClick: ") + ds->LastError() + QStringLiteral("\r\n") + ds->SQL());
    if (ds == FList) {
        FPresenter->Recount(FList);  // records may have been added or deleted
        afterListOpened();
    } else {
        UpdateStatusBar();
    }
}

// ---------------------------------------------------------------------------
// closing

void TForm_Main::closeEvent(QCloseEvent* event)
{
    // FEndWithoutAsking skips the question; otherwise anything but Yes keeps the window open.
    if (!FEndWithoutAsking
        && Messages::Ask(TMainPresenter::CloseQuestion(ApplicationTitle()), QStringLiteral("询问"))
               != Messages::TAnswer::Yes) {
        event->ignore();
        return;
    }
    FTerminalPage->PostPending("FormClose");
    event->accept();
}
