/*
 * A dialog where an administrator writes or loads a SQL script and runs it with TSqlConsole::Run.
 * The run's messages go to the first tab. Each result page becomes a read-only grid tab with a
 * row-number column and a header row. Each grid stores its row count as a property, and
 * updateRowCount shows it in the status line whenever the active tab changes.
 */
#include "Form_Execute.h"

#include "SqlConsole.h"

#include "controls/BusyCursor.h"
#include "controls/FileDialogs.h"
#include "controls/VexStringGrid.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "core/SafeFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Name of the property in which each result grid stores its row count for updateRowCount.
const char* const kRowsProperty = "rowCount";

}  // namespace

TForm_Execute::TForm_Execute(TQData* data, QWidget* parent)
    : QDialog(parent)
    , FData(data)
{
    setObjectName(QStringLiteral("Form_Execute"));
    setWindowTitle(QStringLiteral("执行SQL语句"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);

    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);
    // Buttons made here never become the dialog's default button on focus.
    auto button = [this, bar](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    QPushButton* load = button(QStringLiteral("加载SQL(&O)"), "Button_Load");
    QPushButton* run = button(QStringLiteral("执行(&R)"), "Button_Execute");
    run->setToolTip(QStringLiteral("快捷键：F5"));
    QPushButton* quit = button(QStringLiteral("退出(&X)"), "Button_Exit");
    FAsText = new QCheckBox(QStringLiteral("结果显示为文本"), this);
    FAsText->setObjectName(QStringLiteral("CheckBox_AsText"));
    bar->addWidget(FAsText);
    bar->addStretch();

    FSplitter = new QSplitter(Qt::Vertical, this);
    layout->addWidget(FSplitter, 1);
    FEditor = new QPlainTextEdit(FSplitter);
    FEditor->setObjectName(QStringLiteral("Memo_SQL"));
    QFont font(QStringLiteral("宋体"));
    font.setStyleHint(QFont::TypeWriter);
    FEditor->setFont(font);
    FResults = new QTabWidget(FSplitter);
    FResults->setObjectName(QStringLiteral("PageControl_Result"));
    FResults->setTabPosition(QTabWidget::South);
    FMessages = new QTextEdit(FResults);
    FMessages->setObjectName(QStringLiteral("Memo_Message"));
    FMessages->setReadOnly(true);
    FResults->addTab(FMessages, QStringLiteral("消息"));
    FSplitter->setStretchFactor(0, 1);
    // Both panes get the same stretch, so the editor and the results share the height equally.
    FSplitter->setStretchFactor(1, 1);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    // The stretching empty label pushes the row count to the right end of the status line.
    status->addWidget(new QLabel(this), 1);
    FRowCount = new QLabel(this);
    FRowCount->setObjectName(QStringLiteral("Label_RowCount"));
    FRowCount->setMinimumWidth(160);
    status->addWidget(FRowCount);
    layout->addWidget(status);

    connect(load, &QPushButton::clicked, this, &TForm_Execute::loadClick);
    connect(run, &QPushButton::clicked, this, &TForm_Execute::ExecuteSQL);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, &TForm_Execute::ExecuteSQL);
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+R")), this), &QShortcut::activated, this,
            &TForm_Execute::ToggleResults);
    connect(FResults, &QTabWidget::currentChanged, this, &TForm_Execute::updateRowCount);
    resize(800, 600);
    // Shows "行数：0" before anything has run.
    updateRowCount();
}

void TForm_Execute::ToggleResults()
{
    FResults->setVisible(!FResults->isVisible());
}

void TForm_Execute::loadClick()
{
    const QString file = FileDialogs::GetOpenFileName(this, QStringLiteral("打开数据库脚本"),
                                                      QCoreApplication::applicationDirPath(),
                                                      QStringLiteral("SQL脚本文件(*.sql);;所有文件(*.*)"));
    if (!file.isEmpty())
        LoadScript(file);
}

bool TForm_Execute::LoadScript(const QString& file)
{
    // A non-empty refusal from SafeFile::ReadRefusal is shown, and the file is not opened.
    if (const QString refusal = SafeFile::ReadRefusal(file); !refusal.isEmpty()) {
        Messages::ShowWarning(refusal);
        return false;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        Messages::ShowWarning(QStringLiteral("无法读取脚本文件 %1：%2").arg(file, f.errorString()));
        return false;
    }
    // The bytes are decoded by TIniFile::DecodeText before they replace the editor's text.
    FEditor->setPlainText(TIniFile::DecodeText(f.readAll()));
    return true;
}

void TForm_Execute::clearResults()
{
    // Page 0, the messages page, stays. Every other page is removed and deleted, because removeTab
    // alone does not delete it.
    while (FResults->count() > 1) {
        QWidget* page = FResults->widget(1);
        FResults->removeTab(1);
        delete page;
    }
    FMessages->clear();
}

void TForm_Execute::ExecuteSQL()
{
    const QString script = FEditor->toPlainText().trimmed();
    // A blank or whitespace-only script does nothing and keeps the previous results.
    if (script.isEmpty())
        return;
    clearResults();
    TSqlConsoleRun run;
    {
        // The busy cursor lasts only for the run. The callback processes events so the window can
        // repaint while the run works.
        const TBusyCursor busy;
        run = TSqlConsole::Run(FData, script, FAsText->isChecked(), [] { QApplication::processEvents(); });
    }
    FMessages->setPlainText(run.Messages.join(QLatin1Char('\n')));
    int n = 0;
    for (const TSqlResultPage& page : std::as_const(run.Pages)) {
        auto* grid = new TVexStringGrid(FResults);
        grid->setObjectName(QStringLiteral("Grid_Result%1").arg(++n));
        grid->SetReadonly(true);
        // One extra column holds row numbers and one extra row holds the headers. For example, 3
        // columns and 2 rows give a 4 by 3 grid.
        grid->SetColCount(int(page.Columns.size()) + 1);
        grid->SetRowCount(int(page.Rows.size()) + 1);
        grid->SetFixedRows(1);
        grid->SetFixedCols(1);
        for (int c = 0; c < page.Columns.size(); ++c)
            grid->SetCells(c + 1, 0, page.Columns.at(c));
        for (int r = 0; r < page.Rows.size(); ++r) {
            grid->SetCells(0, r + 1, QString::number(r + 1));
            const QStringList& row = page.Rows.at(r);
            for (int c = 0; c < row.size(); ++c)
                grid->SetCells(c + 1, r + 1, row.at(c));
        }
        grid->verticalHeader()->setDefaultSectionSize(20);
        grid->AutoSizeColumns();
        // Read back by updateRowCount when this tab becomes current.
        grid->setProperty(kRowsProperty, int(page.Rows.size()));
        const int index = FResults->addTab(grid, QStringLiteral("表格%1").arg(n));
        // The tooltip shows the batch that produced this page.
        FResults->setTabToolTip(index, page.Batch.trimmed());
    }
    // Opens the first result tab when there is one, otherwise the messages tab.
    FResults->setCurrentIndex(run.Pages.isEmpty() ? 0 : 1);
    // Shows the results again even if Ctrl+R hid them.
    FResults->setVisible(true);
    updateRowCount();
}

void TForm_Execute::updateRowCount()
{
    const QWidget* page = FResults->currentWidget();
    // The messages page, or no page at all, counts as 0 rows.
    const int rows = page && page != FMessages ? page->property(kRowsProperty).toInt() : 0;
    FRowCount->setText(QStringLiteral("行数：%1").arg(rows));
}

void TForm_Execute::Execute(TQData* data, QWidget* parent)
{
    // Runs the dialog modally and destroys it on return.
    TForm_Execute form(data, parent);
    form.exec();
}
