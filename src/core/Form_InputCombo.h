#pragma once
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The input dialog with suggestions: a prompt, an edit (or, with choices, an editable
// drop-down holding them) of at most 255 characters, "确定" and "取消". Laid out in
// dialog units of its font as the classic input box: 180 units wide, the prompt at
// (8, 8), the edit 5 pixels below it, the buttons 15 pixels below the edit.
class TForm_InputCombo : public QDialog {
    Q_OBJECT
public:
    TForm_InputCombo(const QString& title, const QString& prompt, const QString& value,
                     const QStringList& choices = QStringList(), QWidget* parent = nullptr);
    ~TForm_InputCombo() override;
    QString Value() const;  // the text of the drop-down, or of the edit

private:
    QLabel* FPrompt = nullptr;
    QLineEdit* FEdit = nullptr;
    QComboBox* FCombo = nullptr;
    QPushButton* FButtonOK = nullptr;
    QPushButton* FButtonCancel = nullptr;
};

// Shows the dialog modally, centred on the screen. OK: `value` becomes the text and
// the result is true; Cancel: `value` is unchanged and the result is false.
bool InputComboDialog(const QString& title, const QString& prompt, QString& value,
                      const QStringList& choices = QStringList());
