/*
 * Builds the return or exchange dialog's grid from the order lines and checks the entered counts
 * on OK. The model's rows follow FLines one to one, Counts reads the last column back, and accept
 * passes the lines and counts to TOrderBook::ComputeReturn, closing only when that succeeds.
 */
#include "sales/Form_Return.h"

#include "core/Messages.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Column indexes of the model; ColCount is the only editable one.
enum { ColProduct, ColQty, ColMoney, ColCount };

// Up to 15 significant digits without trailing zeros: 2 prints as "2" and 1.5 as "1.5".
QString numberText(double value)
{
    return QString::number(value, 'g', 15);
}
}  // namespace

TForm_Return::TForm_Return(const QList<TStoredLine>& lines, bool isReturn, QWidget* parent)
    : QDialog(parent), FLines(lines), FReturn(isReturn)
{
    setObjectName(QStringLiteral("Form_Return"));
    setWindowTitle(Caption());
    // Rows match FLines by index, which Counts, SetCount and TakeAll rely on.
    FModel = new QStandardItemModel(lines.size(), 4, this);
    FModel->setHorizontalHeaderLabels(
        {QStringLiteral("产品名称"), QStringLiteral("数量"), QStringLiteral("金额"), Caption() + QStringLiteral("数")});
    const QColor marked(0xF0, 0xD0, 0xD0);
    for (int row = 0; row < lines.size(); ++row) {
        const TStoredLine& line = lines.at(row);
        const QStringList texts = {line.Product, numberText(line.Qty), QString::number(line.Money, 'f', 2),
                                   numberText(line.Qty)};
        for (int column = 0; column < texts.size(); ++column) {
            auto* item = new QStandardItem(texts.at(column));
            if (column != ColCount)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (column != ColProduct)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // A line with no positive quantity is shaded in every cell.
            if (line.Qty <= 0)
                item->setBackground(marked);
            FModel->setItem(row, column, item);
        }
    }
    FGrid = new QTableView(this);
    FGrid->setObjectName(QStringLiteral("Grid_Return"));
    FGrid->setModel(FModel);
    FGrid->horizontalHeader()->setSectionResizeMode(ColProduct, QHeaderView::Stretch);
    // Any trigger, typing included, opens the count editor at once.
    FGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);

    auto* all = new QPushButton(QStringLiteral("全部") + Caption(), this);
    all->setObjectName(QStringLiteral("Button_All"));
    // Kept from becoming the dialog's default button, so pressing Enter does not run it.
    all->setAutoDefault(false);
    connect(all, &QPushButton::clicked, this, &TForm_Return::TakeAll);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Button_OK"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button_Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TForm_Return::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TForm_Return::reject);

    auto* bar = new QHBoxLayout;
    bar->addWidget(all);
    bar->addStretch(1);
    bar->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FGrid, 1);
    layout->addLayout(bar);
    resize(480, 300);
}

QString TForm_Return::Caption() const
{
    return TOrderBook::ReturnCaption(FReturn);
}

QList<double> TForm_Return::Counts() const
{
    QList<double> counts;
    for (int row = 0; row < FModel->rowCount(); ++row)
        counts << FModel->item(row, ColCount)->text().trimmed().toDouble();
    return counts;
}

void TForm_Return::SetCount(int row, double count)
{
    // A row outside the model is ignored.
    if (QStandardItem* item = FModel->item(row, ColCount))
        item->setText(numberText(count));
}

void TForm_Return::TakeAll()
{
    for (int row = 0; row < FLines.size(); ++row)
        SetCount(row, FLines.at(row).Qty);
}

void TForm_Return::accept()
{
    FGrid->setCurrentIndex(QModelIndex());  // an open editor writes its text
    QList<TStoredLine> returned;
    QString error;
    // The computed lines are thrown away here, since only the check matters; on failure the
    // warning shows and the dialog stays open for correction.
    if (!TOrderBook::ComputeReturn(FLines, Counts(), FReturn, &returned, &error)) {
        Messages::ShowWarning(error);
        return;
    }
    QDialog::accept();
}
