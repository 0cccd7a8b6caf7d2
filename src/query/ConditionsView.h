#pragma once
#include "ConditionModel.h"

#include <QList>
#include <QScrollArea>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class QWidget;

// Shows and edits a TConditions list: the header line and one panel per visible
// condition with its sub-condition rows, laid out in the model's columns. The model
// owns every choice; the controls show it and hand each change to the model's setter,
// then show what the change did (field lists, visibility of the comparator, ...).
class TConditionsView : public QScrollArea {
    Q_OBJECT
public:
    explicit TConditionsView(TConditions* model, QWidget* parent = nullptr);
    ~TConditionsView() override;

    TConditions* Model() const { return FModel; }
    // Shows the model as it is now (after a mode change, a load, an added condition).
    void Sync();
    // Gives the focus to the control a failed check points at.
    void FocusProblem(const TConditionProblem& problem);

    // --- the controls of condition i (for the window and tests) ---
    QWidget* ConditionPanel(int i) const;
    QComboBox* TableChoice(int i) const;
    QComboBox* RangeChoice(int i) const;
    QComboBox* LogicChoice(int i) const;
    QCheckBox* ExceptBox(int i) const;
    QComboBox* AggregateChoice(int i) const;
    QComboBox* ComparatorChoice(int i) const;
    QLineEdit* CompareValueBox(int i) const;
    QToolButton* FoldButton(int i) const;
    QToolButton* AddRowButton(int i) const;
    QToolButton* ClearRowsButton(int i) const;
    QComboBox* RowLogic(int i, int row) const;
    QCheckBox* RowNegate(int i, int row) const;
    QComboBox* RowField(int i, int row) const;
    QComboBox* RowOperator(int i, int row) const;
    QLineEdit* RowValue(int i, int row) const;
    QToolButton* RowClear(int i, int row) const;
    int RowWidgetCount(int i) const;
    bool Folded(int i) const;

private:
    struct TRowWidgets;
    struct TPanel;

    void buildHeader();
    TPanel* panel(int i) const;
    const TRowWidgets* rowWidgets(int i, int row) const;
    void ensurePanels();
    void syncPanel(int i);
    void addRowWidgets(int i);
    void placeRow(TPanel* p, int row);
    void setPanelHeight(int i);
    QComboBox* newChoice(QWidget* parent, int column, int top);
    int columnLeft(int column) const;
    int columnWidth(int column) const;

    TConditions* FModel;
    QWidget* FContent = nullptr;
    QVBoxLayout* FLayout = nullptr;
    QWidget* FHeader = nullptr;
    QList<QLabel*> FHeaderLabels;
    QList<TPanel*> FPanels;  // owned, one per model condition
    bool FSyncing = false;
};
