#pragma once
#include "customisation/FieldDefinition.h"

#include <QDialog>
#include <QList>
#include <QPair>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QTabWidget;
class TDataSet;
class TLayoutEditor;
class TQData;

// "页面布局定义": the layout of one record table — field kinds, drop-down lists,
// required and important flags, list columns, input order and the table caption —
// and new columns ("增加字段", or a double click on the dictionary grid for the
// new-column dialog). "保存" stores the layout, "确定(&O)" stores it and closes.
class TForm_FieldDefine : public QDialog {
    Q_OBJECT
public:
    TForm_FieldDefine(TQData* data, QWidget* parent = nullptr);
    ~TForm_FieldDefine() override;

    // Loads one table (also when another is chosen in the table drop-down).
    bool LoadTable(const QString& table);
    QString Table() const { return FTable; }
    // "保存": false (with the message shown) when nothing was stored.
    bool Save();
    // "增加字段" with a caption (the input box asks for it when none is given).
    bool AddField(const std::optional<QString>& caption = std::nullopt);
    // The new-column dialog; `column` instead of it (tests).
    bool AddColumn(const std::optional<TNewColumn>& column = std::nullopt);

    // Something was changed in the database (columns, layout): the caller refreshes.
    bool Changed() const { return FChanged; }
    // Captions changed while the window was open: (old, new).
    QList<QPair<QString, QString>> Renames() const { return FRenames; }

    TLayoutEditor* Editor() const { return FEditor; }
    TDataSet* DictionaryData() const { return FDictionary; }

    // Opens the window modally on `table`; true when something changed.
    static bool Execute(TQData* data, const QString& table, QWidget* parent,
                        QList<QPair<QString, QString>>* renames = nullptr);

public Q_SLOTS:
    void accept() override;
    void done(int result) override;

private:
    bool openDictionary();
    bool columnAdded();
    void dictionaryFieldChanged(TDataSet& ds, const QString& field);
    void tableChosen(int index);

    TQData* FData;
    TFieldDefinition FDefinition;
    QString FTable;
    QString FCaption;
    TDataSet* FDictionary = nullptr;
    QComboBox* FTableBox = nullptr;
    QTabWidget* FOuter = nullptr;
    TLayoutEditor* FEditor = nullptr;
    QWidget* FNamePage = nullptr;
    QLineEdit* FOldName = nullptr;
    QLineEdit* FNewName = nullptr;
    bool FChanged = false;
    bool FLoading = false;
    QList<QPair<QString, QString>> FRenames;
};
