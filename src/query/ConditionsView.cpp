/*
 * Shows each condition of a TConditions model as a panel of controls, with one line of widgets per
 * sub-condition row, under a header of column labels inside a scroll area. Sync creates panels for
 * conditions that have none and copies the model's state into the widgets. Widget signals call the
 * model's setters, except while FSyncing is set, so the writes done by a sync never feed back into
 * the model. Changes that alter other controls (table, range, a row's field, adding or clearing
 * rows) resync the panel or the whole view. Layout numbers come from TConditions, scaled to the
 * font.
 */
#include "ConditionsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Left margin before column 0 and bottom padding of an unfolded panel that has rows.
constexpr int kPanelBorder = 5;
// Height of a folded panel, which is also the top offset of the first row, so folding clips the
// rows away.
constexpr int kFoldedHeight = 30;
constexpr int kVisibleItems = 14;

// Puts `items` into a choice (only when they differ, so an open list keeps its place)
// and chooses `current`; a text not in the list leaves the choice empty.
void showChoice(QComboBox* box, const QStringList& items, const QString& current)
{
    // The items already present are compared first, because clearing would reset the choice and
    // close an open list.
    QStringList now;
    for (int i = 0; i < box->count(); ++i)
        now << box->itemText(i);
    if (now != items) {
        box->clear();
        box->addItems(items);
    }
    // findText gives -1 for an unknown text, so both an empty and an unknown current leave nothing
    // chosen.
    box->setCurrentIndex(current.isEmpty() ? -1 : box->findText(current, Qt::MatchExactly));
}

void showText(QLineEdit* edit, const QString& text)
{
    // Writing only a different text avoids resetting the cursor and emitting textChanged for
    // nothing.
    if (edit->text() != text)
        edit->setText(text);
}

}  // namespace

// The widgets of one sub-condition row; all are children of Host, so deleting Host removes the
// whole row.
struct TConditionsView::TRowWidgets {
    QWidget* Host = nullptr;
    QToolButton* Clear = nullptr;
    QComboBox* Logic = nullptr;
    QCheckBox* Negate = nullptr;
    QComboBox* Field = nullptr;
    QComboBox* Operator = nullptr;
    QLineEdit* Value = nullptr;
};

// The widgets of one condition. Folded is held by the view alone; the model knows nothing of it.
struct TConditionsView::TPanel {
    QFrame* Frame = nullptr;
    QToolButton* Fold = nullptr;
    QComboBox* Logic = nullptr;
    QCheckBox* Except = nullptr;
    QComboBox* Table = nullptr;
    QComboBox* Range = nullptr;
    QComboBox* Aggregate = nullptr;
    QToolButton* AddRow = nullptr;
    QToolButton* ClearRows = nullptr;
    QComboBox* Comparator = nullptr;
    QLineEdit* CompareValue = nullptr;
    QList<TRowWidgets> Rows;
    bool Folded = false;
};

TConditionsView::TConditionsView(TConditions* model, QWidget* parent)
    : QScrollArea(parent)
    , FModel(model)
{
    setObjectName(QStringLiteral("ScrollBox_Conditions"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    FContent = new QWidget;
    FContent->setObjectName(QStringLiteral("ConditionsContent"));
    FLayout = new QVBoxLayout(FContent);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    buildHeader();
    // The stretch keeps the panels packed at the top; ensurePanels inserts each panel just before
    // it.
    FLayout->addStretch(1);
    setWidget(FContent);
    // Builds panels for the conditions the model already holds.
    Sync();
}

TConditionsView::~TConditionsView()
{
    // Frees only the TPanel records; their widgets are children of FContent and go with the scroll
    // area.
    qDeleteAll(FPanels);
}

// Column geometry: the model's widths and gap, widened in proportion when the font is
// taller than the one they were drawn for.
int TConditionsView::columnWidth(int column) const
{
    // Example: a 18-pixel font gives a scale of 1.2, so the 90-pixel column becomes 108; fonts up
    // to 15 pixels keep the widths as they are. A column past the list has width 0.
    const QList<int> widths = TConditions::ColumnWidths();
    const double scale = std::max(1.0, fontMetrics().height() / 15.0);
    return int(std::lround(widths.value(column) * scale));
}

int TConditionsView::columnLeft(int column) const
{
    // Example at scale 1: column 2 starts at 5 + (20 + 5) + (35 + 5) = 70. columnLeft(10)
    // therefore gives the right edge of the last column plus its gap.
    int left = kPanelBorder;
    for (int c = 0; c < column; ++c)
        left += columnWidth(c) + TConditions::ColumnGap;
    return left;
}

void TConditionsView::buildHeader()
{
    FHeader = new QWidget(FContent);
    FHeader->setObjectName(QStringLiteral("Panel_Header"));
    const QStringList labels = TConditions::HeaderLabels();
    const int height = std::max(TConditions::HeaderHeight, fontMetrics().height());
    FHeader->setFixedHeight(height + 4);
    for (int c = 0; c < labels.size(); ++c) {
        auto* label = new QLabel(labels[c], FHeader);
        label->setObjectName(QStringLiteral("Label_Header%1").arg(c));
        // A label wider than its column keeps its full text width instead of being clipped.
        label->setGeometry(columnLeft(c), 2, std::max(columnWidth(c), label->sizeHint().width()), height);
        FHeaderLabels << label;
    }
    FLayout->addWidget(FHeader);
}

TConditionsView::TPanel* TConditionsView::panel(int i) const
{
    // value() gives nullptr for an index without a panel, which every control accessor below
    // relies on.
    return FPanels.value(i);
}

QComboBox* TConditionsView::newChoice(QWidget* parent, int column, int top)
{
    auto* box = new QComboBox(parent);
    box->setEditable(false);
    box->setMaxVisibleItems(kVisibleItems);
    // Styles that drop the list down as a menu ignore the visible count without this.
    box->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    // With a minimum content length of 1 the box does not grow to its longest item, so it keeps
    // the column geometry set below.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(1);
    // Rows are RowHeight tall, or the font height plus 6 when the font is taller; the same rule
    // recurs throughout this file.
    box->setGeometry(columnLeft(column), top, columnWidth(column), std::max(TConditions::RowHeight, fontMetrics().height() + 6));
    return box;
}

void TConditionsView::ensurePanels()
{
    // Panels are only ever added, never removed; panel i stays bound to model item i, which the
    // lambdas capture as a pointer.
    while (FPanels.size() < FModel->Count()) {
        const int i = int(FPanels.size());
        auto* p = new TPanel;
        p->Frame = new QFrame(FContent);
        p->Frame->setObjectName(QStringLiteral("Panel_Condition%1").arg(i));
        p->Frame->setFrameShape(QFrame::NoFrame);
        QWidget* f = p->Frame;
        const int top = kPanelBorder;
        const int h = std::max(TConditions::RowHeight, fontMetrics().height() + 6);
        // Each tool button is placed on the panel's top line in its column.
        const auto button = [&](const QString& text, int column, const char* name) {
            auto* b = new QToolButton(f);
            b->setText(text);
            b->setObjectName(QLatin1String(name));
            b->setGeometry(columnLeft(column), top, columnWidth(column), h);
            return b;
        };
        p->Fold = button(QStringLiteral("－"), 0, "Button_Fold");
        p->Logic = newChoice(f, 1, top);
        p->Logic->setObjectName(QStringLiteral("Combo_Logic"));
        p->Except = new QCheckBox(f);
        p->Except->setObjectName(QStringLiteral("Check_Except"));
        p->Except->setGeometry(columnLeft(2) + 4, top, columnWidth(2), h);
        p->Table = newChoice(f, 3, top);
        p->Table->setObjectName(QStringLiteral("Combo_Table"));
        p->Range = newChoice(f, 4, top);
        p->Range->setObjectName(QStringLiteral("Combo_Range"));
        p->Aggregate = newChoice(f, 5, top);
        p->Aggregate->setObjectName(QStringLiteral("Combo_Aggregate"));
        p->AddRow = button(QStringLiteral("√"), 6, "Button_AddRow");
        p->AddRow->setToolTip(QStringLiteral("增加"));
        p->ClearRows = button(QStringLiteral("×"), 7, "Button_ClearRows");
        p->ClearRows->setToolTip(QStringLiteral("清除"));
        p->Comparator = newChoice(f, 8, top);
        p->Comparator->setObjectName(QStringLiteral("Combo_Comparator"));
        p->CompareValue = new QLineEdit(f);
        p->CompareValue->setObjectName(QStringLiteral("Edit_CompareValue"));
        p->CompareValue->setGeometry(columnLeft(9), top, columnWidth(9), h);
        // Wide enough for all ten columns plus the right border, so the scroll area scrolls
        // instead of squeezing the panel.
        p->Frame->setMinimumWidth(columnLeft(10) + kPanelBorder);

        TCondition* c = FModel->Item(i);
        connect(p->Fold, &QToolButton::clicked, this, [this, i] {
            // The panel is looked up again on click rather than captured, though the lambda's own
            // record stays the same.
            TPanel* q = panel(i);
            q->Folded = !q->Folded;
            syncPanel(i);
        });
        connect(p->Logic, &QComboBox::currentIndexChanged, this, [this, c, p] {
            if (!FSyncing)
                c->SetLogic(p->Logic->currentText());
        });
        connect(p->Except, &QCheckBox::toggled, this, [this, c](bool on) {
            if (!FSyncing)
                c->SetExcept(on);
        });
        connect(p->Table, &QComboBox::currentIndexChanged, this, [this, c, i](int index) {
            // Index -1 comes from clearing or emptying the choice and is not a user choice.
            if (FSyncing || index < 0)
                return;
            // A new table rebuilds the field lists and may reset the range, so the whole panel is
            // shown again.
            c->SetTableIndex(index);
            syncPanel(i);
        });
        connect(p->Range, &QComboBox::currentIndexChanged, this, [this, c, p](int index) {
            if (FSyncing || index < 0)
                return;
            c->SetRange(p->Range->currentText());
            // Sync instead of syncPanel because the header's comparator labels depend on every
            // condition's range.
            Sync();  // the two last header labels follow every comparator
        });
        connect(p->Aggregate, &QComboBox::currentIndexChanged, this, [this, c, p] {
            if (!FSyncing)
                c->SetAggregateField(p->Aggregate->currentText());
        });
        connect(p->Comparator, &QComboBox::currentIndexChanged, this, [this, c, p] {
            if (!FSyncing)
                c->SetComparator(p->Comparator->currentText());
        });
        connect(p->CompareValue, &QLineEdit::textChanged, this, [this, c](const QString& text) {
            if (!FSyncing)
                c->SetCompareValue(text);
        });
        connect(p->AddRow, &QToolButton::clicked, this, [this, c, i] {
            // "√" unfolds a folded panel and adds a row
            panel(i)->Folded = false;
            c->AddSubConditions(1);
            syncPanel(i);
        });
        connect(p->ClearRows, &QToolButton::clicked, this, [this, c, i] {
            // Clearing leaves no rows, and the panel folds to its top line.
            c->ClearSubConditions();
            panel(i)->Folded = true;
            syncPanel(i);
        });
        FPanels << p;
        // count() - 1 places the frame before the trailing stretch.
        FLayout->insertWidget(FLayout->count() - 1, p->Frame);
    }
}

void TConditionsView::addRowWidgets(int i)
{
    TPanel* p = panel(i);
    TCondition* c = FModel->Item(i);
    // The row index is captured by value in every lambda below; rows are only removed from the
    // end, so a row's widgets always match the same model row.
    const int row = int(p->Rows.size());
    TRowWidgets w;
    w.Host = new QWidget(p->Frame);
    w.Host->setObjectName(QStringLiteral("Panel_Row%1").arg(row));
    const int h = std::max(TConditions::RowHeight, fontMetrics().height() + 6);
    w.Logic = newChoice(w.Host, 1, 0);
    w.Logic->setObjectName(QStringLiteral("Combo_RowLogic"));
    w.Negate = new QCheckBox(w.Host);
    w.Negate->setObjectName(QStringLiteral("Check_RowNegate"));
    w.Negate->setGeometry(columnLeft(2) + 4, 0, columnWidth(2), h);
    w.Field = newChoice(w.Host, 3, 0);
    w.Field->setObjectName(QStringLiteral("Combo_RowField"));
    w.Operator = newChoice(w.Host, 4, 0);
    w.Operator->setObjectName(QStringLiteral("Combo_RowOperator"));
    w.Value = new QLineEdit(w.Host);
    w.Value->setObjectName(QStringLiteral("Edit_RowValue"));
    w.Value->setGeometry(columnLeft(5), 0, columnWidth(5), h);
    w.Clear = new QToolButton(w.Host);
    w.Clear->setObjectName(QStringLiteral("Button_RowClear"));
    w.Clear->setText(QStringLiteral("×"));
    w.Clear->setToolTip(QStringLiteral("清除"));
    w.Clear->setGeometry(columnLeft(7), 0, columnWidth(7), h);
    // The row line ends at column 8, since rows have no comparator or compare value.
    w.Host->resize(columnLeft(8), h);

    connect(w.Logic, &QComboBox::currentIndexChanged, this, [this, c, row, box = w.Logic] {
        if (!FSyncing)
            c->SetRowLogic(row, box->currentText());
    });
    connect(w.Negate, &QCheckBox::toggled, this, [this, c, row](bool on) {
        if (!FSyncing)
            c->SetRowNegate(row, on);
    });
    // A new field changes the row's operator list and chosen operator, so the panel is shown
    // again.
    connect(w.Field, &QComboBox::currentIndexChanged, this, [this, c, row, i, box = w.Field](int index) {
        if (FSyncing || index < 0)
            return;
        c->SetRowField(row, box->currentText());
        syncPanel(i);
    });
    connect(w.Operator, &QComboBox::currentIndexChanged, this, [this, c, row, box = w.Operator] {
        if (!FSyncing)
            c->SetRowOperator(row, box->currentText());
    });
    connect(w.Value, &QLineEdit::textChanged, this, [this, c, row](const QString& text) {
        if (!FSyncing)
            c->SetRowValue(row, text);
    });
    connect(w.Clear, &QToolButton::clicked, this, [this, c, row, i] {
        c->ClearRow(row);
        syncPanel(i);
    });
    p->Rows << w;
    placeRow(p, row);
    w.Host->show();
}

void TConditionsView::placeRow(TPanel* p, int row)
{
    const int h = std::max(TConditions::RowHeight, fontMetrics().height() + 6);
    // Example with a 21-pixel row: row 0 sits at 30, row 1 at 30 + 26 = 56.
    p->Rows[row].Host->move(0, kFoldedHeight + row * (h + TConditions::RowGap));
}

void TConditionsView::setPanelHeight(int i)
{
    TPanel* p = panel(i);
    const int h = std::max(TConditions::RowHeight, fontMetrics().height() + 6);
    const int rows = int(p->Rows.size());
    // Example with two rows of 21 pixels: 30 + 2 * 26 + 5 = 87. A panel without rows is 30 whether
    // folded or not.
    const int unfolded = rows == 0 ? kFoldedHeight : kFoldedHeight + rows * (h + TConditions::RowGap) + kPanelBorder;
    p->Frame->setFixedHeight(p->Folded ? kFoldedHeight : unfolded);
    p->Fold->setText(p->Folded ? QStringLiteral("＋") : QStringLiteral("－"));
}

void TConditionsView::syncPanel(int i)
{
    TPanel* p = panel(i);
    TCondition* c = FModel->Item(i);
    if (!p || !c)
        return;
    // The previous flag is restored rather than cleared, so a sync inside another sync keeps the
    // outer one guarded.
    const bool wasSyncing = FSyncing;
    FSyncing = true;
    p->Frame->setVisible(c->Visible());
    p->Logic->setVisible(c->HasLogic());
    showChoice(p->Logic, ConditionLists::Captions(ConditionLists::Logic()), c->Logic());
    p->Except->setChecked(c->Except());
    // The table choice shows the caption at the condition's table index; an index past the list
    // shows nothing chosen.
    showChoice(p->Table, FModel->TableCaptions(), FModel->TableCaptions().value(c->TableIndex()));
    p->Table->setEnabled(c->TableEnabled());
    showChoice(p->Range, ConditionLists::Captions(ConditionLists::Range()), c->Range());
    p->Range->setEnabled(c->RangeEnabled());
    showChoice(p->Aggregate, c->AggregateFieldCaptions(), c->AggregateField());
    p->Aggregate->setVisible(c->AggregateVisible());
    showChoice(p->Comparator, ConditionLists::Captions(ConditionLists::Comparators()), c->Comparator());
    p->Comparator->setVisible(c->ComparatorVisible());
    showText(p->CompareValue, c->CompareValue());
    p->CompareValue->setVisible(c->ComparatorVisible());

    // Surplus row widgets are deleted from the end, and missing ones are created, until their
    // count equals the model's rows.
    while (p->Rows.size() > c->RowCount())
        delete p->Rows.takeLast().Host;
    // addRowWidgets runs while FSyncing is set; its connections only react to later user changes.
    while (p->Rows.size() < c->RowCount())
        addRowWidgets(i);
    for (int r = 0; r < c->RowCount(); ++r) {
        const TConditionSubControls& row = c->Row(r);
        TRowWidgets& w = p->Rows[r];
        w.Logic->setVisible(row.HasLogic);
        showChoice(w.Logic, ConditionLists::Captions(ConditionLists::Logic()), row.Logic);
        w.Negate->setChecked(row.Negate);
        showChoice(w.Field, c->FieldCaptions(), row.FieldCaption);
        showChoice(w.Operator, row.Operators, row.Operator);
        showText(w.Value, row.Value);
    }
    // The height is set last because it depends on the row count just reached.
    setPanelHeight(i);
    FSyncing = wasSyncing;
}

void TConditionsView::Sync()
{
    // Conditions added to the model since the last sync get their panels first.
    ensurePanels();
    for (int i = 0; i < FPanels.size(); ++i)
        syncPanel(i);
    const bool compare = FModel->CompareHeaderVisible();
    // Labels from index 8 on head the comparator and compare value columns.
    for (int c = 8; c < FHeaderLabels.size(); ++c)
        FHeaderLabels[c]->setVisible(compare);
}

void TConditionsView::FocusProblem(const TConditionProblem& problem)
{
    const int i = problem.Condition;
    QWidget* target = nullptr;
    switch (problem.Control) {
    case TConditionControl::Comparator: target = ComparatorChoice(i); break;
    case TConditionControl::CompareValue: target = CompareValueBox(i); break;
    case TConditionControl::AggregateField: target = AggregateChoice(i); break;
    case TConditionControl::RowOperator: target = RowOperator(i, problem.Row); break;
    case TConditionControl::RowValue: target = RowValue(i, problem.Row); break;
    case TConditionControl::Range: target = RangeChoice(i); break;
    case TConditionControl::None: break;
    }
    if (!target)
        return;
    // Only row problems unfold the panel; the condition's own controls are on its top line and
    // stay visible when folded.
    if (TPanel* p = panel(i); p && p->Folded && problem.Row >= 0) {
        p->Folded = false;
        setPanelHeight(i);
    }
    // Scrolls the panel into view before focusing, since the target may lie outside the visible
    // area.
    ensureWidgetVisible(target);
    target->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// control access

QWidget* TConditionsView::ConditionPanel(int i) const { return panel(i) ? panel(i)->Frame : nullptr; }
// Each accessor gives nullptr for a condition index that has no panel.
QComboBox* TConditionsView::TableChoice(int i) const { return panel(i) ? panel(i)->Table : nullptr; }
QComboBox* TConditionsView::RangeChoice(int i) const { return panel(i) ? panel(i)->Range : nullptr; }
QComboBox* TConditionsView::LogicChoice(int i) const { return panel(i) ? panel(i)->Logic : nullptr; }
QCheckBox* TConditionsView::ExceptBox(int i) const { return panel(i) ? panel(i)->Except : nullptr; }
QComboBox* TConditionsView::AggregateChoice(int i) const { return panel(i) ? panel(i)->Aggregate : nullptr; }
QComboBox* TConditionsView::ComparatorChoice(int i) const { return panel(i) ? panel(i)->Comparator : nullptr; }
QLineEdit* TConditionsView::CompareValueBox(int i) const { return panel(i) ? panel(i)->CompareValue : nullptr; }
QToolButton* TConditionsView::FoldButton(int i) const { return panel(i) ? panel(i)->Fold : nullptr; }
QToolButton* TConditionsView::AddRowButton(int i) const { return panel(i) ? panel(i)->AddRow : nullptr; }
QToolButton* TConditionsView::ClearRowsButton(int i) const { return panel(i) ? panel(i)->ClearRows : nullptr; }
int TConditionsView::RowWidgetCount(int i) const { return panel(i) ? int(panel(i)->Rows.size()) : 0; }
bool TConditionsView::Folded(int i) const { return panel(i) && panel(i)->Folded; }

const TConditionsView::TRowWidgets* TConditionsView::rowWidgets(int i, int row) const
{
    // Out-of-range rows, including the -1 of a condition-level problem, give nullptr, so the row
    // accessors below give nullptr too.
    return row >= 0 && row < RowWidgetCount(i) ? &panel(i)->Rows[row] : nullptr;
}

QComboBox* TConditionsView::RowLogic(int i, int row) const { return rowWidgets(i, row) ? rowWidgets(i, row)->Logic : nullptr; }
QCheckBox* TConditionsView::RowNegate(int i, int row) const { return rowWidgets(i, row) ? rowWidgets(i, row)->Negate : nullptr; }
QComboBox* TConditionsView::RowField(int i, int row) const { return rowWidgets(i, row) ? rowWidgets(i, row)->Field : nullptr; }
QComboBox* TConditionsView::RowOperator(int i, int row) const
{
    return rowWidgets(i, row) ? rowWidgets(i, row)->Operator : nullptr;
}
QLineEdit* TConditionsView::RowValue(int i, int row) const { return rowWidgets(i, row) ? rowWidgets(i, row)->Value : nullptr; }
QToolButton* TConditionsView::RowClear(int i, int row) const { return rowWidgets(i, row) ? rowWidgets(i, row)->Clear : nullptr; }
