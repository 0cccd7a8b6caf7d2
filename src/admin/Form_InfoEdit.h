#pragma once
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QPushButton;
class QScrollArea;
class QSplitter;
class QWidget;
class TDataSetModel;
class TInfoEdit;
class TListGrid;
class TQData;

// The information editor: one settings table (member levels, products, prizes, point
// kinds, users, post codes, courses) in the record form generated from its data
// dictionary, with the table's rows in a grid below. The rules of a save live in
// TInfoEdit; for emp_info this window is the user administration ("用户管理").
//
// Buttons: "|<" "<" ">" ">|" (a pending edit is saved before a move), "新增(&A)",
// "保存(&S)", "删除(&D)", "查询(&Q)" and "全部员工" (users only), "定义" (field
// definition, SYS.OTHER.ADM), "退出(&C)". Enter moves to the next control, Shift+Enter
// to the previous one (not in memos and grids); F3 on a drop-down tells its list number.
class TForm_InfoEdit : public QDialog {
    Q_OBJECT
public:
    TForm_InfoEdit(TQData* data, const QString& table, QWidget* parent = nullptr);
    ~TForm_InfoEdit() override;

    // Opens the window modally; false when the user may not edit the table.
    static bool Execute(TQData* data, const QString& table, QWidget* parent = nullptr);
    // The field definition window on a table; true when it ended with OK. Set by the
    // main window; without it "定义" is hidden.
    static std::function<bool(TQData* data, const QString& table, QWidget* parent)> DefineFieldsHandler;

    TInfoEdit* Editor() const { return FEdit.get(); }

    // The buttons' work, for the keyboard, the tests and the buttons themselves.
    bool SaveData();  // "保存": true when saved or nothing was pending
    bool AddRow();
    bool DeleteRow();
    void SearchRows();
    void ToggleAllStaff();
    bool MoveTo(int where);  // 0 first, 1 prior, 2 next, 3 last
    void DefineFields();

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* addButton(const QString& caption, const char* name, const std::function<void()>& handler);
    void connectDataSet();
    void buildForm();
    void setupGrid();
    void titleClick(int column);
    void updateButtons();
    // The administrator row's protected fields show as read-only.
    void lockControls();
    void currentChanged();
    // Writes the text typed into the form to the row and saves a pending edit; shows
    // what went wrong. `announce`: "保存成功" after a save.
    bool savePending(bool announce);
    void focusField(const QString& field);
    void safely(const char* handler, const std::function<void()>& work);

    TQData* FData;
    std::unique_ptr<TInfoEdit> FEdit;
    TDataSetModel* FModel = nullptr;
    QScrollArea* FScroll = nullptr;
    QWidget* FPanel = nullptr;
    QSplitter* FSplitter = nullptr;
    TListGrid* FGrid = nullptr;
    QPushButton* FFirst = nullptr;
    QPushButton* FPrior = nullptr;
    QPushButton* FNext = nullptr;
    QPushButton* FLast = nullptr;
    QPushButton* FDelete = nullptr;
    QPushButton* FAll = nullptr;
    bool FSyncing = false;
};
