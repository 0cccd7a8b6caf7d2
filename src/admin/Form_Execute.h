#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTextEdit;
class TQData;
class TVexStringGrid;

// The SQL console "执行SQL语句" for administrators: a script editor above, the results
// below (the page "消息" and one page "表格n" per result set, at most 100 rows each),
// the row count of the active page in the status line.
class TForm_Execute : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Execute(TQData* data, QWidget* parent = nullptr);

    QPlainTextEdit* Editor() const { return FEditor; }
    QTabWidget* Results() const { return FResults; }
    QTextEdit* MessageText() const { return FMessages; }
    QCheckBox* AsText() const { return FAsText; }

    void ExecuteSQL();          // "执行(&R)" / F5
    bool LoadScript(const QString& file);  // "加载SQL(&O)" after the file dialog
    void ToggleResults();       // Ctrl+R

    static void Execute(TQData* data, QWidget* parent);

private:
    void loadClick();
    void clearResults();
    void updateRowCount();

    TQData* FData;
    QPlainTextEdit* FEditor = nullptr;
    QCheckBox* FAsText = nullptr;
    QSplitter* FSplitter = nullptr;
    QTabWidget* FResults = nullptr;
    QTextEdit* FMessages = nullptr;
    QLabel* FRowCount = nullptr;
};
