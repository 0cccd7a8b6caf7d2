/*
 * Builds two pages of the order wizard: a search page with a customer panel and an order panel,
 * and a page listing the customers found in a read-only grid. On the search page, toggling the
 * radio buttons runs choose(), which enables exactly one panel and puts the focus in its first
 * box. Where() and the searchRequested signal both follow that choice. On the customers page, the
 * grid's current row is copied into the dataset's record number, so Current() reads the row the
 * user has highlighted. Call Refresh() after the dataset is filled, because the grid columns are
 * built once and only from an active dataset.
 */
#include "sales/Form_OrderFind.h"

#include "controls/ListGrid.h"
#include "controls/QueryPanel.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "dictionary/FormBuilder.h"

#include <QDate>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------
// 查询客户

TOrderFindPage::TOrderFindPage(TQData* data, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Page_Find"));
    auto* layout = new QVBoxLayout(this);
    auto* choice = new QHBoxLayout;
    FByCustomer = new QRadioButton(QStringLiteral("按客户查询"), this);
    FByCustomer->setObjectName(QStringLiteral("Radio_ByCustomer"));
    FByOrder = new QRadioButton(QStringLiteral("按订单查询"), this);
    FByOrder->setObjectName(QStringLiteral("Radio_ByOrder"));
    choice->addWidget(FByCustomer);
    choice->addWidget(FByOrder);
    choice->addStretch(1);
    layout->addLayout(choice);

    // Each panel sits in its own titled group box added to the page layout. Without a TQData the
    // panel gets a null dialect.
    auto makePanel = [&](const QString& name, const QString& title) {
        auto* box = new QGroupBox(title, this);
        auto* boxLayout = new QVBoxLayout(box);
        auto* panel = new TQueryPanel(box);
        panel->setObjectName(name);
        panel->SetDialect(data ? data->Dialect() : nullptr);
        panel->SetCaptionWidth(80);
        panel->SetFieldWidth(180);
        boxLayout->addWidget(panel);
        layout->addWidget(box);
        // The panel is captured so the same handler can serve both panels; the isEnabled check
        // means only the panel picked by the radio buttons can start a search.
        connect(panel, &TQueryPanel::OnButtonClickEvent, this, [this, panel] {
            if (panel->isEnabled())
                Q_EMIT searchRequested();
        });
        return panel;
    };
    FCustomerPanel = makePanel(QStringLiteral("QueryPanel_CM"), QStringLiteral("客户"));
    // Card number and name are matched with "=", telephone and address with "LIKE%". The empty
    // last list gives these boxes no preset values.
    FCustomerPanel->Configure(1, {QStringLiteral("cm_cardno"), QStringLiteral("cm_tel"), QStringLiteral("cm_name"),
                                  QStringLiteral("cm_address")},
                              {QStringLiteral("string"), QStringLiteral("string"), QStringLiteral("string"),
                               QStringLiteral("string")},
                              {QStringLiteral("会员卡号"), QStringLiteral("电话"), QStringLiteral("姓名"),
                               QStringLiteral("地址")},
                              {QStringLiteral("="), QStringLiteral("LIKE%"), QStringLiteral("="), QStringLiteral("LIKE%")},
                              {});
    FOrderPanel = makePanel(QStringLiteral("QueryPanel_Bill"), QStringLiteral("订单"));
    const QDate today = QDate::currentDate();
    // fdate appears twice so the two boxes bound a range with ">=" and "<="; they start at one
    // month before today and today, written as yyyy-MM-dd text.
    FOrderPanel->Configure(1, {QStringLiteral("billid"), QStringLiteral("fdate"), QStringLiteral("fdate")},
                           {QStringLiteral("int"), QStringLiteral("date"), QStringLiteral("date")},
                           {QStringLiteral("订单号"), QStringLiteral("订单日期从"), QStringLiteral("到")},
                           {QStringLiteral("="), QStringLiteral(">="), QStringLiteral("<=")},
                           {QString(), today.addMonths(-1).toString(QStringLiteral("yyyy-MM-dd")),
                            today.toString(QStringLiteral("yyyy-MM-dd"))});
    layout->addStretch(1);
    // Only FByCustomer is connected: the buttons share a parent and are auto-exclusive, so
    // checking FByOrder unchecks FByCustomer and emits toggled(false) here as well.
    connect(FByCustomer, &QRadioButton::toggled, this, &TOrderFindPage::choose);
    FByCustomer->setChecked(true);
    // Called directly as well, so the panels and focus are set even if checking the button emitted
    // no toggle.
    choose();
}

bool TOrderFindPage::ByCustomer() const
{
    return FByCustomer->isChecked();
}

// Checking one button unchecks the other, and the toggled signal then runs choose().
void TOrderFindPage::SetByCustomer(bool byCustomer)
{
    (byCustomer ? FByCustomer : FByOrder)->setChecked(true);
}

void TOrderFindPage::choose()
{
    FCustomerPanel->setEnabled(ByCustomer());
    FOrderPanel->setEnabled(!ByCustomer());
    FocusFirstBox();
}

QString TOrderFindPage::Where()
{
    return (ByCustomer() ? FCustomerPanel : FOrderPanel)->GetWhere();
}

QString TOrderFindPage::CustomerValue(int index) const
{
    return FCustomerPanel->BoxText(index);
}

void TOrderFindPage::FocusFirstBox()
{
    // Box(0) can return null, so focus is set only when a first box exists.
    if (QWidget* box = (ByCustomer() ? FCustomerPanel : FOrderPanel)->Box(0))
        box->setFocus();
}

void TOrderFindPage::Clear()
{
    FCustomerPanel->Clear();
    FOrderPanel->Clear();
}

// ---------------------------------------------------------------------------
// 选择客户

TOrderCustomersPage::TOrderCustomersPage(TQData* data, QWidget* parent) : QWidget(parent), FData(data)
{
    setObjectName(QStringLiteral("Page_Customers"));
    // Without a TQData the dataset gets a default QSqlDatabase in place of the main connection.
    FRows = new TDataSet(data ? data->adocMain() : QSqlDatabase(), this);
    FModel = new TDataSetModel(FRows, this);
    FModel->SetEditable(false);
    FGrid = new TListGrid(this);
    FGrid->setObjectName(QStringLiteral("Grid_Customers"));
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setModel(FModel);
    FGrid->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FGrid);
    connect(FGrid, &QAbstractItemView::doubleClicked, this, [this] { Q_EMIT customerChosen(); });
    // Moving the grid's current row moves the dataset record, which Current() then reads.
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    FRows->SetRecNo(current.row());
            });
}

TOrderCustomersPage::~TOrderCustomersPage()
{
    // The grid is detached from the model first, so it holds no pointer to the model while the
    // child objects are destroyed.
    FGrid->setModel(nullptr);
}

void TOrderCustomersPage::Refresh()
{
    // FColumnsBuilt is set even when there is no "cm" table info, so the columns are never
    // attempted again.
    if (!FColumnsBuilt && FData && FData->TableInfos() && FRows->Active()) {
        FColumnsBuilt = true;
        if (TTableInfo* info = FData->TableInfos()->GetTableInfo(QStringLiteral("cm"))) {
            TFormBuilder builder(info, FData);
            builder.SetupGridColumns(FGrid);
        }
    }
    // The first row is selected in whichever column is shown leftmost; logicalIndexAt returns -1
    // when there is none, and qMax turns that into column 0.
    if (FModel->rowCount() > 0)
        FGrid->setCurrentIndex(FModel->index(0, qMax(0, FGrid->horizontalHeader()->logicalIndexAt(0))));
}

bool TOrderCustomersPage::Current(QString* area, QString* id) const
{
    // Returns false for a closed or empty dataset or no record; a row with an empty cm_id also
    // gives false, although area and id are still written.
    if (!FRows->Active() || FRows->IsEmpty() || FRows->RecNo() < 0)
        return false;
    *area = FRows->AsString(QStringLiteral("cm_areaname"));
    *id = FRows->AsString(QStringLiteral("cm_id"));
    return !id->isEmpty();
}

bool TOrderCustomersPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and Enter are consumed here, so the grid never handles them itself.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Q_EMIT customerChosen();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
