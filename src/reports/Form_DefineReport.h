#pragma once
#include "reports/ReportData.h"
#include "reports/ReportTemplate.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class TForm_DefineReportField;
class TQData;
class TReportBandPanel;

// "报表定义": the designer of the custom reports. Bands 1 to 6 take items (a caption and
// a data field box); "增加&A" adds one where the band is clicked, items are dragged with
// the mouse (unless "锁定&L"), "设置&E" edits the focused one, "删除&D" hides it. The
// templates live in the report file (TReportFile) by name; "预览&P" previews the
// template for the customer the designer was opened for.
class TForm_DefineReport : public QDialog {
    Q_OBJECT
public:
    TForm_DefineReport(TQData* data, const QString& customerId, const QString& region,
                       const QString& reportFile = TReportFile::DefaultFileName(), QWidget* parent = nullptr);
    ~TForm_DefineReport() override;

    // The designer, maximised and modal.
    static void Execute(TQData* data, const QString& customerId, const QString& region, QWidget* parent = nullptr);
    // Loads the template into a designer that is never shown and previews it at once.
    static void PreviewTemplate(TQData* data, const QString& name, const QString& customerId, const QString& region,
                                QWidget* parent = nullptr);

    // --- the tool bar's commands ---
    void NewTemplate();              // "新建&N"
    bool OpenTemplate();             // "打开&O": asks the name
    bool LoadTemplate(const QString& name);  // "报表模板不存在" when missing
    bool SaveTemplate();             // "保存&S": asks the name
    bool SetupItem();                // "设置&E"
    void DeleteItem();               // "删除&D"
    bool PreviewReport();            // "预览&P"

    // Adds an item as a click on a band at `pos` does (band coordinates); its index.
    int AddItem(int band, const QPoint& pos);
    // Moves an item's field box (band coordinates) as a finished drag does.
    void MoveItem(int index, const QPoint& pos);

    // --- state (tests) ---
    QString TemplateName() const { return FName; }
    bool Modified() const { return FModified; }
    int ItemCount() const { return FItems.size(); }  // also the deleted ones
    int VisibleCount() const;
    int CurrentItem() const { return FCurrent; }
    void SetCurrentItem(int index);
    // The item as the report file keeps it (positions of its widgets, the stored field).
    TReportItem Item(int index) const;
    QString ShownField(int index) const;
    QLabel* FieldBox(int index) const;
    QLabel* CaptionLabel(int index) const;
    TReportBandPanel* Band(int number) const;
    QAction* Action(const QString& name) const;
    // The template as "保存&S" writes it.
    TReportTemplate Template() const;

    // Runs the field dialog; empty: modal. True when accepted (tests answer here).
    std::function<bool(TForm_DefineReportField& dialog)> OnFieldDialog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    struct TDesignItem {
        TReportItem Data;  // fonts, caption, band; positions live in the widgets
        QLabel* Box = nullptr;
        QLabel* Caption = nullptr;
        bool Deleted = false;
    };
    void buildToolBar(class QVBoxLayout* layout);
    void fillOpenMenu();
    void updateTitle();
    void clearItems();
    int createItem(const TReportItem& item, const QString& shownField);
    void applyLook(int index);
    void placeCaption(int index);
    void growBand(int index);
    // Asks to save a modified template with items; false when the user cancels.
    bool askSave();
    int indexOfWidget(const QObject* widget) const;
    void bandClicked(TReportBandPanel* band, const QPoint& pos, Qt::MouseButton button);

    TQData* FData;
    QString FCustomerId;
    QString FRegion;
    std::unique_ptr<TReportFile> FFile;
    std::unique_ptr<TReportDictionary> FDictionary;
    QString FName;
    bool FModified = false;
    QList<TDesignItem> FItems;
    int FCurrent = -1;
    QList<TReportBandPanel*> FBands;
    QHash<QString, QAction*> FActions;
    QMenu* FOpenMenu = nullptr;
    // dragging
    QWidget* FDragged = nullptr;
    QPoint FDragOffset;
};
