#pragma once
#include "mainwindow/RecordOperations.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "批量更新": one column of the rows of the list, changed by one of the options
// "删除记录", "设置内容", "替换内容", "增加前缀", "增加后缀" for the selected or the shown
// rows. The options follow the user's rights on the table; "执行(&E)" hands the
// choices to TRecordOperations::BatchUpdate and closes the window when it ran.
class TBatchUpdateDialog : public QDialog {
    Q_OBJECT
public:
    // `request` carries the list, the table, the selection and the callbacks.
    TBatchUpdateDialog(TRecordOperations* operations, const TBatchUpdateRequest& request, QWidget* parent = nullptr);

    // The request as the window's controls fill it in.
    TBatchUpdateRequest Request() const;
    TBatchUpdateResult Result() const { return FResult; }
    TBatchOption Option() const;

    QComboBox* FieldBox() const { return FField; }
    QRadioButton* OptionButton(TBatchOption option) const;
    QPushButton* ExecuteButton() const { return FExecute; }

    void Execute();  // "执行(&E)"

private:
    void optionChanged();
    void replaceModeChanged();

    TRecordOperations* FOperations;
    TBatchUpdateRequest FRequest;
    TBatchUpdateResult FResult;

    QComboBox* FField;
    QRadioButton* FSelected;
    QRadioButton* FShown;
    QList<QRadioButton*> FOptions;  // in TBatchOption order
    QGroupBox* FContent;
    QRadioButton* FWhole;
    QRadioButton* FPart;
    QLabel* FOldLabel;
    QLineEdit* FOldText;
    QLabel* FNewLabel;
    QLineEdit* FNewText;
    QCheckBox* FCaseSensitive;
    QPushButton* FExecute;
};
