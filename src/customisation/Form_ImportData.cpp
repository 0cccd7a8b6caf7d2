/*
 * Runs a four-page import wizard on a stacked widget. The file page's name is read into a grid
 * model, and the engine maps each grid column to a table field. The settings page supplies the run
 * options, and the summary page starts TImportEngine::Run. Next() moves forward only after that
 * page's check passes, while Prior() steps back one page and keeps what was loaded. FRunning,
 * FCancel and FRan are shared by the buttons, reject and closeEvent, so a run is not started twice
 * and a close during a run just asks it to stop. Button handlers go through safely(), which logs
 * TNorvaleError and std::exception rather than letting them reach the event loop.
 */
#include "Form_ImportData.h"

#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/SheetReader.h"
#include "customisation/Form_SelectField.h"
#include "customisation/ImportDataGrid.h"
#include "customisation/ImportDataPages.h"
#include "customisation/ImportGridModel.h"
#include "customisation/ImportSetup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Indexed by TPage; showPage reads it with value(), so an index past the four entries gives an
// empty hint.
const QStringList& pageHints()
{
    static const QStringList hints{QStringLiteral("指定文件"), QStringLiteral("检查导入数据：在列头单击右键可设置导入字段"),
                                   QStringLiteral("设置导入参数"), QStringLiteral("检查所有设置，准备导入")};
    return hints;
}

// Shown in a warning box when TSheetReader fails, in addition to the reader's own error, which
// goes to the hint and the log.
const QString kReadError = QStringLiteral("读取文件时发生错误。如果该文件已经被打开，请关闭后再导入。\r"
                                          "如果仍然无法读取，请用Excel2000重新保存该文件后再行导入。");

}  // namespace

// The engine works on the same data object that is given to the settings page and later to the
// field chooser.
TForm_ImportData::TForm_ImportData(TQData* data, QWidget* parent)
    : QDialog(parent)
    , FData(data)
    , FEngine(std::make_unique<TImportEngine>(data))
{
    setObjectName(QStringLiteral("Form_ImportData"));
    setWindowTitle(QStringLiteral("数据导入"));
    auto* layout = new QVBoxLayout(this);
    FHint = new QLabel(this);
    FHint->setObjectName(QStringLiteral("Label_Hint"));
    QFont bold = FHint->font();
    bold.setBold(true);
    FHint->setFont(bold);
    FHint->setWordWrap(true);
    layout->addWidget(FHint);

    FPages = new QStackedWidget(this);
    FPages->setObjectName(QStringLiteral("PageControl_Import"));
    FFilePage = new TImportFilePage(FPages);
    // The model is parented to the dialog rather than to the stacked widget, because it is not a
    // page.
    FModel = new TImportGridModel(this);
    FGrid = new TImportDataGrid(FPages);
    FGrid->SetGridModel(FModel);
    FSettingsPage = new TImportSettingsPage(data, FPages);
    FSummaryPage = new TImportSummaryPage(FPages);
    // Pages are added in TPage order, so the stack index equals the enum value that CurrentPage,
    // Prior and showPage use.
    for (QWidget* page : {static_cast<QWidget*>(FFilePage), static_cast<QWidget*>(FGrid),
                          static_cast<QWidget*>(FSettingsPage), static_cast<QWidget*>(FSummaryPage)})
        FPages->addWidget(page);
    layout->addWidget(FPages, 1);

    FResultMemo = new QTextEdit(this);
    FResultMemo->setObjectName(QStringLiteral("Memo_Result"));
    FResultMemo->setReadOnly(true);
    FResultMemo->setMaximumHeight(90);
    layout->addWidget(FResultMemo);

    auto* buttons = new QHBoxLayout;
    FUndo = new QPushButton(QStringLiteral("撤销上次导入"), this);
    FUndo->setObjectName(QStringLiteral("Button_Undo"));
    // Undo is shown only with level 3 of the table right on "cm" or the Administrator right;
    // without a data object it stays hidden.
    FUndo->setVisible(data && (data->HasTableRight(QStringLiteral("cm"), 3)
                               || data->HasOtherRight(TOtherRight::Administrator)));
    buttons->addWidget(FUndo);
    buttons->addStretch(1);
    FPrior = new QPushButton(QStringLiteral("上一步"), this);
    FPrior->setObjectName(QStringLiteral("Button_Prior"));
    FNext = new QPushButton(QStringLiteral("下一步"), this);
    FNext->setObjectName(QStringLiteral("Button_Next"));
    FClose = new QPushButton(QStringLiteral("关闭"), this);
    FClose->setObjectName(QStringLiteral("Button_Close"));
    // With autoDefault off, a button does not become the dialog's default on focus, so Enter in
    // the grid or an edit does not press it.
    for (QPushButton* b : {FPrior, FNext, FClose}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    FUndo->setAutoDefault(false);
    layout->addLayout(buttons);

    connect(FPrior, &QPushButton::clicked, this, [this] { safely("Button_PriorClick", [this] { Prior(); }); });
    connect(FNext, &QPushButton::clicked, this, [this] { safely("Button_NextClick", [this] { Next(); }); });
    // Close goes through the overridden reject(), so during a run it requests cancellation instead
    // of closing.
    connect(FClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(FUndo, &QPushButton::clicked, this, [this] { safely("Button_UndoClick", [this] { UndoLastImport(); }); });
    connect(FGrid, &TImportDataGrid::columnTitleRightClicked, this,
            [this](int column) { safely("FBookHeaderRightClick", [&] { ChooseField(column); }); });
    // Runs the chooser modally by default; it can be replaced to return a result code without
    // showing the window.
    OnExecChooser = [](TForm_SelectField& chooser) { return chooser.exec(); };

    resize(860, 600);
    // Besides choosing the page, this sets the first hint and the Prior and Next button states.
    showPage(PageFile);
}

TForm_ImportData::~TForm_ImportData() = default;

// Modal; the result is FChanged, which is set only by a run with at least one success or by a
// successful undo.
bool TForm_ImportData::Execute(TQData* data, QWidget* parent)
{
    TForm_ImportData form(data, parent);
    form.exec();
    return form.Changed();
}

// Exceptions of other types pass through. A logged line reads "TForm_ImportData.<handler>:
// <text>".
void TForm_ImportData::safely(const char* handler, const std::function<void()>& work)
{
    try {
        work();
    } catch (const TNorvaleError& e) {
        WriteLog(QStringLiteral("TForm_ImportData.") + QLatin1String(handler) + QStringLiteral(": ") + e.Text());
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TForm_ImportData.") + QLatin1String(handler) + QStringLiteral(": ")
                 + QString::fromUtf8(e.what()));
    }
}

int TForm_ImportData::CurrentPage() const
{
    return FPages->currentIndex();
}

QString TForm_ImportData::HintText() const
{
    return FHint->text();
}

QString TForm_ImportData::ResultText() const
{
    return FResultMemo->toPlainText();
}

// A non-error hint clears the style sheet, so an earlier red hint does not stay red.
void TForm_ImportData::showHint(const QString& text, bool error)
{
    FHint->setText(text);
    FHint->setStyleSheet(error ? QStringLiteral("color: red;") : QString());
}

// The text is escaped before it is wrapped in the span, so "<" or "&" in a message shows
// literally. Only "\r\n" pairs become line breaks.
void TForm_ImportData::addResultLine(const QString& text, bool error)
{
    QString html = QString(text).toHtmlEscaped().replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    FResultMemo->append(error ? QStringLiteral("<span style=\"color:red\">") + html + QStringLiteral("</span>") : html);
}

// The summary text is rebuilt on every visit from the current settings and file name. Next is
// disabled on the summary page after a run (FRan) until the user passes the settings page again.
void TForm_ImportData::showPage(int page)
{
    FPages->setCurrentIndex(page);
    showHint(pageHints().value(page), false);
    FPrior->setEnabled(page > PageFile && !FRunning);
    FNext->setText(page == PageSummary ? QStringLiteral("开始导入") : QStringLiteral("下一步"));
    FNext->setEnabled(!FRunning && !(page == PageSummary && FRan));
    if (page == PageSummary)
        FSummaryPage->SetSummary(TImportSetup::SummaryText(FSettingsPage->Summary(FFilePage->FileName())));
    if (page == PageData)
        FGrid->setFocus();
}

// Trace: file page → loadData → data page; data page → checkData → settings page; settings page →
// region check → summary page; summary page → run once.
bool TForm_ImportData::Next()
{
    if (FRunning)
        return false;
    switch (CurrentPage()) {
    case PageFile:
        if (!loadData())
            return false;
        showPage(PageData);
        return true;
    case PageData:
        if (!checkData())
            return false;
        showPage(PageSettings);
        return true;
    case PageSettings:
        // A region is required before the summary can be reached.
        if (FSettingsPage->Settings().Region.isEmpty()) {
            showHint(QStringLiteral("请选择导入地区。"), true);
            return false;
        }
        // Cleared here so that a return to the settings page and forward again allows another run.
        FRan = false;
        showPage(PageSummary);
        return true;
    // Summary page: once FRan is set, further presses do nothing until the settings page is passed
    // again.
    default:
        if (FRan)
            return false;
        run();
        return true;
    }
}

// Stepping back discards nothing; loadData later reuses the grid if the same file is still chosen.
void TForm_ImportData::Prior()
{
    if (!FRunning && CurrentPage() > PageFile)
        showPage(CurrentPage() - 1);
}

// Example: the same file is loaded again while the grid has 2 or more used rows, so it returns at
// once. With an empty name, one row of typing field names is set up for keying data in. Otherwise
// the first sheet is read.
bool TForm_ImportData::loadData()
{
    const QString file = FFilePage->FileName();
    if (FLoaded && file == FLoadedFile && FModel->UsedRowCount() > 1)
        return true;  // keeps what was typed or mapped; an emptied grid reads the file again
    QList<QVariantList> rows;
    QStringList headers;
    if (file.isEmpty()) {
        headers = TImportSetup::TypingFields();
        QVariantList first;
        for (const QString& h : headers)
            first << h;
        rows << first;
    } else {
        if (!QFileInfo(file).isFile()) {
            showHint(QStringLiteral("指定的文件不存在。"), true);
            return false;
        }
        TSheetReader reader;
        // The cursor is restored before any error box, so the warning is not shown under a wait
        // cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool read = reader.Read(file);
        QApplication::restoreOverrideCursor();
        if (!read) {
            WriteLog(QStringLiteral("TForm_ImportData.LoadFile: ") + reader.LastError());
            showHint(reader.LastError(), true);
            Messages::ShowWarning(kReadError);
            return false;
        }
        rows = reader.Rows();
        // The sheet's header is cut to the grid's column limit before remembered field mappings
        // are laid over it.
        headers = TImportEngine::HeadersWithRemembered(
            reader.Header().mid(0, TImportGridModel::MaxColumns), TImportEngine::RememberedMapping());
    }
    FModel->SetRows(rows, int(headers.size()));
    // The headers are cut to the model's column count, so engine column n is grid column n.
    FEngine->MapHeaders(headers.mid(0, FModel->columnCount()));
    // Every column gets its mapped title and date formatting from the engine's new mapping.
    for (int c = 0; c < FModel->columnCount(); ++c)
        applyColumn(c);
    FResultMemo->clear();
    FLoaded = true;
    // FLoadedFile and FLoaded let the early return above skip rereading this file; FRan is cleared
    // because the grid now holds new rows.
    FLoadedFile = file;
    FRan = false;
    return true;
}

// value() gives a default TColumn for an index the engine lacks. A mapped column shows the field's
// header; an unmapped one falls back to the grid's own header text, and only a mapped date field
// is formatted as a date.
void TForm_ImportData::applyColumn(int column)
{
    const TImportEngine::TColumn c = FEngine->Columns().value(column);
    FModel->SetColumnTitle(column, c.Mapped ? c.Header : FModel->HeaderTexts().value(column));
    FModel->SetDateColumn(column, c.Mapped && c.Kind == TImportEngine::KindDate);
}

// An out-of-range column returns false and leaves the engine alone.
bool TForm_ImportData::SetColumnField(int column, const QString& tableDotField)
{
    if (column < 0 || column >= FModel->columnCount())
        return false;
    const bool ok = FEngine->SetColumn(column, tableDotField);
    // The title is refreshed even when SetColumn fails, so the grid matches whatever the engine
    // now holds.
    applyColumn(column);
    // Any error highlight from an earlier check is cleared, since the mapping it referred to has
    // changed.
    FGrid->Highlight(-1, -1);
    return ok;
}

// Ignored during a run or for a column outside the grid.
void TForm_ImportData::ChooseField(int column)
{
    if (FRunning || column < 0 || column >= FModel->columnCount())
        return;
    QStringList captions;
    for (int t = 0; t < FEngine->Tables().size(); ++t)
        captions << FEngine->TableCaption(t);
    TForm_SelectField chooser(FData, FEngine->Tables(), captions, this);
    const QString title = FModel->ColumnTitle(column);
    // The chooser is preset from the column's mapped title, or from its header text when there is
    // no title.
    chooser.Preset(title.isEmpty() ? FModel->HeaderTexts().value(column) : title);
    // setResult stores the code from OnExecChooser, because Selection() checks result() and a
    // replaced chooser never runs exec itself.
    chooser.setResult(OnExecChooser ? OnExecChooser(chooser) : chooser.exec());
    const std::optional<TForm_SelectField::TSelection> chosen = chooser.Selection();
    // Example: Table 1 and Field "Name" become Tables()[1] + ".Name". A cancelled chooser, or one
    // with nothing checked, passes an empty string, which unmaps the column.
    SetColumnField(column, chosen ? FEngine->Tables().value(chosen->Table) + QLatin1Char('.') + chosen->Field : QString());
}

bool TForm_ImportData::checkData()
{
    FGrid->Highlight(-1, -1);
    FResultMemo->clear();
    QString message;
    int row = 0;
    int column = 0;
    // On failure the engine's row and column are shifted down by one for the grid: row 3, column 2
    // highlights grid cell (2, 1).
    if (!FEngine->Check(FModel->Rows(), 2, &message, &row, &column)) {
        showHint(message, true);
        addResultLine(message, true);
        FGrid->Highlight(row - 1, column - 1);
        return false;
    }
    const QString warning = FEngine->SameFieldWarning();
    // Any answer but Yes to the duplicate-field warning keeps the wizard on the data page.
    if (!warning.isEmpty()
        && Messages::Ask(warning, QStringLiteral("警告"), Messages::TButtons::OkCancel, Messages::TAnswer::Yes)
               != Messages::TAnswer::Yes)
        return false;
    // The mapping is remembered only after a passed check; loadData lays it over the headers of
    // the next file read.
    TImportEngine::RememberMapping(FEngine->MappingText());
    return true;
}

// The rows are copied before the run, and the inputs are disabled while it lasts. The progress
// callback returns !FCancel, so the engine stops once reject or closeEvent has set the flag.
void TForm_ImportData::run()
{
    TImportEngine::TSettings settings = FSettingsPage->Settings();
    // The default dates step by the row of the grid's current cell, as they always have.
    const QModelIndex current = FGrid->currentIndex();
    settings.DateOffsetSeconds = current.isValid() ? current.row() + 1 : 0;
    const QList<QVariantList> rows = FModel->Rows();
    FRunning = true;
    FCancel = false;
    FResultMemo->clear();
    for (QWidget* w : {static_cast<QWidget*>(FPrior), static_cast<QWidget*>(FNext), static_cast<QWidget*>(FUndo),
                       static_cast<QWidget*>(FFilePage), static_cast<QWidget*>(FGrid),
                       static_cast<QWidget*>(FSettingsPage)})
        w->setEnabled(false);
    FClose->setText(QStringLiteral("取消"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Shows an empty 0/0 progress before the first row arrives.
    FSummaryPage->ShowProgress(0, 0, TImportEngine::ProgressText(0, 0, TImportEngine::TResult()));
    const bool ok = FEngine->Run(rows, settings, &FResult, [this](int done, int total, const TImportEngine::TResult& result) {
        // Repaints and processes events on rows 1, 21, 41, … and on the last row; the event
        // processing is what lets a Cancel click reach reject during the run.
        if (done == total || done % 20 == 1) {
            FSummaryPage->ShowProgress(done, total, TImportEngine::ProgressText(done, total, result));
            QApplication::processEvents();
        }
        return !FCancel;
    });
    QApplication::restoreOverrideCursor();
    FRunning = false;
    FRan = true;
    FClose->setText(QStringLiteral("关闭"));
    for (QWidget* w : {static_cast<QWidget*>(FPrior), static_cast<QWidget*>(FUndo), static_cast<QWidget*>(FFilePage),
                       static_cast<QWidget*>(FGrid), static_cast<QWidget*>(FSettingsPage)})
        w->setEnabled(true);
    // Next stays off, because FRan now makes Next a no-op on this page.
    FNext->setEnabled(false);
    const int done = int(FResult.RowResults.size());
    // Rows before StartRow are not counted, with at least one header row assumed. Example: 101
    // rows give 100 for StartRow 2 and 97 for StartRow 5; StartRow 0 or 1 also gives 100.
    const int total = qMax(0, int(rows.size()) - qMax(1, settings.StartRow - 1));
    FSummaryPage->ShowProgress(done, total, TImportEngine::ProgressText(done, total, FResult));
    for (const QString& line : std::as_const(FResult.Messages))
        addResultLine(line, true);
    // On failure the error goes to the memo, the hint and a warning box; no count line is written
    // and FChanged is left as it was.
    if (!ok) {
        addResultLine(FEngine->LastError(), true);
        showHint(FEngine->LastError(), true);
        Messages::ShowWarning(FEngine->LastError());
        return;
    }
    if (FResult.Cancelled)
        addResultLine(QStringLiteral("导入已取消。"), true);
    addResultLine(QStringLiteral("%1 条成功 %2 条失败 %3 条重复")
                      .arg(FResult.Successes)
                      .arg(FResult.Failures)
                      .arg(FResult.Duplicates),
                  false);
    // FChanged stays set once any run or undo has changed data.
    FChanged = FChanged || FResult.Successes > 0;
    // Depending on the two delete options, imported or duplicate rows are removed from the grid
    // one at a time, in the order RowsToRemove returns them.
    for (int row : TImportSetup::RowsToRemove(FResult, settings.StartRow, FSettingsPage->DeleteImported(),
                                              FSettingsPage->DeleteDuplicates()))
        FModel->removeRows(row, 1);
}

// Ignored during a run. The engine's message is shown in red when it failed, and FChanged is set
// only on success.
void TForm_ImportData::UndoLastImport()
{
    if (FRunning)
        return;
    if (Messages::Ask(QStringLiteral("撤销上次导入增加的客户和附加信息吗？")) != Messages::TAnswer::Yes)
        return;
    QString message;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = TImportEngine::UndoLast(FData, &message);
    QApplication::restoreOverrideCursor();
    addResultLine(message, !ok);
    if (ok) {
        FChanged = true;
        Messages::ShowInfo(message);
    } else {
        Messages::ShowWarning(message);
    }
}

// QDialog routes both the Escape key and the Close button here.
void TForm_ImportData::reject()
{
    if (FRunning) {
        FCancel = true;  // the run stops after the current row
        return;
    }
    QDialog::reject();
}

void TForm_ImportData::closeEvent(QCloseEvent* event)
{
    if (FRunning) {
        FCancel = true;
        // Ignoring the event keeps the window open until the run has stopped.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
