#pragma once
#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class TDataSet;
class TFieldRules;
class TFieldRulesView;
class TQData;
class TTableInfo;

// What the record editor asks of the member points and duplicate services. Each entry
// may be empty; the editor then leaves that step out. The constructor fills them with
// the program's services (TMemberScore, CheckDuplicateOnSave); tests replace them.
struct TCMInfoServices {
    // Sets cm_member of a customer record that is about to be saved.
    std::function<void(TDataSet& record)> SetRecordLevel;
    // The member discount of a customer record: the default rate of a new sales line.
    std::function<double(TDataSet& customer)> CustomerDiscount;
    // Recomputes the totals, points and level of one customer after one of its sales,
    // point or award rows was saved or deleted (in the database-computed mode also the
    // introducer). False when it failed (the service logs why).
    std::function<bool(const QString& area, const QString& id)> Recompute;
    // The membership date rule after a sales line was saved.
    std::function<void(TDataSet& line)> MembershipDate;
    // True when the points are computed by the database routine: after a recomputation
    // nothing else runs but the requery of the main list.
    std::function<bool()> DatabaseComputesPoints;
    // The duplicate check of a customer row before it is saved: true when it may be saved.
    std::function<bool(TDataSet& record)> CheckDuplicateOnSave;
};

// Text typed into a control of a page that the page's record refused (letters in a
// number field, a day that does not exist in a date). It stays in its control.
struct TTypedRefusal {
    QString Field;
    QString Text;
    QString Reason;  // why the record refused it
};

// Which buttons a page shows and which are enabled.
struct TCMInfoButtons {
    bool Add = false;     // "新增(&A)"
    bool Save = false;    // "保存(&S)"
    bool Delete = false;  // "删除(&D)"
    bool Sms = false;     // "短信"
    bool Print = false;   // "打印"
    bool ReadOnly = false;  // none of the three: every field of the page is read-only
    bool First = false;   // "|<" and "<" enabled
    bool Last = false;    // ">" and ">|" enabled
};

// The customer record editor without its window: one page per record table (the
// customer first, then its detail tables), each with its dataset and field rules;
// the customer it shows, taken from the main list's current row; new-row defaults;
// saving with the checks in their order (rights, field rules, duplicate check,
// modification history), each post in one transaction; the recomputation of the
// customer's totals after a sales row; delete with question and reason;
// navigation over the main list; and the closing questions.
//
// Messages go through Messages (tests pre-answer them). The window builds the forms
// and grids, shows the buttons of Buttons() and calls the operations below.
class TCMInfoPresenter : public QObject {
    Q_OBJECT
public:
    explicit TCMInfoPresenter(TQData* data, QObject* parent = nullptr);
    ~TCMInfoPresenter() override;

    TQData* Data() const { return FData; }
    TCMInfoServices Services;

    // --- pages ---
    int PageCount() const { return FPages.size(); }
    QString PageTable(int page) const;    // as the record table list spells it
    QString PageCaption(int page) const;  // TableInfo.DisplayName
    TTableInfo* PageInfo(int page) const;
    TDataSet* PageDataSet(int page) const;
    TFieldRules* PageRules(int page) const;
    // A page whose table the user may not query is kept but hidden.
    bool PageVisible(int page) const;
    int IndexOfPage(const QString& table) const;  // -1 when there is none
    // gm, ScoreInfo, AwareInfo, and follow when follow-ups carry points.
    bool IsSalesPage(int page) const;
    bool IsEditing(int page) const;  // the page's dataset is in edit or insert state
    int CurrentPage() const { return FCurrentPage; }
    // Makes a page current and opens it. Leaving the customer page while it is being
    // edited asks "是否保存修改过的数据？": Yes saves (a failed save stays), No cancels
    // the edit, Cancel stays. False when the page did not change.
    bool SetCurrentPage(int page);
    // The field rules of the customer page report the lunar birthday and post codes here.
    void SetRulesView(TFieldRulesView* view);

    // --- the main list ---
    // The list the editor walks and the table it shows (empty: none). Navigation
    // moves it; saving keeps it in step.
    void SetList(TDataSet* list, const QString& listTable);
    TDataSet* List() const { return FList.data(); }
    QString ListTable() const { return FListTable; }
    bool ListShows(const QString& table) const;
    // The region selected in the main window (new customers go there; empty: the user's).
    QString FRegionCode;
    // Requeries the main list and puts it on the row of `table` whose auto-increment value
    // is `autoIncValue` (null: the row it was on). Default: the list is opened again with
    // its own SQL and located; the main window sets its own.
    std::function<void(const QString& table, const QVariant& autoIncValue)> RequeryList;
    // The main window's delete operation on the list's current row (the list is placed
    // on the row first). Without it the editor deletes itself.
    std::function<void()> DeleteThroughList;
    // The window's typing: writes what was typed into the page's controls into its
    // record and returns the typed texts the record refused. Every save runs it first;
    // a refused text fails the save with the field check's message ("[单价] 必须是数字。"),
    // so a save never goes ahead with the value the user typed over.
    std::function<QList<TTypedRefusal>(int page)> CommitTyping;

    // Binds the editor to the list's current row: the customer of that row (none when
    // the list is empty), page 0 reopened, the other pages closed, the current page
    // reopened.
    bool InitData();
    bool InitData(TDataSet* list, const QString& listTable);
    // "星岚科技 - " + cm_name + " " with a customer, "新增" without, "新增数据" while
    // a new customer is being entered.
    QString Caption() const { return FCaption; }
    // Opens a page for the current customer. False (logged) when the query fails.
    bool OpenTable(int page);

    // The customer the pages belong to.
    bool HasCustomer() const;  // page 0 holds a saved customer that is not being edited
    QString CustomerArea() const { return FArea; }
    QString CustomerId() const { return FId; }

    // --- buttons ---
    TCMInfoButtons Buttons(int page) const;
    TCMInfoButtons Buttons() const { return Buttons(FCurrentPage); }

    // --- operations of the current page ---
    // "新增(&A)": a new row with its defaults. On a detail page without a saved
    // customer: "请首先录入基本资料。" and false.
    bool Add();
    // "保存(&S)": posts the current page's record. True when the page is no longer
    // being edited. A refused check keeps the record in edit; a database error shows
    // "数据保存失败。" and keeps the typed values.
    bool SaveData();
    bool SavePage(int page);
    // "删除(&D)".
    bool Delete();
    // "|<", "<", ">", ">|": save, move the list when that succeeded, reload.
    void First();
    void Prior();
    void Next();
    void Last();
    // The closing questions, one per edited page (made current first). False: stay open.
    bool CanClose();
    // Closes every page's dataset (the window is closing).
    void CloseAll();

    // --- hooks of "短信" and "打印"; their buttons show only when set ---
    // The SMS window: given the number and the customer's row id.
    std::function<void(const QString& number, const QVariant& customerRowId)> Sms;
    // The common print form: page, the print format.
    std::function<void(int page, const QString& format)> Print;
    void SmsClick();    // number: cm_tel on the customer page, fmobile on family members
    void PrintClick();  // "没有设置打印格式。" without a format
    // The paramvalue of user_defined "print_" + table, empty without one.
    QString PrintFormat(int page) const;

    // The day used for new rows (default: today).
    void SetToday(const QDate& today) { FToday = today; }
    QDate Today() const { return FToday.isValid() ? FToday : QDate::currentDate(); }

    // The checks of a customer row saved through the editor, as the main list applies
    // them: stamps, level, field rules, duplicate check; the card number check.
    // Exposed for tests.
    bool CardNumberTaken(TDataSet& record) const;
    // A changed, non-empty cm_cardno that another customer already has (also used by
    // the main list for cards typed into its grid).
    static bool CardNumberTaken(TQData* data, TDataSet& record);

Q_SIGNALS:
    void captionChanged(const QString& caption);
    // A page was (re)opened or changed state: the window refreshes buttons and footer.
    void pageChanged(int page);
    // A check failed on a field: the window moves the focus to its control.
    void focusField(int page, const QString& field);
    // A new row was started: the window moves the focus to the first field.
    void focusFirstField(int page);
    // The window shows this page (closing questions, page refusals).
    void showPage(int page);
    // The main list was requeried.
    void listChanged();

private:
    struct TPage;
    TPage* page(int i) const;
    void createPages();
    void useProgramServices();
    void setCaption(const QString& caption);
    void customerFromList();
    bool openPage(int i);
    void lockFields(int i);
    bool postPage(int i);
    void refreshListRow();
    void requeryList(const QString& table, const QVariant& autoIncValue);
    bool mayModify(int i) const;
    bool mayAdd(int i) const;

    // dataset handlers
    bool beforePost(int i, TDataSet& ds);
    bool runChecks(int i, TDataSet& ds);
    bool customerBeforePost(TDataSet& ds);
    void afterPost(int i, TDataSet& ds);
    void afterInsert(int i, TDataSet& ds);
    void salesAfterPost(int i, TDataSet& ds, bool deleted);
    bool checkFields(int i, TDataSet& ds);
    QString fieldCaption(int i, const QString& field) const;
    static QString refusalReason(const TDataSet& ds, const TTypedRefusal& refused);
    void saveModInf(int i, TDataSet& ds);
    void navigate(int how);

    TQData* FData;
    QList<TPage*> FPages;
    int FCurrentPage = 0;
    QPointer<TDataSet> FList;
    QString FListTable;
    QString FArea;
    QString FId;
    QString FCaption;
    QDate FToday;
    bool FAborted = false;     // the last post was refused by a check
    bool FDeleting = false;    // a delete runs: before-post handling is off
    bool FChecked = false;     // the checks of the post under way have run
    QList<TTypedRefusal> FRefused;  // typed texts of the save under way the record refused
};
