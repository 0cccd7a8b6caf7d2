#pragma once
#include "FieldKinds.h"

#include <QDialog>

#include <optional>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class TInputOrderDesign;
class TLayoutEditor;
class TQData;

// "页面布局定义-" + folder: the offline layout designer on the export files of a folder
// (TableInfo.tmp, Dictionary.tmp), built on the layout editor of the field definition
// window. Edits stay in memory until "确定(&O)", which writes both files back and the
// update script inputorder.sql (for the engine chosen in the window) into the folder.
class TForm_CreateInputOrder : public QDialog {
public:
    // Asks for the folder ("请选择目录", starting at the data folder), opens the designer
    // on it and runs it modally. False when cancelled or the files are missing.
    static bool Execute(TQData* data, QWidget* parent);
    // The folder dialog; tests replace it. Empty answer: cancelled.
    static std::function<QString(QWidget* parent, const QString& start)> ChooseFolder;

    explicit TForm_CreateInputOrder(TQData* data, QWidget* parent = nullptr);
    ~TForm_CreateInputOrder() override;

    // Loads the folder's files; false with the message shown ("文件…tmp不存在").
    bool Open(const QString& folder);
    void LoadTable(const QString& table);
    QString CurrentTable() const { return FTable; }
    TInputOrderDesign* Design() const { return FDesign.get(); }
    TLayoutEditor* Editor() const { return FEditor; }

    // The buttons.
    void AddField();
    void Preview();
    bool Confirm();
    // Writes the edited layout into the loaded TableInfo (shows the message on failure).
    bool ApplyLayout();
    // Double click on the dictionary grid: a new column of the current table in the
    // connected database, asked with the new-column dialog (or given, for tests), as the
    // layout window does. The loaded files are not changed.
    bool AddDatabaseColumn(const std::optional<TNewColumn>& column = std::nullopt);

    // The preview dialog; tests replace it (default: modal QDialog "预览").
    std::function<void(QDialog& preview)> OnPreview;

private:
    void build();
    QWidget* buildCaptionPage();

    TQData* FData;
    std::unique_ptr<TInputOrderDesign> FDesign;
    QString FTable;
    QComboBox* FTables = nullptr;
    QComboBox* FEngine = nullptr;
    TLayoutEditor* FEditor = nullptr;
    QLabel* FOldCaption = nullptr;
    QLineEdit* FNewCaption = nullptr;
    QList<QPair<QString, int>> FUserLists;  // "下拉类型": list titles and codes (list -8)
};
