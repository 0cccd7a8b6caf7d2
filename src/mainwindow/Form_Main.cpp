#include "Form_Main.h"

#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/QData.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Customer columns of the first page, in order.
const char* const kListFields[] = {"cm_id", "cm_name", "cm_sex", "cm_birtdate", "cm_tel", "cm_cardno",
                                   "cm_address", "cm_work_unit", "cm_member", "cm_sum", "cm_score"};
}  // namespace

TForm_Main::TForm_Main(TQData* data, QWidget* parent)
    : QMainWindow(parent)
    , FData(data)
{
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(QStringLiteral("星岚客户关系管理系统"));
    resize(1100, 700);

    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    QAction* quit = fileMenu->addAction(QStringLiteral("退出(&X)"));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    FDatabaseLabel = new QLabel(central);
    FDatabaseLabel->setObjectName(QStringLiteral("DatabaseLabel"));
    FDatabaseLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FSummaryLabel = new QLabel(central);
    FSummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    FGrid = new QTableView(central);
    FGrid->setObjectName(QStringLiteral("DBGrid_CM"));
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setAlternatingRowColors(true);
    FGrid->verticalHeader()->setDefaultSectionSize(22);
    FGrid->setSortingEnabled(true);
    layout->addWidget(FDatabaseLabel);
    layout->addWidget(FSummaryLabel);
    layout->addWidget(FGrid, 1);
    setCentralWidget(central);

    const QString kind = FData->FileMode() ? QStringLiteral("SQLite 数据库文件") : QStringLiteral("PostgreSQL 服务器");
    FDatabaseLabel->setText(QStringLiteral("当前数据库（%1）：%2").arg(kind, FData->Params().Describe()));

    FCustomers = new TDataSet(FData->adocMain(), this);
    FModel = new TDataSetModel(FCustomers, this);
    FGrid->setModel(FModel);
    ShowCustomerList();
}

void TForm_Main::ShowCustomerList()
{
    const auto count = [this](const QString& table) {
        return FData->OpenScalar(QStringLiteral("select count(*) from ") + table).toLongLong();
    };
    const qint64 customers = count(QStringLiteral("cm"));
    FSummaryLabel->setText(QStringLiteral("客户 %1 位，地区 %2 个，销售记录 %3 条，跟踪记录 %4 条")
                               .arg(customers)
                               .arg(count(QStringLiteral("dept_info")))
                               .arg(count(QStringLiteral("gm")))
                               .arg(count(QStringLiteral("follow"))));

    QStringList fields;
    QStringList captions;
    for (const char* f : kListFields) {
        const QString field = QString::fromLatin1(f);
        fields << field;
        const QString caption = FData->FieldDisplayName(QStringLiteral("cm"), field);
        captions << (caption.isEmpty() ? field : caption);
    }
    const int rows = FData->Settings.RowCount > 0 ? FData->Settings.RowCount : 1000;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FData->Open(QStringLiteral("select ") + fields.join(QLatin1Char(',')) + QStringLiteral(" from cm order by cm_areaname, cm_id")
                    + FData->Dialect()->LimitClause(rows),
                FCustomers);
    FModel->SetColumns(fields, captions);
    QApplication::restoreOverrideCursor();
    FGrid->resizeColumnsToContents();
    statusBar()->showMessage(QStringLiteral("共有 %1 位客户，显示前 %2 位").arg(customers).arg(FCustomers->RecordCount()));
}
