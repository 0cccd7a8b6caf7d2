/*
 * Tabbed dialog for entering one customer and the detail tables around them. It is driven by a
 * TCMInfoPresenter that owns the pages, datasets, rules and questions. The first page holds a form
 * only. Every other page splits a form above a read-only grid of the page's rows. Forms and grid
 * columns are built on a page's first visit. Every button first commits the typed text into the
 * datasets, then asks the presenter to act, then refreshes the buttons. FSwitching marks tab and
 * grid moves made by code, so their handlers do not react again. The window size is kept in the
 * INI file between sessions.
 */
#include "dictionary/Form_CMInfo.h"
#include "dictionary/FormRulesControls.h"

#include "controls/DBCheckBoxEx.h"
#include "controls/DBDateEdit.h"
#include "controls/DBEdit.h"
#include "controls/DBMemo.h"
#include "controls/GridFooter.h"
#include "controls/ListGrid.h"
#include "core/ComboRefreshGui.h"
#include "core/DataSet.h"
#include "core/DataSetValues.h"
#include "core/DataSetModel.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "dictionary/FormBuilder.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// 3 × 196 + 20 = 608 pixels. Form panels get this width, and the window starts 40 wider.
const int kFormWidth = 3 * 196 + 20;
// Grid rows a detail page shows below its form when the window is first sized for it.
const int kGridRows = 8;
// Rows the grid keeps room for however small the splitter or window is made.
const int kMinGridRows = 3;
// The size the user left the window in (section WINDOWS of the INI file).
const QString kWindowsSection = QStringLiteral("WINDOWS");
const QString kWidthKey = QStringLiteral("CMINFOWIDTH");
const QString kHeightKey = QStringLiteral("CMINFOHEIGHT");

// Case-insensitive match against a Latin-1 literal, used for table and field names.
bool same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Only integer and double variants count for the footer sums. Strings of digits, invalid variants
// and other types are skipped.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

}  // namespace

TForm_CMInfo::TForm_CMInfo(TQData* data, QWidget* parent)
    : QDialog(parent), FData(data), FPresenter(std::make_unique<TCMInfoPresenter>(data))
{
    setObjectName(QStringLiteral("Form_CMInfo"));
    setWindowTitle(QStringLiteral("信息录入"));
    setSizeGripEnabled(true);
    // The rules view is set before the window is built, and the presenter's signals are connected
    // only after every page exists.
    FPresenter->SetRulesView(this);
    buildWindow();

    connect(FPresenter.get(), &TCMInfoPresenter::captionChanged, this, [this](const QString& c) { setWindowTitle(c); });
    connect(FPresenter.get(), &TCMInfoPresenter::pageChanged, this, [this](int page) {
        updateFooter(page);
        updateButtons();
    });
    connect(FPresenter.get(), &TCMInfoPresenter::focusField, this, &TForm_CMInfo::focusField);
    // Lets the presenter pull the typed text of one page and get back the values the controls
    // refused.
    FPresenter->CommitTyping = [this](int page) { return commitPage(page); };
    connect(FPresenter.get(), &TCMInfoPresenter::focusFirstField, this, &TForm_CMInfo::focusFirstField);
    // FSwitching is set around the tab change so tabChanged does not ask about the edit a second
    // time.
    connect(FPresenter.get(), &TCMInfoPresenter::showPage, this, [this](int page) {
        buildPage(page);
        FSwitching = true;
        FTabs->setCurrentIndex(page);
        FSwitching = false;
        updateButtons();
    });
    // Installed on the whole application, so Enter presses reach eventFilter before the focused
    // control handles them. The destructor removes it.
    qApp->installEventFilter(this);
}

TForm_CMInfo::~TForm_CMInfo()
{
    qApp->removeEventFilter(this);
    // Each page record is a plain heap object owned by this list. Its grid drops its model before
    // the record is deleted.
    for (TPageWidgets* w : std::as_const(FWidgets)) {
        if (w->Grid)
            w->Grid->setModel(nullptr);
        delete w;
    }
    FWidgets.clear();
}

void TForm_CMInfo::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    FTabs = new QTabWidget(this);
    FTabs->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(FTabs, 1);

    // One tab per presenter page. Object names carry the page's table name, so tab, scroll box,
    // panel and grid can be found by name.
    for (int i = 0; i < FPresenter->PageCount(); ++i) {
        auto* w = new TPageWidgets;
        w->Page = new QWidget;
        w->Page->setObjectName(QStringLiteral("TabSheet_") + FPresenter->PageTable(i));
        auto* pageLayout = new QVBoxLayout(w->Page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        w->Scroll = new QScrollArea(w->Page);
        w->Scroll->setObjectName(QStringLiteral("ScrollBox_") + FPresenter->PageTable(i));
        w->Scroll->setFrameShape(QFrame::NoFrame);
        w->Panel = new QWidget;
        w->Panel->setObjectName(QStringLiteral("Panel_") + FPresenter->PageTable(i));
        // Only a start height; buildPage sets the real one after the controls exist.
        w->Panel->resize(kFormWidth, 100);
        w->Scroll->setWidget(w->Panel);
        if (i == 0) {
            pageLayout->addWidget(w->Scroll);
        } else {
            auto* splitter = new QSplitter(Qt::Vertical, w->Page);
            splitter->addWidget(w->Scroll);
            auto* gridBox = new QWidget(splitter);
            auto* gridLayout = new QVBoxLayout(gridBox);
            gridLayout->setContentsMargins(0, 0, 0, 0);
            gridLayout->setSpacing(0);
            w->Grid = new TListGrid(gridBox);
            w->Grid->setObjectName(QStringLiteral("DBGrid_") + FPresenter->PageTable(i));
            w->Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
            w->Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
            w->Grid->setSelectionMode(QAbstractItemView::SingleSelection);
            // Title clicks sort; the rows keep the server's order until then.
            w->Grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
            w->Grid->setSortingEnabled(true);
            w->Model = new TDataSetModel(FPresenter->PageDataSet(i), w->Grid);
            w->Model->SetEditable(false);
            w->Grid->setModel(w->Model);
            gridLayout->addWidget(w->Grid, 1);
            gridLayout->addWidget(w->Grid->Footer());
            // However small the window is made, the grid keeps room for a few rows.
            gridBox->setMinimumHeight(qMax(w->Grid->horizontalHeader()->sizeHint().height(), fontMetrics().height() + 8)
                                      + kMinGridRows * w->Grid->verticalHeader()->defaultSectionSize()
                                      + 2 * w->Grid->frameWidth()
                                      + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w->Grid));
            // Neither pane can be dragged away. Extra height goes to the grid, not the form.
            splitter->setChildrenCollapsible(false);
            splitter->addWidget(gridBox);
            splitter->setStretchFactor(0, 0);
            splitter->setStretchFactor(1, 1);
            pageLayout->addWidget(splitter);
            // A grid selection moves the dataset through gridRowChanged, and a dataset move moves
            // the grid through datasetRowChanged. FSwitching stops each from echoing the other.
            connect(w->Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                    [this, i](const QModelIndex& current) { gridRowChanged(i, current.row()); });
            TDataSet* ds = FPresenter->PageDataSet(i);
            connect(ds, &TDataSet::currentChanged, this, [this, i](int row) { datasetRowChanged(i, row); });
            // Any change in the rows refreshes the footer; updateFooter returns at once for tables
            // other than gm.
            connect(ds, &TDataSet::dataReset, this, [this, i] { updateFooter(i); });
            connect(ds, &TDataSet::rowRemoved, this, [this, i](int) { updateFooter(i); });
            connect(ds, &TDataSet::rowChanged, this, [this, i](int) { updateFooter(i); });
            connect(ds, &TDataSet::rowInserted, this, [this, i](int) { updateFooter(i); });
        }
        w->Builder = std::make_unique<TFormBuilder>(FPresenter->PageInfo(i), FData);
        FWidgets << w;
        FTabs->addTab(w->Page, FPresenter->PageCaption(i));
        // A hidden page keeps its tab, so tab indexes stay equal to page numbers.
        FTabs->setTabVisible(i, FPresenter->PageVisible(i));
    }
    // Connected after the tabs exist, so the index changes from adding them do not run tabChanged.
    connect(FTabs, &QTabWidget::currentChanged, this, &TForm_CMInfo::tabChanged);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(4);
    // autoDefault is off, so a focused button never becomes the dialog's default for Enter. Each
    // button is registered by object name for Button() and updateButtons.
    auto add = [this, bar](const char* name, const QString& caption, const std::function<void()>& click) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, click);
        bar->addWidget(b);
        FButtons.insert(QLatin1String(name), b);
        return b;
    };
    // Navigation codes: 0 first, 1 prior, 2 next, anything else last.
    for (auto* b : {add("Button_First", QStringLiteral("|<"), [this] { navigate(0); }),
                    add("Button_Prior", QStringLiteral("<"), [this] { navigate(1); }),
                    add("Button_Next", QStringLiteral(">"), [this] { navigate(2); }),
                    add("Button_Last", QStringLiteral(">|"), [this] { navigate(3); })})
        b->setFixedWidth(32);
    bar->addSpacing(12);
    add("Button_Add", QStringLiteral("新增(&A)"), [this] { addClick(); });
    add("Button_Save", QStringLiteral("保存(&S)"), [this] { saveClick(); });
    add("Button_Delete", QStringLiteral("删除(&D)"), [this] { deleteClick(); });
    // The typed text is committed first so printing and messaging see the values on screen.
    add("Button_Print", QStringLiteral("打印"), [this] {
        commitTyping();
        FPresenter->PrintClick();
    });
    add("Button_SMS", QStringLiteral("短信"), [this] {
        commitTyping();
        FPresenter->SmsClick();
    });
    bar->addStretch(1);
    add("Button_Exit", QStringLiteral("退出(&C)"), [this] { close(); });
    layout->addLayout(bar);
    resize(kFormWidth + 40, 300);
    const TIniFile ini(Paths::IniFile());
    const QSize stored(ini.ReadInteger(kWindowsSection, kWidthKey, 0), ini.ReadInteger(kWindowsSection, kHeightKey, 0));
    if (stored.width() > 0 && stored.height() > 0) {
        // A stored size is used only if both sides are positive. It is bounded to the screen and
        // kept at least at the minimum size hint, then remembered so saveSize skips writing it
        // back unchanged.
        resize(stored.boundedTo(availableSize()).expandedTo(minimumSizeHint()));
        FStoredSize = size();
    }
}

// The room the screen leaves for the window (its frame taken off).
QSize TForm_CMInfo::availableSize() const
{
    // Falls back to the primary screen, then to 1024 × 768 when there is no screen.
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize room = s ? s->availableGeometry().size() : QSize(1024, 768);
    // Before the window is shown the frame is empty, so at least 8 × 40 is kept for it. For a 1920
    // × 1040 room and a 16 × 39 frame this gives 1904 × 1000.
    const QSize frame = frameGeometry().size() - geometry().size();
    return room - QSize(qMax(frame.width(), 8), qMax(frame.height(), 40));
}

// Grows the window (never shrinks it) to `wanted`, within the screen, and keeps it on
// the screen.
void TForm_CMInfo::growTo(const QSize& wanted)
{
    // Bounded to the screen, then expanded to the current size. Wanting 648 × 900 from 648 × 300
    // in a 1904 × 1000 room gives 648 × 900; wanting less changes nothing.
    const QSize target = wanted.boundedTo(availableSize()).expandedTo(size());
    if (target == size())
        return;
    resize(target);
    // A hidden window is only resized; it is placed when it shows.
    if (!isVisible())
        return;
    QScreen* s = screen();
    if (!s)
        return;
    const QRect room = s->availableGeometry();
    QRect frame = frameGeometry();
    // The frame is pulled up and left until it fits, then kept from going above or left of the
    // room.
    if (frame.bottom() > room.bottom())
        frame.moveBottom(room.bottom());
    if (frame.right() > room.right())
        frame.moveRight(room.right());
    move(qMax(frame.left(), room.left()), qMax(frame.top(), room.top()));
}

QWidget* TForm_CMInfo::FormPanel(int page) const
{
    // Out-of-range pages give nullptr, and so does Grid for page 0, which has no grid.
    return page >= 0 && page < FWidgets.size() ? FWidgets[page]->Panel : nullptr;
}

TListGrid* TForm_CMInfo::Grid(int page) const
{
    return page >= 0 && page < FWidgets.size() ? FWidgets[page]->Grid : nullptr;
}

QPushButton* TForm_CMInfo::Button(const QString& objectName) const
{
    // An unknown object name gives nullptr.
    return FButtons.value(objectName);
}

int TForm_CMInfo::CurrentPage() const
{
    return FPresenter->CurrentPage();
}

// ---------------------------------------------------------------------------
// opening

void TForm_CMInfo::InitData(TDataSet* listDataset, const QString& listTable, const QString& regionCode)
{
    // The list table chooses the first page, falling back to page 0 when the table is unknown or
    // its tab is hidden. The page is set before the presenter loads data and is built after it. An
    // exception is only logged, and the window keeps what was built.
    try {
        FPresenter->FRegionCode = regionCode;
        FPresenter->SetList(listDataset, listTable);
        int page = FPresenter->IndexOfPage(listTable);
        if (page < 0 || !FPresenter->PageVisible(page))
            page = 0;
        FPresenter->SetCurrentPage(page);
        FPresenter->InitData();
        buildPage(FPresenter->CurrentPage());
        FSwitching = true;
        FTabs->setCurrentIndex(FPresenter->CurrentPage());
        FSwitching = false;
        updateButtons();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TForm_CMInfo.InitData: ") + QString::fromUtf8(e.what()));
    }
}

void TForm_CMInfo::Open(TDataSet* listDataset, const QString& listTable, const QString& regionCode, bool add)
{
    InitData(listDataset, listTable, regionCode);
    // A new record is started when asked for, or when the list is missing, closed or has no rows.
    const bool empty = !listDataset || !listDataset->Active() || listDataset->IsEmpty();
    if (add || empty)
        addClick();
}

int TForm_CMInfo::Execute(TDataSet* listDataset, const QString& listTable, const QString& regionCode, bool add)
{
    Open(listDataset, listTable, regionCode, add);
    return exec();
}

bool TForm_CMInfo::ShowPage(int page)
{
    // Changing the index runs tabChanged, which may keep the old page. The result says whether the
    // wanted page really came to the front.
    if (page == FTabs->currentIndex())
        return true;
    FTabs->setCurrentIndex(page);
    return FTabs->currentIndex() == page;
}

void TForm_CMInfo::tabChanged(int index)
{
    if (FSwitching)
        return;
    // The page in front stays there until the question about its edit is answered, so
    // the next page never shows rows of another customer behind the question.
    const int from = FPresenter->CurrentPage();
    // The old tab is put back without re-entering this handler. Only when the presenter accepts
    // the change is the new page built and brought forward.
    FSwitching = true;
    FTabs->setCurrentIndex(from);
    FSwitching = false;
    commitTyping();
    if (!FPresenter->SetCurrentPage(index))
        return;
    buildPage(index);
    FSwitching = true;
    FTabs->setCurrentIndex(index);
    FSwitching = false;
    updateButtons();
}

// The form and the grid columns of a page are built on its first visit and kept.
void TForm_CMInfo::buildPage(int page)
{
    if (page < 0 || page >= FWidgets.size())
        return;
    TPageWidgets* w = FWidgets[page];
    TDataSet* ds = FPresenter->PageDataSet(page);
    // Marked built before building, so a build that throws is not retried on later visits.
    if (!w->FormBuilt) {
        w->FormBuilt = true;
        try {
            const int height = w->Builder->CreateControls(w->Panel, ds);
            // Detail pages add 8. A builder height of 200 gives FormHeight 208 and a panel 216
            // high. The scroll box is fixed at 220 there, while a height of 500 lets it range from
            // 360 to 520.
            w->FormHeight = page == 0 ? height : height + 8;
            w->Panel->resize(kFormWidth, w->FormHeight + 8);
            if (page > 0) {
                w->Scroll->setMinimumHeight(qMin(w->FormHeight + 12, 360));
                w->Scroll->setMaximumHeight(w->FormHeight + 12);
            }
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("TForm_CMInfo.CreateControls: ") + QString::fromUtf8(e.what()));
        }
        // The window grows to show the page whole (never shrinks, stays on the screen).
        growTo(QSize(kFormWidth + 40, pageHeight(page)));
    }
    // Columns need an open dataset, so a page opened before its rows are loaded gets them on a
    // later call.
    if (w->Grid && !w->ColumnsBuilt && ds->Active()) {
        w->ColumnsBuilt = true;
        w->Builder->SetupGridColumns(w->Grid);
        if (same(FPresenter->PageTable(page), "gm")) {
            w->Grid->SetFooterShown(true);
            TDataSet* lines = ds;
            // Lines of the gm grid with a negative fqty are drawn red. Without an fqty field, the
            // invalid colour leaves the default colour.
            w->Grid->RowTextColour = [lines](int row) {
                const int field = lines->FieldIndex(QStringLiteral("fqty"));
                if (field >= 0 && lines->Value(row, field).toDouble() < 0)
                    return QColor(Qt::red);
                return QColor();
            };
        }
    }
    updateFooter(page);
}

// The height that shows a page whole: the tabs, the form and, on a detail page, the
// grid's title, kGridRows rows and its footer, and the buttons.
int TForm_CMInfo::pageHeight(int page) const
{
    // An unknown page keeps the current height. Otherwise the sum covers margins, spacing,
    // buttons, tab bar, tab frame and the form plus 12. Detail pages add the splitter handle,
    // header, kGridRows rows, grid frames and a scroll bar, and the gm page also its footer.
    const TPageWidgets* w = FWidgets.value(page);
    if (!w)
        return height();
    const QMargins margins = layout()->contentsMargins();
    const int buttons = FButtons.value(QStringLiteral("Button_Exit"))->sizeHint().height();
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, FTabs) + 4;
    int h = margins.top() + margins.bottom() + layout()->spacing() + buttons + FTabs->tabBar()->sizeHint().height()
        + frame + w->FormHeight + 12;
    if (w->Grid) {
        auto* splitter = qobject_cast<QSplitter*>(w->Scroll->parentWidget());
        h += (splitter ? splitter->handleWidth() : 4)
            + qMax(w->Grid->horizontalHeader()->sizeHint().height(), fontMetrics().height() + 8)
            + kGridRows * w->Grid->verticalHeader()->defaultSectionSize() + 2 * w->Grid->frameWidth()
            + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w->Grid);
        if (same(FPresenter->PageTable(page), "gm"))
            h += w->Grid->Footer()->sizeHint().height();
    }
    return h;
}

// ---------------------------------------------------------------------------
// buttons, footer, focus

void TForm_CMInfo::updateButtons()
{
    // The First flag enables both first and prior, and the Last flag enables both next and last.
    const TCMInfoButtons b = FPresenter->Buttons();
    FButtons.value(QStringLiteral("Button_Add"))->setVisible(b.Add);
    FButtons.value(QStringLiteral("Button_Save"))->setVisible(b.Save);
    FButtons.value(QStringLiteral("Button_Delete"))->setVisible(b.Delete);
    FButtons.value(QStringLiteral("Button_SMS"))->setVisible(b.Sms);
    FButtons.value(QStringLiteral("Button_Print"))->setVisible(b.Print);
    FButtons.value(QStringLiteral("Button_First"))->setEnabled(b.First);
    FButtons.value(QStringLiteral("Button_Prior"))->setEnabled(b.First);
    FButtons.value(QStringLiteral("Button_Next"))->setEnabled(b.Last);
    FButtons.value(QStringLiteral("Button_Last"))->setEnabled(b.Last);
}

void TForm_CMInfo::updateFooter(int page)
{
    if (page < 0 || page >= FWidgets.size() || !same(FPresenter->PageTable(page), "gm"))
        return;
    TPageWidgets* w = FWidgets[page];
    if (!w->Grid || !w->Model)
        return;
    TDataSet* ds = FPresenter->PageDataSet(page);
    QHash<int, QString> texts;
    // Price, cut-rate and id columns get no sum. fqty values 2, -1 and 3 give 4. A column with no
    // numeric value gets no text, and money fields use the money format.
    for (int c = 0; c < w->Model->columnCount(); ++c) {
        const QString field = w->Model->ColumnField(c);
        if (same(field, "fprice") || same(field, "fcutrate") || same(field, "gm_id"))
            continue;
        const int f = ds->FieldIndex(field);
        if (f < 0)
            continue;
        double sum = 0;
        bool numeric = false;
        for (int r = 0; r < ds->RecordCount(); ++r) {
            const QVariant v = ds->Value(r, f);
            if (isNumber(v)) {
                numeric = true;
                sum += v.toDouble();
            }
        }
        if (numeric)
            texts.insert(c, TDataSetValues::IsMoneyField(field) ? TDataSetValues::MoneyText(sum) : TDataSet::FormatValue(sum));
    }
    // The count shows 0 while the dataset is closed.
    w->Grid->Footer()->SetCaption(QStringLiteral("小计:") + QString::number(ds->Active() ? ds->RecordCount() : 0)
                                  + QStringLiteral("条记录"));
    w->Grid->Footer()->SetTexts(texts);
    w->Grid->FitFooterTexts();
}

void TForm_CMInfo::focusFirstField(int page)
{
    if (page < 0 || page >= FWidgets.size())
        return;
    // Built first so the controls exist when the page is shown this way.
    buildPage(page);
    QWidget* panel = FWidgets[page]->Panel;
    const QString table = FPresenter->PageTable(page).toUpper();
    auto focusable = [](QWidget* w) { return w && w->isEnabled() && w->isVisibleTo(w->window()) && w->focusPolicy() != Qt::NoFocus; };
    QWidget* name = TFormBuilder::FindControl(panel, QStringLiteral("CM_cm_name"));
    // On page 0 the customer name box wins whenever it can take focus.
    if (page == 0 && focusable(name)) {
        name->setFocus();
        return;
    }
    TTableInfo* info = FPresenter->PageInfo(page);
    TDataSet* ds = FPresenter->PageDataSet(page);
    if (!info)
        return;
    // Otherwise the first usable field in input order wins, skipping blanks, cm_areaname and
    // read-only fields. Names are the upper-cased table, "_" and the field, with "_COMBO" tried
    // first: "gm" and "fqty" try "GM_fqty_COMBO" and then "GM_fqty".
    for (const QString& cell : info->FInputOrder) {
        const QString field = cell.trimmed();
        if (field.isEmpty() || same(field, "cm_areaname") || (ds && ds->IsReadOnly(field)))
            continue;
        QWidget* combo = TFormBuilder::FindControl(panel, table + QLatin1Char('_') + field + QStringLiteral("_COMBO"));
        QWidget* control = combo ? combo : TFormBuilder::FindControl(panel, table + QLatin1Char('_') + field);
        // A date box takes focus in its inner edit.
        if (auto* date = qobject_cast<TDBDateEdit*>(control))
            control = date->Edit();
        if (!focusable(control))
            continue;
        control->setFocus();
        // A combo focused here is left with its list closed.
        if (auto* box = qobject_cast<QComboBox*>(control))
            box->hidePopup();
        return;
    }
}

void TForm_CMInfo::focusField(int page, const QString& field)
{
    if (page < 0 || page >= FWidgets.size())
        return;
    const QString name = FPresenter->PageTable(page).toUpper() + QLatin1Char('_') + field;
    QWidget* control = TFormBuilder::FindControl(FWidgets[page]->Panel, name + QStringLiteral("_COMBO"));
    if (!control)
        control = TFormBuilder::FindControl(FWidgets[page]->Panel, name);
    // A disabled or hidden control is left alone.
    if (control && control->isEnabled() && control->isVisibleTo(this))
        control->setFocus();
}

// ---------------------------------------------------------------------------
// grid and dataset rows

void TForm_CMInfo::gridRowChanged(int page, int row)
{
    // Moves made by code, invalid rows and moves to the dataset's own row are ignored.
    if (FSwitching || row < 0)
        return;
    TDataSet* ds = FPresenter->PageDataSet(page);
    if (!ds || !ds->Active() || ds->RecNo() == row)
        return;
    // An edit on the page is saved before leaving its row. If the save fails, the grid is put back
    // on the dataset's row, so it never shows a row the dataset did not reach.
    if (FPresenter->IsEditing(page)) {
        commitTyping();
        if (!FPresenter->SavePage(page)) {
            datasetRowChanged(page, ds->RecNo());
            return;
        }
    }
    ds->SetRecNo(row);
}

void TForm_CMInfo::datasetRowChanged(int page, int row)
{
    TPageWidgets* w = page >= 0 && page < FWidgets.size() ? FWidgets[page] : nullptr;
    if (!w || !w->Grid || row < 0)
        return;
    // The model gets the row before an index to it is made. The column is kept, and FSwitching
    // keeps gridRowChanged from moving the dataset back.
    w->Model->EnsureRowLoaded(row);
    const QModelIndex current = w->Grid->currentIndex();
    if (current.isValid() && current.row() == row)
        return;
    FSwitching = true;
    w->Grid->setCurrentIndex(w->Model->index(row, qMax(0, current.column())));
    FSwitching = false;
}

// ---------------------------------------------------------------------------
// buttons

void TForm_CMInfo::commitTyping()
{
    // The whole dialog is passed, so every page's controls write their text before a button acts.
    TFormBuilder::UpdateRecords(this);
}

QList<TTypedRefusal> TForm_CMInfo::commitPage(int page)
{
    QList<TTypedRefusal> refused;
    QWidget* panel = FormPanel(page);
    if (!panel)
        return refused;
    // Only this page's edits, memos and check boxes write their values. Each refusal keeps the
    // field, the typed text (empty for check boxes) and the error. An empty list means the page is
    // missing or everything was accepted.
    for (TDBEdit* e : panel->findChildren<TDBEdit*>())
        if (!e->UpdateRecord())
            refused.append({e->DataField(), e->text(), e->LastError()});
    for (TDBMemo* m : panel->findChildren<TDBMemo*>())
        if (!m->UpdateRecord())
            refused.append({m->DataField(), m->toPlainText(), m->LastError()});
    for (TDBCheckBoxEx* c : panel->findChildren<TDBCheckBoxEx*>())
        if (!c->UpdateRecord())
            refused.append({c->DataField(), QString(), c->LastError()});
    return refused;
}

void TForm_CMInfo::addClick()
{
    // Each button handler follows the same order: commit typing, let the presenter act, refresh
    // the buttons.
    commitTyping();
    FPresenter->Add();
    updateButtons();
}

void TForm_CMInfo::saveClick()
{
    commitTyping();
    FPresenter->SaveData();
    updateButtons();
}

void TForm_CMInfo::deleteClick()
{
    commitTyping();
    FPresenter->Delete();
    updateButtons();
}

void TForm_CMInfo::navigate(int how)
{
    commitTyping();
    switch (how) {
    case 0: FPresenter->First(); break;
    case 1: FPresenter->Prior(); break;
    case 2: FPresenter->Next(); break;
    default: FPresenter->Last(); break;
    }
    updateButtons();
}

// ---------------------------------------------------------------------------
// TFieldRulesView

void TForm_CMInfo::SetLunar(int month, int day)
{
    // The rules reach the controls with the whole dialog as the form.
    TFormRulesControls::SetLunar(this, month, day);
}

bool TForm_CMInfo::Lunar(int* month, int* day) const
{
    // The helper takes a non-const widget; it only reads here.
    return TFormRulesControls::Lunar(const_cast<TForm_CMInfo*>(this), month, day);
}

void TForm_CMInfo::SetPostCodeItems(const QStringList& items)
{
    TFormRulesControls::SetPostCodeItems(this, items);
}

// ---------------------------------------------------------------------------
// window events

// Closing by the title bar, "退出(&C)" and Escape all end here: the closing questions
// run first, so no edit is dropped unasked.
void TForm_CMInfo::reject()
{
    // The dialog stays open when the presenter refuses to close. Otherwise the presenter closes
    // everything and the size is saved before the dialog ends.
    commitTyping();
    if (!FPresenter->CanClose())
        return;
    FPresenter->CloseAll();
    saveSize();
    QDialog::reject();
}

void TForm_CMInfo::saveSize()
{
    // Writes only when the size differs from the one last read or written.
    if (size() == FStoredSize)
        return;
    FStoredSize = size();
    TIniFile ini(Paths::IniFile());
    ini.WriteInteger(kWindowsSection, kWidthKey, FStoredSize.width());
    ini.WriteInteger(kWindowsSection, kHeightKey, FStoredSize.height());
}

void TForm_CMInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Combo lists are refreshed on every show, and focus goes to the first field of the page in
    // front.
    RefreshCombos(this, FData);
    focusFirstField(FPresenter->CurrentPage());
}

// Enter moves to the next control and Shift+Enter to the previous one, except in
// grids, and in memos, where Enter breaks the line and Shift+Enter moves on.
bool TForm_CMInfo::eventFilter(QObject* watched, QEvent* event)
{
    // Only Return or Enter presses from widgets inside this dialog are handled, and never inside
    // an item view.
    if (event->type() != QEvent::KeyPress || !isVisible())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this || !isAncestorOf(widget))
        return false;
    for (QWidget* w = widget; w && w != this; w = w->parentWidget())
        if (qobject_cast<QAbstractItemView*>(w))
            return false;
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    // A text box's viewport counts as the memo, since key presses arrive from that child.
    const bool memo = qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget)
        || (widget->parentWidget() && (qobject_cast<QPlainTextEdit*>(widget->parentWidget())
                                       || qobject_cast<QTextEdit*>(widget->parentWidget())));
    if (memo && !shift)
        return false;
    if (qobject_cast<QPushButton*>(widget))
        return false;
    // true means the next control. A memo with Shift moves on, a plain control with Shift moves
    // back, and a plain control without Shift moves on.
    focusNextPrevChild(memo || !shift);
    QWidget* now = focusWidget();
    // With the AutoPopup setting, a combo box reached this way opens its list.
    if (auto* box = qobject_cast<QComboBox*>(now); box && FData && FData->Settings.AutoPopup)
        box->showPopup();
    return true;
}
