/*
 * Builds one stock page from its TStockPages entry and runs the page's query into a QTableWidget.
 * Query lays out the columns read from the database first and the page's entry columns after them,
 * and remembers the split in FReadColumns. updateSums, EntryRows and FocusEntry all rely on that
 * split and on each read cell keeping its raw value under Qt::UserRole. Query has to fill the grid
 * before EntryRows or updateSums read cells, because they expect an item in every cell.
 */
#include "StockPageView.h"

#include "controls/GridFooter.h"
#include "controls/QueryDateBox.h"
#include "core/DataSet.h"
#include "core/DataSetValues.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "sales/StockPages.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Background of the read-only cells; on page 7, kLoss replaces it on rows whose loss is negative.
const QColor kShaded(0xEC, 0xEC, 0xEC);
const QColor kLoss(0xFF, 0xD0, 0xD0);

bool isNumber(const QVariant& value)
{
    return TDataSetValues::IsNumberType(value.metaType().id());
}

QString cellText(const QVariant& value, bool number)
{
    // A numeric column formats every one of its cells as a number, so nulls there read "0"; a
    // single number in any other column still gets number text.
    if (number || isNumber(value))
        return TStockPages::NumberText(value);
    return TDataSetValues::FormatValue(value);
}

}  // namespace

TStockPageView::TStockPageView(TQData* data, int page, QWidget* parent)
    : QWidget(parent), FData(data), FPage(page)
{
    const TStockPage& p = TStockPages::Page(page);
    setObjectName(QStringLiteral("StockPage%1").arg(page));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(p.Caption, this);
    caption->setObjectName(QStringLiteral("Caption"));
    QFont bold = caption->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    caption->setFont(bold);
    layout->addWidget(caption);
    // Hints in the page table use CRLF breaks, and the label wants plain newlines.
    auto* hint = new QLabel(QString(p.Hint).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    hint->setObjectName(QStringLiteral("Hint"));
    layout->addWidget(hint);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("产品名称"), this));
    FProduct = new QLineEdit(this);
    FProduct->setObjectName(QStringLiteral("Edit_Product"));
    FProduct->setMinimumWidth(160);
    bar->addWidget(FProduct);
    if (!p.DateField.isEmpty()) {
        FDateLabel = new QLabel(TStockPages::DateLabel(data, page), this);
        FFrom = new TQueryDateBox(this);
        FFrom->setObjectName(QStringLiteral("Date_From"));
        FTo = new TQueryDateBox(this);
        FTo->setObjectName(QStringLiteral("Date_To"));
        // The range defaults to the last month up to today, with both ends ticked, so the first
        // query is already filtered by date.
        FFrom->SetDate(QDate::currentDate().addMonths(-1));
        FTo->SetDate(QDate::currentDate());
        for (TQueryDateBox* box : {FFrom, FTo}) {
            box->SetTicked(true);
            box->setMinimumWidth(130);
        }
        bar->addSpacing(12);
        bar->addWidget(FDateLabel);
        bar->addWidget(FFrom);
        bar->addWidget(new QLabel(QStringLiteral("至"), this));
        bar->addWidget(FTo);
    }
    FQueryButton = new QPushButton(QStringLiteral("查询"), this);
    FQueryButton->setObjectName(QStringLiteral("Button_Query"));
    FQueryButton->setAutoDefault(false);  // Return in the grid must not query again and drop the entries
    bar->addWidget(FQueryButton);
    bar->addStretch(1);
    layout->addLayout(bar);

    FGrid = new QTableWidget(this);
    FGrid->setObjectName(QStringLiteral("Grid_Stock"));
    FGrid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    layout->addWidget(FGrid, 1);
    // Only page 7 gets the sums footer; updateSums does nothing without it.
    if (page == 7) {
        FFooter = new TGridFooter(FGrid, this);
        FFooter->setObjectName(QStringLiteral("Footer_Sums"));
        FFooter->SetCaption(QStringLiteral("合计"));
        layout->addWidget(FFooter);
    }
    connect(FQueryButton, &QPushButton::clicked, this, [this] { Query(); });
    connect(FProduct, &QLineEdit::returnPressed, this, [this] { Query(); });
}

bool TStockPageView::Query()
{
    const TStockPage& p = TStockPages::Page(FPage);
    TStockFilter filter;
    filter.Product = FProduct->text().trimmed();
    // Date boxes exist only on pages with a date field; elsewhere the date parts of the filter are
    // left as constructed.
    if (FFrom) {
        filter.UseFrom = FFrom->Ticked();
        filter.From = FFrom->Date();
        filter.UseTo = FTo->Ticked();
        filter.To = FTo->Date();
    }
    const QString sql = TStockPages::PageSql(*FData->Dialect(), FPage, filter);
    TDataSet rows(FData->adocMain());
    rows.SetSQL(sql);
    if (!rows.Open()) {
        WriteLog(QStringLiteral("Button_QueryClick：") + sql + QStringLiteral("\r\n") + rows.LastError());
        Messages::ShowError(QStringLiteral("查询失败"), rows.LastError());
        return false;
    }
    // There are as many read columns as the query returns; entry column e sits at FReadColumns +
    // e.
    FReadColumns = rows.FieldCount();
    const int columns = FReadColumns + p.EntryColumns.size();
    FGrid->clear();
    FGrid->setColumnCount(columns);
    FGrid->setRowCount(rows.RecordCount());
    QStringList headers;
    for (int c = 0; c < FReadColumns; ++c)
        headers << TStockPages::ColumnCaption(FData, FPage, rows.FieldName(c));
    for (const TStockEntryColumn& e : p.EntryColumns)
        headers << TStockPages::ColumnCaption(FData, FPage, e.Name);
    FGrid->setHorizontalHeaderLabels(headers);

    // A column is numeric when any of its values is a number (nulls show as 0 there).
    QList<bool> numeric(FReadColumns, false);
    for (int c = 0; c < FReadColumns; ++c)
        for (int r = 0; r < rows.RecordCount() && !numeric[c]; ++r)
            numeric[c] = isNumber(rows.Value(r, c));
    const int loss = lossColumn(rows);
    const QDateTime now = QDateTime::currentDateTime();
    for (int r = 0; r < rows.RecordCount(); ++r) {
        // A negative value in the loss column tints every read cell of the row, not only that
        // cell.
        const bool tinted = loss >= 0 && TDataSetValues::ToFloat(rows.Value(r, loss)) < 0;
        for (int c = 0; c < FReadColumns; ++c) {
            auto* item = new QTableWidgetItem(cellText(rows.Value(r, c), numeric[c]));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setBackground(tinted ? kLoss : kShaded);
            if (numeric[c])
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The raw value stays under UserRole, so sums and EntryRows work from the data rather
            // than the formatted text.
            item->setData(Qt::UserRole, rows.Value(r, c));
            FGrid->setItem(r, c, item);
        }
        for (int e = 0; e < p.EntryColumns.size(); ++e) {
            const TStockEntryColumn& column = p.EntryColumns.at(e);
            // The preset gets the row's second read column; on page 2 that is OldQty, so newQty
            // starts at the current stock.
            auto* item = new QTableWidgetItem(TStockPages::Preset(column, FReadColumns > 1 ? rows.Value(r, 1) : QVariant(), now));
            // Read-only entry columns, such as checkDate on page 2, look and behave like read
            // columns; the others stay editable through AllEditTriggers.
            if (column.ReadOnly) {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                item->setBackground(kShaded);
            }
            FGrid->setItem(r, FReadColumns + e, item);
        }
    }
    FGrid->resizeColumnsToContents();
    // Widths are the content width plus 16 px, kept within 80–260: a 50 px column becomes 80, and
    // a 300 px one becomes 260.
    for (int c = 0; c < columns; ++c)
        FGrid->setColumnWidth(c, qBound(80, FGrid->columnWidth(c) + 16, 260));
    updateSums();
    return true;
}

int TStockPageView::lossColumn(const TDataSet& rows) const
{
    // 盈亏 is the alias that page 7 gives newQty-oldQty in its column list.
    return FPage == 7 ? rows.FieldIndex(QStringLiteral("盈亏")) : -1;
}

void TStockPageView::updateSums()
{
    if (!FFooter)
        return;
    QHash<int, QString> sums;
    // Column 0, the product, is never summed, and entry columns are left out as well.
    for (int c = 1; c < FReadColumns; ++c) {
        double sum = 0;
        bool any = false;
        for (int r = 0; r < FGrid->rowCount(); ++r) {
            // The sum is taken over the raw values, not the shown text; a column without a single
            // number gets no footer text.
            const QVariant v = FGrid->item(r, c)->data(Qt::UserRole);
            if (isNumber(v)) {
                sum += v.toDouble();
                any = true;
            }
        }
        if (any)
            sums.insert(c, TStockPages::NumberText(sum));
    }
    FFooter->SetTexts(sums);
}

QList<TStockEntryRow> TStockPageView::EntryRows() const
{
    QList<TStockEntryRow> rows;
    // Before the first query both counts are 0, so the list comes back empty.
    const int entries = FGrid->columnCount() - FReadColumns;
    for (int r = 0; r < FGrid->rowCount(); ++r) {
        TStockEntryRow row;
        // The product and the second value come from the raw read values; the entry values are the
        // cells' current text, as typed.
        row.Product = FGrid->item(r, 0)->data(Qt::UserRole).toString();
        row.Second = FReadColumns > 1 ? FGrid->item(r, 1)->data(Qt::UserRole) : QVariant();
        for (int e = 0; e < entries; ++e)
            row.Values << FGrid->item(r, FReadColumns + e)->text();
        rows << row;
    }
    return rows;
}

void TStockPageView::FocusEntry(int row, int column)
{
    // column counts among the entry columns only, so 0 means the first column after the read ones.
    FGrid->setCurrentCell(row, FReadColumns + column);
    FGrid->setFocus();
}
