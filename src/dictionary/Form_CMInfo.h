#pragma once
#include "dictionary/CMInfoPresenter.h"
#include "dictionary/FieldRules.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QSize>

#include <memory>

class QPushButton;
class QScrollArea;
class QTabWidget;
class TDataSet;
class TDataSetModel;
class TFormBuilder;
class TListGrid;
class TQData;

// "信息录入": one customer and all of the customer's records. One tab per record
// table (the customer first, then the detail tables), each with a form generated from
// the dictionary and, for the detail tables, a grid of the customer's rows below it.
// The decisions live in TCMInfoPresenter; this class wires widgets to them.
//
// The main window opens it on its list's current row:
//     editor->Open(list, listTable, regionCode, add);   // prepares and shows it
//     editor->Execute(list, listTable, regionCode, add); // the same, modally
// InstallRecordEditor() (mainwindow/RecordEditorInstaller.h) does this for TForm_Main.
class TForm_CMInfo : public QDialog, public TFieldRulesView {
    Q_OBJECT
public:
    explicit TForm_CMInfo(TQData* data, QWidget* parent = nullptr);
    ~TForm_CMInfo() override;

    TCMInfoPresenter* Presenter() const { return FPresenter.get(); }

    // Binds the editor to the list's current row and opens the page of `listTable`
    // (the customer page when the table has none). `regionCode`: the region selected in
    // the main window (new customers go there). With `add`, or an empty list, a new
    // record is started at once.
    void InitData(TDataSet* listDataset, const QString& listTable, const QString& regionCode = QString());
    void Open(TDataSet* listDataset, const QString& listTable, const QString& regionCode, bool add);
    int Execute(TDataSet* listDataset, const QString& listTable, const QString& regionCode, bool add);

    // Makes a page current (the question before leaving an edited customer page runs).
    bool ShowPage(int page);
    int CurrentPage() const;

    // --- widgets (tests and the main window) ---
    QTabWidget* Pages() const { return FTabs; }
    QWidget* FormPanel(int page) const;
    TListGrid* Grid(int page) const;
    QPushButton* Button(const QString& objectName) const;

    // --- TFieldRulesView: the lunar birthday and post-code drop-downs of the form ---
    void SetLunar(int month, int day) override;
    bool Lunar(int* month, int* day) const override;
    void SetPostCodeItems(const QStringList& items) override;

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TPageWidgets {
        QWidget* Page = nullptr;
        QScrollArea* Scroll = nullptr;
        QWidget* Panel = nullptr;
        TListGrid* Grid = nullptr;
        TDataSetModel* Model = nullptr;
        std::unique_ptr<TFormBuilder> Builder;
        bool FormBuilt = false;
        bool ColumnsBuilt = false;
        int FormHeight = 0;
    };

    void buildWindow();
    void buildPage(int page);
    void updateButtons();
    void updateFooter(int page);
    void tabChanged(int index);
    void focusFirstField(int page);
    void focusField(int page, const QString& field);
    void gridRowChanged(int page, int row);
    void datasetRowChanged(int page, int row);
    void commitTyping();
    QList<TTypedRefusal> commitPage(int page);
    int pageHeight(int page) const;
    QSize availableSize() const;
    void growTo(const QSize& wanted);
    void saveSize();
    void addClick();
    void saveClick();
    void deleteClick();
    void navigate(int how);

    TQData* FData;
    std::unique_ptr<TCMInfoPresenter> FPresenter;
    QTabWidget* FTabs = nullptr;
    QList<TPageWidgets*> FWidgets;
    QHash<QString, QPushButton*> FButtons;
    bool FSwitching = false;
    QSize FStoredSize;  // the size last read from or written to the INI file
};
