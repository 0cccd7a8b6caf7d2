#pragma once
#include "core/DataSet.h"
#include "mainwindow/MainPresenter.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QScrollBar;
class QStackedWidget;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class TADODBTreeView;
class TAnalysisPage;
class TForm_Order;
class TDataSet;
class TDataSetModel;
class TFM_Email;
class TGridPrinter;
class TForm_Attend;
class TForm_AutoPrompt;
class TForm_Query;
class TInfoRepeatDialog;
class TListGrid;
class TMemberScoreView;
class TMagCard;
class TOutLookBar;
class TOutLookSection;
class TSystemLogWidget;
class TTerminalInfoWidget;
class TQData;
class TRecordOperations;

// The main window: the outlook bar with the region tree at the left, and at the right
// one view at a time — a table view of the customers or of one of their detail
// tables (with the quick-find bar, the description and the list grid), the recycle
// bin, the terminal information page or the system log. Menus, the tool bar and the
// list's pop-up show the commands that have a handler (commandHandlers()). The
// decisions live in TMainPresenter; this class wires widgets to them.
class TForm_Main : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm_Main(TQData* data, QWidget* parent = nullptr);
    ~TForm_Main() override;

    static QString ApplicationTitle();

    TMainPresenter* Presenter() const { return FPresenter.get(); }
    int ViewNumber() const { return FPresenter->ViewNumber(); }

    // Remembers the condition and description and shows the current view.
    void ShowCustomerList(const QString& condition = QString(), const QString& description = QString());
    // Chooses a view as its menu entry does (view number; the entry must exist).
    bool ChooseView(int viewNumber);
    // Rebuilds the list grid's columns from the dictionary, the frozen columns and the footer.
    void ChangeDisplayFields();
    // The grid of the current view (nullptr when there is none).
    QTableView* CurrentGrid() const;
    // Opens the record editor on the current row (OnEditRecord), or a new record.
    void EditRecord(bool add);
    // Moves the list to the first row whose column equals value, then selects that row alone.
    bool LocateRow(const QString& column, const QVariant& value);
    // "关联数据": the rows of `table` that belong to the selected customers.
    void ShowLinkedData(int viewNumber);
    // Rows selected in a grid (bookmarks, or all rows after select all).
    int GetSelectCount(QTableView* grid) const;
    void UpdateStatusBar();
    void RefreshCurrent();  // "刷新(&R)"
    void SelectAllRows();   // "全选"
    void UnselectAllRows(); // "全清"
    void QuickFind();       // "查找"

    // The record editor; set by the program once it exists. Called with the row current.
    std::function<void(bool add)> OnEditRecord;

    // --- operations on the selected rows ---
    // The operations of the window's lifetime (they hold the undo list of the last transfer).
    TRecordOperations& Operations() const { return *FOperations; }
    // The selected rows of the list in the order the operations walk them.
    QList<TDataSet::TBookmark> SelectedBookmarks() const;
    void DeleteRecords();   // "删除(&D)"
    void RestoreRecords();  // "还原"
    void ExportRows();      // "导出" (tool bar, list pop-up and the File menu)
    // Whether the user may export the current view: customer data needs the export
    // right of the view's table (SYS.EXCEL.<table>); administrators always may.
    bool MayExport() const;
    // "导入": the import wizard (Form_MainImport.cpp); the list is read again after an
    // import. Needs the right to add customers (SYS.ADD.CM); administrators always may.
    void ImportData();
    bool MayImport() const;
    // The import wizard; empty: TForm_ImportData (tests put their own here). True when data changed.
    std::function<bool(TQData* data, QWidget* parent)> OnImportData;
    void ChangeRegion();    // "调整(&T)"
    void UndoChange();      // "撤销调整"
    void BatchUpdate();     // "更新(&U)"
    void RepeatSearch();    // "查重"
    // "查询(&Q)": the query window (made once and kept); on OK the list shows its
    // condition with the columns and order chosen there.
    void QueryCustomers();
    TForm_Query* QueryForm() const { return FQueryForm; }
    void Recount();         // "重新统计"
    void CheckBooks();      // "检查数据"
    void InputBill();       // "订单录入": the order wizard
    // "发送邀请": the batch follow-up entry; the record entered goes to every selected customer.
    void SendInvitation();
    // "送货单": the delivery slip of the marked sales lines (Form_MainDelivery.cpp).
    void PrintDeliverySlip();
    QList<qint64> MarkedSalesLineIds() const;
    // "短信": the SMS window (made once and kept) with the telephones of the selected rows.
    void SendSms();
    // Asks for the transfer's destination and moves the customers; true when some moved.
    // Empty: the transfer dialog (tests put their own answer here).
    std::function<bool(TRecordOperations& operations, const QList<qint64>& customerIds, const QString& currentRegion)>
        OnTransfer;
    // The export's file name; empty: the save dialog (tests put their own answer here).
    std::function<QString()> OnExportFile;
    // Enables the commands by view, selection state and the user's rights.
    void UpdateCommandStates();

    // --- widgets (for tests and later work) ---
    TDataSet* List() const { return FList; }
    TListGrid* ListGrid() const { return FGrid; }
    TADODBTreeView* RegionTree() const { return FTree; }
    QLabel* StatusPanel(int index) const;
    QMenu* ViewMenu() const { return FViewMenu; }
    QMenu* ListPopup() const { return FListPopup; }
    QAction* Action(const QString& name) const { return FActions.value(name); }

    // --- e-mail (Form_MainMail.cpp) ---
    // "邮件": the e-mail window with the addresses of the selected rows as recipients.
    void SendMail();
    // Runs the e-mail window; empty: shown modally (tests drive it here).
    std::function<void(TFM_Email& window)> OnMailWindow;

    // --- quick queries and automatic reminders (Form_MainQuickQuery.cpp) ---
    // One button per saved scheme in the section "快捷查询" (built on its first opening).
    void CreateQuickQueryButton();
    // Runs a scheme, asking for its parameters, and lists its customers.
    void RunQuickQuery(qint64 id);
    // Creates the reminder window on the first call and shows it; at start it stays
    // closed when the user has no reminder.
    void ShowPrompt(bool atStart);
    TForm_AutoPrompt* AutoPrompt() const;
    TOutLookSection* QuickQuerySection() const { return FQuickQuerySection; }

    // --- stock and prices (Form_MainStock.cpp) ---
    void OpenStock();   // "库存管理" (F6)
    void OpenPrices();  // "价格设置"
    // --- input layouts (Form_MainInputOrder.cpp), administrators only ---
    void ExportInputOrder();  // "录入界面导出": TableInfo.tmp and Dictionary.tmp into the data folder
    void EditInputOrder();    // "录入界面修改": the offline layout designer on a chosen folder
    // --- system parameters (Form_MainParams.cpp) ---
    void OpenSystemParams();  // "系统参数"
    // --- settings tables and users (Form_MainUsers.cpp) ---
    // "会员设置" … "用户管理" … "课程信息设置": the information editor on the table.
    void OpenInfoEdit(const QString& table);
    // --- attendance and the card reader (Form_MainAttend.cpp, Form_MainCard.cpp) ---
    // "考勤管理": the attendance window (one at a time, brought to the front).
    void ShowAttend();
    TForm_Attend* AttendForm() const;
    // With the setting MagCard on: the card reader on the serial ports (at start).
    void InitMagCard();
    // Frees the reader (at exit).
    void DestroyMagCard();
    TMagCard* MagCard() const { return FMagCard; }

    // --- composite analysis (Form_MainComposite.cpp) ---
    // "综合分析" (view -21): the modal dialog; the view stays as it was.
    void OpenComposite();
    // "执行" (File menu, administrators): the SQL console (Form_MainExecute.cpp).
    void OpenSqlConsole();
    // "迁移到服务器…" (File menu, administrators, file mode; Form_MainServerMove.cpp).
    void MoveToServer();
    // A card was swiped: finds its member by the card box of the quick find and opens
    // the first one found.
    void MagCardRead(const QString& cardNo, const QString& value);

    // --- field definition (Form_MainFieldDefine.cpp) ---
    // "字段定制": the layout window on the current view's table (cm without one); after
    // a change the list and the record editor follow the new layout.
    void DefineFields();
    // Generated controls open the field definition dialog (TFormBuilder::EditItemsHandler).
    void InstallFieldDefinition();
    // --- permission groups (Form_MainRights.cpp), users with SYS.OTHER.ADM ---
    // "权限组设置": the groups window; afterwards the user's own rights are read again.
    void OpenRightsGroups();


    // --- the analysis page (Form_MainAnalysis.cpp) ---
    TAnalysisPage* AnalysisPage() const { return FAnalysisPage; }
    // Runs the order window opened from an order list of the analysis; empty: modal.
    std::function<void(TForm_Order& window)> OnOrderWindow;
    // --- printing (Form_MainPrint.cpp) ---
    // "打印(&P)": the grid of the current view with the region and the view in the page
    // header; on the analysis pages OnPrintAnalysis prints instead.
    void PrintList();
    // Previews `grid` with the list's page texts; afterwards, with rows selected, the
    // system log gets "打印[table]数据n条".
    void PrintGrid(QTableView* grid, const QString& headerCentre);
    // The list's page texts, margins and fonts on a grid printer.
    void SetupGridPrinter(TGridPrinter& printer, const QString& headerCentre) const;
    // "打印信封": the dialog "设置" (made once and kept), then the envelopes of the selected rows.
    void PrintEnvelopes();
    // The name of the region chosen in the tree.
    QString SelectedRegionName() const;
    // --- the database in the title and status bar (Form_MainDatabase.cpp) ---
    void showDatabase();

    // Set by the analysis page: prints its grid or chart.
    std::function<void()> OnPrintAnalysis;
    // --- custom reports (Form_MainReport.cpp) ---
    // "定义" (empty name): the report designer for the list's current customer; a
    // template's entry: its preview for that customer.
    void DefineReport(const QString& templateName = QString());
    // The templates of the report file after a separator in "自定义报表".
    void InstallReportMenu();
    // The key of the list's current customer; false when the list has no row.
    bool CurrentCustomer(QString* customerId, QString* region) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The handlers of the commands of the tool bar, the list pop-up and the menus
    // (TMainPresenter::Commands()); a command without one is not shown.
    QHash<QString, std::function<void()>> commandHandlers();

    // Runs the query window (made once and kept) for `table`; true on OK.
    bool execQueryForm(const QString& table);
    void buildMenus();
    void addInfoEditCommands(QHash<QString, std::function<void()>>& handlers);  // Form_MainUsers.cpp
    void applyInfoEditRights();                                                  // Form_MainUsers.cpp
    void buildViewMenu();
    void buildOutLookBar();
    QWidget* buildListPage();
    void applyRights();
    void setViewsEnabled(bool enabled);
    // The check box, the last region and the window's place, as this workstation left them.
    void restoreSettings();
    void saveSettings() const;

    void runListQuery(const QString& condition);
    void afterListOpened();
    void updateDescription();
    void updateFooter();
    void fitColumns();
    void updateScrollBar();
    void applySortMarker();
    QString selectedRegion() const;

    // editing in the list grid
    void updateGridEditing();
    bool commitCell(const QModelIndex& index, const QVariant& value);
    bool listBeforePost(TDataSet& list);
    bool resolveGridConflict();  // a grid edit met another workstation's save
    void lockImportantFields();

    // handlers
    void viewMenuClick(int viewNumber);
    void treeChange();
    void treePopup(const QPoint& pos);
    void treeEdit();
    void treeAdd();
    void treeDelete();
    void treeBatchAdd();
    void treeMove();
    void afterTreeChange(const QString& reselectCode);
    void titleClick(QTableView* grid, int column);
    void scrollBarMoved(int position);
    void listCurrentChanged(int row);
    void gridDoubleClick();

    // Runs a handler; an error is logged "TForm_Main.<handler>: " and the window stays usable.
    void safely(const char* handler, const std::function<void()>& work);

    // The "会员积分统计" page (Form_MainScoreView.cpp), made on its first showing; the
    // year is asked when the view is chosen from the menu, not on a region change.
    void showMemberScoreView();
    QTableView* memberScoreGrid() const;
    // "决策分析": the page (made on its first showing, its choices then read) with the
    // list's condition for its next analysis.
    void showAnalysisPage(const QString& condition);
    void openAnalysisBill(qint64 billId);
    void printAnalysis();
    QTableView* analysisGrid() const;
    int analysisRows() const;

    TQData* FData;
    std::unique_ptr<TMainPresenter> FPresenter;
    std::unique_ptr<TRecordOperations> FOperations;
    TInfoRepeatDialog* FRepeatDialog = nullptr;
    TForm_Query* FQueryForm = nullptr;

    QMenu* FViewMenu = nullptr;
    QActionGroup* FViewGroup = nullptr;
    QHash<int, QAction*> FViewActions;
    QMenu* FLinkedMenu = nullptr;
    QMenu* FListPopup = nullptr;
    QMenu* FTreePopup = nullptr;
    QToolBar* FToolBar = nullptr;
    QHash<QString, QAction*> FActions;
    bool FViewChosen = false;

    TOutLookBar* FOutLookBar = nullptr;
    TOutLookSection* FRegionSection = nullptr;
    TOutLookSection* FQuickQuerySection = nullptr;
    QPointer<TForm_AutoPrompt> FAutoPrompt;
    QPointer<TForm_Attend> FAttendForm;
    TMagCard* FMagCard = nullptr;
    QCheckBox* FIncludeSub = nullptr;
    TADODBTreeView* FTree = nullptr;

    QStackedWidget* FPages = nullptr;
    QWidget* FListPage = nullptr;
    TTerminalInfoWidget* FTerminalPage = nullptr;
    TSystemLogWidget* FLogPage = nullptr;
    TMemberScoreView* FScoreView = nullptr;
    bool FScoreYearPending = false;
    TAnalysisPage* FAnalysisPage = nullptr;

    // quick find
    QComboBox* FTypeBox = nullptr;
    QCheckBox* FSearchAll = nullptr;
    QCheckBox* FExact = nullptr;
    QCheckBox* FFuzzy = nullptr;
    QLineEdit* FCardEdit = nullptr;
    QLineEdit* FNameEdit = nullptr;
    QLineEdit* FTelEdit = nullptr;
    QLineEdit* FWorkUnitEdit = nullptr;
    QLabel* FDescriptionLabel = nullptr;

    TDataSet* FList = nullptr;
    TDataSetModel* FModel = nullptr;
    TListGrid* FGrid = nullptr;
    QScrollBar* FScrollBar = nullptr;
    bool FSyncing = false;
    bool FEndWithoutAsking = false;  // close() after the move to the server ends at once

    QLabel* FStatus0 = nullptr;
    QLabel* FStatus1 = nullptr;
    int FStoredRowHeight = 0;
};
