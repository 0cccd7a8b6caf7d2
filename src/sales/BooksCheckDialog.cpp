/*
 * Shows the books check's differences in a four-column table, with buttons to check again and to
 * repair customer totals. The first show schedules one check through a zero-delay timer. RunCheck
 * fills the table from TBooksCheck::Run behind a window-modal progress dialog and writes a summary
 * line. repair asks for confirmation, runs RepairTotals and then checks again, so the table
 * reflects the repaired totals.
 */
#include "BooksCheckDialog.h"

#include "BooksCheck.h"
#include "core/Messages.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

TBooksCheckDialog::TBooksCheckDialog(TQData* data, QWidget* parent)
    : QDialog(parent)
    , FData(data)
{
    setObjectName(QStringLiteral("BooksCheckDialog"));
    setWindowTitle(QStringLiteral("检查数据"));
    resize(1040, 480);
    auto* layout = new QVBoxLayout(this);
    FSummary = new QLabel(this);
    FSummary->setObjectName(QStringLiteral("Label_Summary"));
    FSummary->setWordWrap(true);
    layout->addWidget(FSummary);
    FTable = new QTableWidget(0, 4, this);
    FTable->setObjectName(QStringLiteral("Grid_Differences"));
    FTable->setHorizontalHeaderLabels(
        {QStringLiteral("类别"), QStringLiteral("对象"), QStringLiteral("应为"), QStringLiteral("实为")});
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->horizontalHeader()->setStretchLastSection(true);
    FTable->verticalHeader()->hide();
    layout->addWidget(FTable, 1);
    auto* buttons = new QDialogButtonBox(this);
    auto* again = buttons->addButton(QStringLiteral("重新检查"), QDialogButtonBox::ActionRole);
    again->setObjectName(QStringLiteral("Button_Check"));
    FRepair = buttons->addButton(QStringLiteral("修正合计"), QDialogButtonBox::ActionRole);
    FRepair->setObjectName(QStringLiteral("Button_Repair"));
    FRepair->setToolTip(QStringLiteral("按“重新统计”重新计算全部客户的累计金额和积分"));
    auto* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("Button_Close"));
    layout->addWidget(buttons);
    connect(again, &QPushButton::clicked, this, [this] { RunCheck(); });
    connect(FRepair, &QPushButton::clicked, this, [this] { repair(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TBooksCheckDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FStarted)
        return;
    FStarted = true;
    // Deferring to the event loop lets the dialog appear before the check blocks it. FStarted
    // keeps later shows, such as after a hide, from running it again.
    QTimer::singleShot(0, this, [this] { RunCheck(); });
}

int TBooksCheckDialog::DifferenceCount() const
{
    // The count is the table's row count, so it is 0 before the first check and while RunCheck has
    // just cleared the table.
    return FTable->rowCount();
}

bool TBooksCheckDialog::RunCheck()
{
    // FChecked stays false until the table and summary are filled for this run.
    FChecked = false;
    FTable->setRowCount(0);
    QProgressDialog progress(QStringLiteral("正在检查数据…"), QStringLiteral("停止"), 0, TBooksCheck::StepCount(), this);
    progress.setWindowTitle(QStringLiteral("检查数据"));
    progress.setWindowModality(Qt::WindowModal);
    // The progress dialog appears only when the run lasts longer than 300 ms.
    progress.setMinimumDuration(300);
    TBooksCheck check(FData);
    QList<TBooksDifference> differences;
    // The callback moves the bar to the step index and returns false once Stop is pressed. Run
    // then fails with its own cancel message.
    const bool ok = check.Run(&differences, [&progress](int step, const QString& caption) {
        progress.setValue(step);
        progress.setLabelText(caption);
        return !progress.wasCanceled();
    });
    // Reaching the maximum lets the progress dialog close before the results are shown.
    progress.setValue(TBooksCheck::StepCount());
    // Rows found before a failure or a stop are still listed; the summary then shows the error
    // text instead of a count.
    FTable->setRowCount(static_cast<int>(differences.size()));
    for (int row = 0; row < differences.size(); ++row) {
        const TBooksDifference& d = differences.at(row);
        const QStringList cells{d.Kind, d.Subject, d.Expected, d.Found};
        for (int column = 0; column < cells.size(); ++column)
            FTable->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    FTable->resizeColumnsToContents();
    FChecked = true;
    if (!ok)
        FSummary->setText(check.LastError());
    else if (differences.isEmpty())
        FSummary->setText(QStringLiteral("检查完毕，没有发现不一致。"));
    else
        FSummary->setText(QStringLiteral("检查完毕，发现 %1 处不一致。客户合计的不一致可以用“修正合计”修正，其他的请与系统管理员联系。")
                              .arg(differences.size()));
    return ok;
}

void TBooksCheckDialog::repair()
{
    // Anything but Yes leaves the totals untouched.
    if (Messages::Ask(QStringLiteral("按“重新统计”重新计算全部客户的累计金额和积分吗？"), QStringLiteral("警告"),
                      Messages::TButtons::YesNo)
        != Messages::TAnswer::Yes)
        return;
    TBooksCheck check(FData);
    if (!check.RepairTotals()) {
        Messages::ShowError(check.LastError());
        return;
    }
    // Checks again so the table drops the customer differences the repair removed.
    RunCheck();
}
