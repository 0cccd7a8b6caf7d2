#pragma once
#include "core/ImportEngine.h"
#include "customisation/ImportSetup.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TADODBTreeView;
class TQData;

// Page 1 of the import wizard: the file to read (none: rows are typed into the grid).
class TImportFilePage : public QWidget {
    Q_OBJECT
public:
    explicit TImportFilePage(QWidget* parent = nullptr);
    QString FileName() const;
    void SetFileName(const QString& name);
    // The file dialog filter: the workbooks read and comma-separated text.
    static QString FileFilter();
    // Seam: the file dialog (returns the chosen name, empty on cancel).
    std::function<QString(QWidget* parent, const QString& filter)> OnChooseFile;

private:
    QLineEdit* FFileName = nullptr;
};

// Page 3: staff member, duplicate check, defaults, start row, options and region.
class TImportSettingsPage : public QWidget {
    Q_OBJECT
public:
    TImportSettingsPage(TQData* data, QWidget* parent = nullptr);

    // The engine settings of the choices (region, staff, duplicate check, defaults).
    TImportEngine::TSettings Settings() const;
    // The summary lines of the choices.
    TImportSetup::TSummary Summary(const QString& fileName) const;
    bool DeleteImported() const;
    bool DeleteDuplicates() const;
    int StartRow() const;
    QString RegionCaption() const;
    TADODBTreeView* RegionTree() const { return FTree; }

private:
    void addRegion();

    TQData* FData;
    QComboBox* FStaff = nullptr;
    QList<QCheckBox*> FDedup;
    QComboBox* FMode = nullptr;
    QLabel* FModeHint = nullptr;
    QLineEdit* FSeller = nullptr;
    QDateEdit* FBuyDate = nullptr;
    QLineEdit* FBuyPlace = nullptr;
    QLineEdit* FProduct = nullptr;
    QDateEdit* FFollowDate = nullptr;
    QLineEdit* FFollower = nullptr;
    QSpinBox* FStartRow = nullptr;
    QCheckBox* FKeepCodes = nullptr;
    QCheckBox* FDeleteImported = nullptr;
    QCheckBox* FDeleteDuplicates = nullptr;
    TADODBTreeView* FTree = nullptr;
};

// Page 4: the summary of all settings and the progress of the run.
class TImportSummaryPage : public QWidget {
    Q_OBJECT
public:
    explicit TImportSummaryPage(QWidget* parent = nullptr);
    void SetSummary(const QString& text);
    QString SummaryText() const;
    void ShowProgress(int done, int total, const QString& text);
    QString ProgressText() const;

private:
    QPlainTextEdit* FSummary = nullptr;
    QLabel* FProgressText = nullptr;
    QProgressBar* FProgress = nullptr;
};
