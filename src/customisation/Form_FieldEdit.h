#pragma once
#include "customisation/FieldKinds.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class TFieldDefinition;
class TQData;

// "增加－数据库字段": the name, kind, length, scale, default and required flag of a new
// column, and for drop-downs the user list ("分类") it takes its items from. "确定" is
// enabled only with a name; it checks the default against the kind first.
class TForm_FieldEdit : public QDialog {
    Q_OBJECT
public:
    TForm_FieldEdit(TQData* data, TFieldDefinition* definition, QWidget* parent = nullptr);

    // Adds a column of `table` to the database with its Dictionary row: `column`, or the
    // one this dialog asks for. The new name; empty when cancelled or refused (the
    // reason shown, title "星岚提示").
    static QString AddColumn(TQData* data, TFieldDefinition* definition, const QString& table,
                             const std::optional<TNewColumn>& column, QWidget* parent);

    // What the user entered (valid after "确定").
    TNewColumn Column() const;
    // Chooses a kind by its caption, as the drop-down does.
    void SetKind(const QString& caption);
    // The check of "确定": false with the message shown (title "星岚提示") and the
    // focus on the default value.
    bool CheckInput();

public Q_SLOTS:
    void accept() override;

private:
    void kindChanged();
    void loadLists(int select = -1);
    void listChanged();
    void loadItems();
    void addList();
    void renameList();
    void deleteList();
    void pickItem();

    TQData* FData;
    TFieldDefinition* FDefinition;
    QLineEdit* FName = nullptr;
    QComboBox* FKind = nullptr;
    QSpinBox* FLength = nullptr;
    QSpinBox* FScale = nullptr;
    QLineEdit* FDefault = nullptr;
    QCheckBox* FNotNull = nullptr;
    QGroupBox* FListPanel = nullptr;
    QListWidget* FLists = nullptr;
    QListWidget* FItems = nullptr;
    QPushButton* FOK = nullptr;
};
