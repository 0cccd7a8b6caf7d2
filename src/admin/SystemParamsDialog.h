#pragma once
#include "admin/SystemParams.h"

#include <QDialog>
#include <QHash>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TQData;

// "系统参数设置": the per-machine settings (page "显示设置"), for users with the right
// SYS.OTHER.ADM the shared ones ("高级设置" and the member score page of the
// installation's point scheme) and for administrators the installation options
// ("安装选项"). OK writes everything back and reloads the settings; cancel writes
// nothing.
class TForm_SystemParams : public QDialog {
    Q_OBJECT
public:
    explicit TForm_SystemParams(TQData* data, QWidget* parent = nullptr);
    // Shows the dialog modally; true when OK saved.
    static bool Execute(TQData* data, QWidget* parent = nullptr);

    // The per-machine and shared values as the controls hold them.
    TParamsSet MachineValues() const;
    TSystemParams::TShared SharedValues() const;

    void accept() override;

private:
    QWidget* buildDisplayPage();
    QWidget* buildAdvancedPage();
    QWidget* buildSchemePage(TPointScheme scheme);
    QWidget* buildOptionsPage();
    // The page of the database's own point parameters (one row each).
    QWidget* buildDatabaseParamsPage();
    // The database parameters as their controls hold them.
    QList<TSystemParams::TDbParam> databaseParamValues() const;
    void pageChanged(int index);
    // The first scheme edit that does not hold an integer above 0, or nullptr.
    QLineEdit* badSchemeEdit() const;
    // True when a scheme edit no longer holds what was read.
    bool schemeChanged() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    TQData* FData;
    TSystemParams FParams;
    TSystemParams::TShared FShared;
    bool FShowShared = false;
    bool FShowOptions = false;

    QTabWidget* FPages = nullptr;
    QLabel* FCaptionLine = nullptr;
    QHash<QString, QCheckBox*> FFlags;      // by setting name
    QHash<QString, QSpinBox*> FNumbers;     // by setting name
    QLineEdit* FCity = nullptr;
    QLineEdit* FZone = nullptr;
    QComboBox* FIme = nullptr;
    QList<QPair<QString, QCheckBox*>> FRepeatBoxes;  // CheckRepeatedList name → box
    QCheckBox* FHideGM = nullptr;
    QRadioButton* FByScore = nullptr;
    QWidget* FSchemePage = nullptr;
    QList<QLineEdit*> FSchemeEdits;
    QStringList FSchemeTexts;  // as read
    QList<TSystemParams::TDbParam> FDbParams;  // as read
    QList<QWidget*> FDbControls;               // one per parameter, in order
    QHash<QString, QComboBox*> FOptions;    // option name → its values
    bool FChecking = false;
};
