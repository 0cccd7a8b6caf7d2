#pragma once
#include <QDialog>
#include <QHash>
#include <QStringList>

#include <functional>

class QComboBox;
class QListWidget;
class QPushButton;
class QTabWidget;
class TDataSet;
class TDataSetModel;
class TListGrid;
class TQData;
class TResultChartPage;

// The result window "分析结果": any grouped result, handed over as record-set text
// (DataSetLib::RecordsetToText), shown as a table ("表格"), a chart ("图形") and a pivot
// ("转置表格").
//
// The leading grouping columns g are those before the first number column named "数量"
// (every column when there is none): the pivot's row and column lists offer them, its
// data field and the chart's series the columns after them.
//
// Open it with ShowResult(); the window deletes itself when closed.
class TForm_AnalyzeResult : public QDialog {
    Q_OBJECT
public:
    explicit TForm_AnalyzeResult(TQData* data = nullptr, QWidget* parent = nullptr);
    ~TForm_AnalyzeResult() override;

    // Shows the result maximised (non-modal). A text that cannot be read shows
    // "无法转换数据" and the reason, and no window opens (nullptr).
    // `envelopeFields`: the name, address and post-code columns, comma-separated.
    static TForm_AnalyzeResult* ShowResult(TQData* data, const QString& recordsetText, const QString& title,
                                           QWidget* parent = nullptr, const QString& envelopeFields = QString());

    // Loads a result; false with a message shown (and *error) when the text cannot be read.
    bool LoadResult(const QString& recordsetText, const QString& title, QString* error = nullptr);
    void SetEnvelopeFields(const QString& commaList);
    int GroupColumns() const { return FGroupColumns; }
    TDataSet* Result() const { return FResult; }
    TDataSet* Pivot() const { return FPivot; }

    // "开始" of the pivot page: checks the choice, builds the pivot. False with a message.
    bool StartPivot();
    // "另存为&S" into a file chosen already: CSV of the grid of the page shown, the
    // chart as a picture (PNG, SVG by the suffix) on "图形". False with a message.
    bool SaveTo(const QString& file);
    // "打印信封&P": the preview of one envelope per row. False when one of the name,
    // address and post-code columns is missing (the warning is shown).
    bool PrintEnvelopes();
    // "打印&P": the preview of the grid of the page shown (TGridPrinter) or of the chart.
    void Print();

    // The table whose export right (SYS.EXCEL.<table>) a file written by "另存为&S" needs;
    // the composite analysis counts customers. The file is entered in the system log.
    QString ExportTable = QStringLiteral("cm");

    // The file dialog of "另存为&S" (tests set their own): the file name, "" when cancelled.
    std::function<QString(const QString& filter)> AskSaveFile;

private:
    void buildTablePage(QWidget* page);
    void buildPivotPage(QWidget* page);
    void setupGrid(TListGrid* grid, TDataSetModel* model);
    void showFooter(TListGrid* grid, const QHash<int, QString>& texts);
    void fitColumns(TListGrid* grid, int maxWidth);
    void titleClicked(TListGrid* grid, int column);
    void gridMenu(TListGrid* grid, const QPoint& at);
    void pivotPageEntered();
    void saveAsClicked();
    TListGrid* currentGrid() const;

    TQData* FData = nullptr;
    TDataSet* FResult = nullptr;
    TDataSet* FPivot = nullptr;
    TDataSetModel* FResultModel = nullptr;
    TDataSetModel* FPivotModel = nullptr;
    QTabWidget* FPages = nullptr;
    TListGrid* FGrid = nullptr;
    TListGrid* FPivotGrid = nullptr;
    TResultChartPage* FChartPage = nullptr;
    QListWidget* FRowList = nullptr;
    QListWidget* FColumnList = nullptr;
    QComboBox* FDataField = nullptr;
    QString FTitle;
    QStringList FEnvelopeFields;
    int FGroupColumns = 0;
    bool FPivotChoiceDone = false;
};
