#pragma once
#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QWidget;
class TQData;
struct TEditItemsRequest;
struct TEditItemsResult;

// "字段定义": opened from a generated control. The items of the field's drop-down list
// (a memo to edit them, a check list to pick them), and the field's caption and text
// length. With a negative list code only the caption and length panel is shown.
class TForm_ItemSelect : public QDialog {
    Q_OBJECT
public:
    // `currentText`: the drop-down's text (its items found in it are checked).
    TForm_ItemSelect(TQData* data, const QString& currentText, int listCode, QWidget* parent = nullptr);

    // The field: its column length and Dictionary caption; `allowLength` false for
    // check boxes.
    void SetField(const QString& table, const QString& field, bool allowLength = true);
    // The checked items joined by blanks.
    QString SelectedText() const;
    QStringList CheckedItems() const;
    // The list lines as edited.
    QStringList Lines() const;

    // "修改": widens the column and stores the caption.
    bool ModifyField();
    // "保存": stores the edited list and closes.
    bool SaveList();

    // The dialog for TFormBuilder::EditItemsHandler.
    static TEditItemsResult Run(TQData* data, const TEditItemsRequest& request);

private:
    void fillChecks(const QStringList& lines);

    TQData* FData;
    int FListCode;
    QString FCurrentText;
    QString FTable;
    QString FField;
    QPlainTextEdit* FMemo = nullptr;
    QListWidget* FChecks = nullptr;
    QWidget* FItemsPanel = nullptr;
    QSpinBox* FLength = nullptr;
    QLineEdit* FCaption = nullptr;
    QPushButton* FModify = nullptr;
};
