#pragma once
#include "core/ImportEngine.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class TForm_SelectField;
class TImportDataGrid;
class TImportFilePage;
class TImportGridModel;
class TImportSettingsPage;
class TImportSummaryPage;
class TQData;

// "数据导入": brings customers and their purchases, follow-ups, ... in from the first
// sheet of a workbook or from rows typed into the grid. Four pages: the file, the
// data with the field of each column (right click on a column title), the settings,
// and the summary with the run. The rows are written by TImportEngine.
class TForm_ImportData : public QDialog {
    Q_OBJECT
public:
    enum TPage { PageFile, PageData, PageSettings, PageSummary };

    TForm_ImportData(TQData* data, QWidget* parent = nullptr);
    ~TForm_ImportData() override;

    // Shows the window; true when it changed stored customers (an import or an undo).
    static bool Execute(TQData* data, QWidget* parent = nullptr);

    int CurrentPage() const;
    // "下一步" / "开始导入" and "上一步"; false when a check or the load stopped.
    bool Next();
    void Prior();
    // Maps a column to "table.field" (empty: no field), as the field chooser does.
    bool SetColumnField(int column, const QString& tableDotField);
    // Opens the field chooser for a column (the right click on its title).
    void ChooseField(int column);
    // Undoes the last run after a question.
    void UndoLastImport();
    bool Changed() const { return FChanged; }
    const TImportEngine::TResult& LastResult() const { return FResult; }

    TImportEngine& Engine() { return *FEngine; }
    TImportGridModel* GridModel() const { return FModel; }
    TImportDataGrid* Grid() const { return FGrid; }
    TImportFilePage* FilePage() const { return FFilePage; }
    TImportSettingsPage* SettingsPage() const { return FSettingsPage; }
    TImportSummaryPage* SummaryPage() const { return FSummaryPage; }
    QString HintText() const;
    QString ResultText() const;

    // Seam: shows the field chooser (preset already) and returns its result code.
    std::function<int(TForm_SelectField& chooser)> OnExecChooser;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showPage(int page);
    void showHint(const QString& text, bool error);
    void addResultLine(const QString& text, bool error);
    bool loadData();
    bool checkData();
    void applyColumn(int column);
    void run();
    void safely(const char* handler, const std::function<void()>& work);

    TQData* FData;
    std::unique_ptr<TImportEngine> FEngine;
    TImportGridModel* FModel = nullptr;
    QLabel* FHint = nullptr;
    QStackedWidget* FPages = nullptr;
    TImportFilePage* FFilePage = nullptr;
    TImportDataGrid* FGrid = nullptr;
    TImportSettingsPage* FSettingsPage = nullptr;
    TImportSummaryPage* FSummaryPage = nullptr;
    QTextEdit* FResultMemo = nullptr;
    QPushButton* FPrior = nullptr;
    QPushButton* FNext = nullptr;
    QPushButton* FClose = nullptr;
    QPushButton* FUndo = nullptr;
    bool FLoaded = false;
    QString FLoadedFile;
    bool FRunning = false;
    bool FCancel = false;
    bool FRan = false;
    bool FChanged = false;
    TImportEngine::TResult FResult;
};
