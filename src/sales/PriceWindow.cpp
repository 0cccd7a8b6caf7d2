/*
 * Shows a TPriceGrid as a table. fill copies the Cell texts into the grid, and edits go back
 * through itemChanged to SetCell. OK saves and closes; the defaults button clears the stored
 * prices and refills. A failed save or reset shows a message and leaves the dialog open with its
 * edits.
 */
#include "PriceWindow.h"

#include "core/DatabaseErrorText.h"
#include "core/Messages.h"
#include "sales/PriceGrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int kRegionColumnWidth = 100;
}

TForm_Price::TForm_Price(TQData* data, QWidget* parent)
    : QDialog(parent), FPrices(std::make_unique<TPriceGrid>(data))
{
    setObjectName(QStringLiteral("Form_Price"));
    setWindowTitle(QStringLiteral("销售点产品价格"));
    resize(820, 480);
    auto* layout = new QVBoxLayout(this);
    FGrid = new QTableWidget(this);
    FGrid->setObjectName(QStringLiteral("Grid_Price"));
    FGrid->verticalHeader()->hide();
    FGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    layout->addWidget(FGrid, 1);
    auto* buttons = new QHBoxLayout;
    FDefaults = new QPushButton(QStringLiteral("缺省值(&D)"), this);
    FDefaults->setObjectName(QStringLiteral("Button_Default"));
    FOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    FOk->setObjectName(QStringLiteral("Button_OK"));
    FClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    FClose->setObjectName(QStringLiteral("Button_Close"));
    buttons->addWidget(FDefaults);
    buttons->addStretch(1);
    buttons->addWidget(FOk);
    buttons->addWidget(FClose);
    // With no auto-default button, Return pressed while editing a cell does not press OK or close
    // the dialog.
    for (QPushButton* b : {FDefaults, FOk, FClose})
        b->setAutoDefault(false);
    layout->addLayout(buttons);

    connect(FDefaults, &QPushButton::clicked, this, &TForm_Price::ShowDefaults);
    connect(FOk, &QPushButton::clicked, this, &TForm_Price::accept);
    connect(FClose, &QPushButton::clicked, this, &QDialog::reject);
    // Column 0 holds the region name, so grid column c is product c-1. Changes made while fill
    // builds the grid are not recorded as typed.
    connect(FGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!FFilling && item->column() > 0)
            FPrices->SetCell(item->row(), item->column() - 1, item->text());
    });
    // A failed load is reported, but the window still opens with whatever was read.
    if (!FPrices->Load())
        Messages::ShowError(QStringLiteral("查询失败"), FPrices->LastError());
    fill();
    // Without the right to change prices the window only shows them.
    if (!TPriceGrid::MayWrite(data)) {
        FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        FDefaults->setEnabled(false);
        FOk->setEnabled(false);
    }
}

TForm_Price::~TForm_Price() = default;

// Modal and local: the dialog and its TPriceGrid are gone once exec returns.
void TForm_Price::Execute(TQData* data, QWidget* parent)
{
    TForm_Price form(data, parent);
    form.exec();
}

// Rebuilds from Cell, so unsaved typed texts keep showing after a refill.
void TForm_Price::fill()
{
    FFilling = true;
    const auto& regions = FPrices->Regions();
    const auto& products = FPrices->Products();
    FGrid->clear();
    FGrid->setRowCount(regions.size());
    FGrid->setColumnCount(products.size() + 1);
    QStringList headers{QStringLiteral("销售点")};
    for (const TPriceGrid::TProduct& p : products)
        headers << p.Name;
    FGrid->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < regions.size(); ++r) {
        auto* name = new QTableWidgetItem(regions.at(r).Name);
        // No edit flag, so the region column cannot be typed into.
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        name->setBackground(palette().button());
        name->setToolTip(regions.at(r).Code);
        FGrid->setItem(r, 0, name);
        for (int p = 0; p < products.size(); ++p) {
            auto* cell = new QTableWidgetItem(FPrices->Cell(r, p));
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            FGrid->setItem(r, p + 1, cell);
        }
    }
    FGrid->resizeColumnsToContents();
    FGrid->setColumnWidth(0, kRegionColumnWidth);
    FFilling = false;
}

// OK closes the dialog only after Save has succeeded.
void TForm_Price::accept()
{
    if (!FPrices->Save()) {
        showFailure();
        return;
    }
    QDialog::accept();
}

void TForm_Price::ShowDefaults()
{
    if (!FPrices->ResetToDefaults()) {
        showFailure();
        return;
    }
    fill();
}

// The rights case is told apart by comparing the error text with the rights message.
void TForm_Price::showFailure()
{
    if (FPrices->LastError() == DatabaseErrorText::NoRight)
        Messages::ShowWarning(DatabaseErrorText::NoRight);
    else
        Messages::ShowError(TPriceGrid::SaveFailed, FPrices->LastError());
}
