#pragma once
#include "admin/RightsGroups.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QPushButton;
class QScrollArea;
class TDataSetModel;
class TListGrid;
class TQData;

// The permission groups window: the rights of the current group as check boxes in
// group frames above, the groups in a grid below. Moving to another group, "保存" and
// closing save the current group's row and boxes (TRightsGroups::SaveRights).
class TForm_TitleGroup : public QDialog {
    Q_OBJECT
public:
    explicit TForm_TitleGroup(TQData* data, QWidget* parent = nullptr);
    ~TForm_TitleGroup() override;
    // False (with the message shown) when the user may not open it or reading failed.
    bool Opened() const { return FOpened; }
    // Opens the window modally when the user may.
    static void Execute(TQData* data, QWidget* parent = nullptr);

    TRightsGroups* Service() { return &FService; }
    // The codes of the ticked boxes (the administrator group always keeps its right).
    QStringList Ticked() const;

    void reject() override;

private:
    QWidget* buildBoxes();
    QWidget* buildButtons();
    void showGroup();
    void applyTicks(const QStringList& codes);
    void gridRowChanged(int row);
    void syncGridRow();
    void move(int row);
    void commitTyping();
    void saveClick();
    void addClick();
    void deleteClick();

    TQData* FData;
    TRightsGroups FService;
    bool FOpened = false;
    bool FSyncing = false;
    QHash<QString, QCheckBox*> FBoxes;  // box code → box
    QScrollArea* FScroll = nullptr;
    TListGrid* FGrid = nullptr;
    TDataSetModel* FModel = nullptr;
    QPushButton* FFirst = nullptr;
    QPushButton* FPrior = nullptr;
    QPushButton* FNext = nullptr;
    QPushButton* FLast = nullptr;
};
