#pragma once
#include <QDialog>
#include <QStringList>
#include <QVariant>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class TQData;

// "批量增加地区": region names one a line, "同时添加用户" and the permission group
// "所属组" (list -5, the first group preselected). The caller adds the regions
// (TRegionService::AddChildren) when the dialog is closed with OK.
class TBatchAddRegionDialog : public QDialog {
    Q_OBJECT
public:
    explicit TBatchAddRegionDialog(TQData* data, QWidget* parent = nullptr);

    // The names: trimmed, blank lines left out, in order.
    QStringList Names() const;
    bool WithUsers() const;
    // Code of the chosen group (null when none is chosen).
    QVariant GroupCode() const;

    QPlainTextEdit* NamesEdit() const { return FNames; }
    QCheckBox* WithUsersBox() const { return FWithUsers; }
    QComboBox* GroupBox() const { return FGroup; }

private:
    TQData* FData;
    QPlainTextEdit* FNames;
    QCheckBox* FWithUsers;
    QComboBox* FGroup;
};
