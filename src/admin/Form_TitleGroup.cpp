/*
 * Shows the permission groups of the database: the current group's rights as check boxes, placed
 * at the frame and box rectangles that TRightsGroups (FService) lays out, above a grid of the
 * groups. FService owns the groups dataset and does every save; this window only reads the boxes
 * (Ticked) and writes them (applyTicks). Each move, save, add, delete and close first ends the
 * typing in a grid cell and then hands the ticked codes to FService. When FService refuses, the
 * ticks read before the call are put back so the user's choices stay on screen. FService reports
 * each change of the current group through OnCurrentChanged, which redraws the boxes, the move
 * buttons and the grid row; FSyncing stops the grid's own row change from starting another move.
 */
#include "Form_TitleGroup.h"

#include "controls/ListGrid.h"
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "dictionary/FormBuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

TForm_TitleGroup::TForm_TitleGroup(TQData* data, QWidget* parent)
    : QDialog(parent)
    , FData(data)
    , FService(data)
{
    setObjectName(QStringLiteral("Form_TitleGroup"));
    // A failed Open still builds the whole window; only Execute looks at FOpened and leaves the
    // window unshown.
    FOpened = FService.Open();
    setWindowTitle(FService.WindowCaption());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter_Groups"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(buildBoxes());

    FModel = new TDataSetModel(FService.Groups(), this);
    FModel->SetEditable(FService.MayChange());
    FGrid = new TListGrid(this);
    FGrid->setObjectName(QStringLiteral("DBGrid_Groups"));
    FGrid->setModel(FModel);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->verticalHeader()->hide();
    if (!FService.MayChange())
        FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Typing into a cell edits the row; it is written with the boxes when saved.
    FGrid->CommitCell = [this](const QModelIndex& index, const QVariant& value) {
        TDataSet* groups = FService.Groups();
        // Only the dataset's current row takes a typed value; a cell on any other row is refused.
        // The value goes through the dataset, so it is posted with the boxes by the next save.
        if (index.row() != groups->RecNo())
            return false;
        // A browsing row is put into edit first; if Edit fails, the value is dropped.
        if (groups->State() == TDataSet::dsBrowse && !groups->Edit())
            return false;
        return groups->SetValue(FModel->ColumnField(index.column()), value);
    };
    splitter->addWidget(FGrid);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);
    layout->addWidget(buildButtons());

    // Without a titlegroup_info dictionary entry the grid keeps the model's own columns.
    if (TTableInfos* infos = FData->TableInfos())
        if (TTableInfo* info = infos->GetTableInfo(QStringLiteral("titlegroup_info")))
            TFormBuilder(info, FData).SetupGridColumns(FGrid);
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { gridRowChanged(current.row()); });

    // The callback holds this; the destructor clears it before FService, a member, is destroyed.
    FService.OnCurrentChanged = [this] { showGroup(); };
    showGroup();
    // The window grows to hold the boxes and the grid, at most 600 pixels high; the
    // splitter gives the boxes what the grid leaves.
    const int area = std::max(FService.Layout().AreaHeight, 60);
    // Example: AreaHeight 500 gives min(700, 600) = 600 high, and the splitter gets min(500, 400)
    // = 400 for the boxes and 150 for the grid. AreaHeight 30 is raised to 60, so the window is
    // max(260, 300) = 300 high and the boxes get 60.
    const int windowHeight = std::max(std::min(area + 200, 600), 300);
    resize(std::max(FScroll->widget()->minimumWidth() + 40, 660), windowHeight);
    splitter->setSizes({std::min(area, windowHeight - 200), 150});
}

TForm_TitleGroup::~TForm_TitleGroup()
{
    FService.OnCurrentChanged = nullptr;
}

QWidget* TForm_TitleGroup::buildBoxes()
{
    // Frames and boxes sit at absolute rectangles, so the content's minimum size is the furthest
    // right and bottom edge plus 8; the scroll area scrolls when the window is smaller. Hidden
    // boxes don't widen it.
    FScroll = new QScrollArea(this);
    FScroll->setObjectName(QStringLiteral("ScrollBox_Rights"));
    auto* content = new QWidget;
    const TRightsLayout& layout = FService.Layout();
    int right = 0;
    int bottom = 0;
    for (const QRect& frame : layout.Frames) {
        auto* box = new QGroupBox(content);
        box->setGeometry(frame);
        right = std::max(right, frame.right());
        bottom = std::max(bottom, frame.bottom());
    }
    for (const TRightsBox& b : layout.Boxes) {
        auto* check = new QCheckBox(b.Name, content);
        check->setObjectName(b.BoxName);
        check->setGeometry(b.Geometry);
        check->setVisible(b.Visible);
        check->setEnabled(FService.MayChange());
        // Frames are made first; raising each box keeps it above any frame it overlaps, so it can
        // be clicked.
        check->raise();
        // Hidden boxes are kept in FBoxes too, so applyTicks sets them like the visible ones.
        FBoxes.insert(b.BoxCode, check);
        if (b.Visible) {
            right = std::max(right, b.Geometry.right());
            bottom = std::max(bottom, b.Geometry.bottom());
        }
    }
    content->setMinimumSize(right + 8, bottom + 8);
    FScroll->setWidget(content);
    FScroll->setMinimumHeight(60);
    return FScroll;
}

QWidget* TForm_TitleGroup::buildButtons()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    const auto button = [&](const QString& caption, const char* name, auto handler) {
        auto* b = new QPushButton(caption, bar);
        b->setObjectName(QLatin1String(name));
        // Without autoDefault, no button becomes the dialog's default when it gets the focus, so
        // Enter doesn't press it.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        row->addWidget(b);
        return b;
    };
    TDataSet* groups = FService.Groups();
    FFirst = button(QStringLiteral("|<"), "Button_First", [this] { move(0); });
    // The target row is worked out from RecNo at click time; showGroup disables "<" on the first
    // row, where it would give -1.
    FPrior = button(QStringLiteral("<"), "Button_Prior", [this, groups] { move(groups->RecNo() - 1); });
    FNext = button(QStringLiteral(">"), "Button_Next", [this, groups] { move(groups->RecNo() + 1); });
    FLast = button(QStringLiteral(">|"), "Button_Last", [this, groups] { move(groups->RecordCount() - 1); });
    row->addStretch(1);
    const bool mayChange = FService.MayChange();
    // Without the right to change, only the move buttons and "退出" are shown.
    button(QStringLiteral("新增(&A)"), "Button_Add", [this] { addClick(); })->setVisible(mayChange);
    button(QStringLiteral("保存(&S)"), "Button_Save", [this] { saveClick(); })->setVisible(mayChange);
    button(QStringLiteral("删除(&D)"), "Button_Delete", [this] { deleteClick(); })->setVisible(mayChange);
    button(QStringLiteral("退出(&C)"), "Button_Close", [this] { reject(); });
    return bar;
}

// Only visible, ticked boxes count, in the layout's order. For the administrator group the
// administration right is added even when its box is hidden or unticked, so a save can't remove
// it.
QStringList TForm_TitleGroup::Ticked() const
{
    QStringList codes;
    for (const TRightsBox& b : FService.Layout().Boxes)
        if (QCheckBox* check = FBoxes.value(b.BoxCode); check && b.Visible && check->isChecked())
            codes << b.BoxCode;
    if (FService.CurrentIsAdministrator() && !codes.contains(TRightsGroups::AdminRight))
        codes << TRightsGroups::AdminRight;
    return codes;
}

// Every box, hidden ones included, is ticked exactly when its code is in the list. For the
// administrator group the administration box is forced on and disabled.
void TForm_TitleGroup::applyTicks(const QStringList& codes)
{
    for (auto it = FBoxes.cbegin(); it != FBoxes.cend(); ++it)
        it.value()->setChecked(codes.contains(it.key()));
    const bool admin = FService.CurrentIsAdministrator();
    if (QCheckBox* adm = FBoxes.value(TRightsGroups::AdminRight)) {
        // The administrator group keeps its administration right.
        if (admin)
            adm->setChecked(true);
        adm->setEnabled(FService.MayChange() && !admin);
    }
}

void TForm_TitleGroup::showGroup()
{
    TDataSet* groups = FService.Groups();
    // A row being inserted starts with no box ticked instead of the rights of the row before it.
    applyTicks(groups->State() == TDataSet::dsInsert ? QStringList() : FService.CurrentRights());
    const int row = groups->RecNo();
    const int count = groups->RecordCount();
    FFirst->setEnabled(row > 0);
    FPrior->setEnabled(row > 0);
    // With no rows (RecNo -1, count 0) all four move buttons are disabled; on the last row ">" and
    // ">|" are.
    FNext->setEnabled(row >= 0 && row < count - 1);
    FLast->setEnabled(row >= 0 && row < count - 1);
    syncGridRow();
}

void TForm_TitleGroup::syncGridRow()
{
    const int row = FService.Groups()->RecNo();
    // Nothing happens when the grid already shows the dataset's row or there is no current row.
    if (!FGrid || row < 0 || FGrid->currentIndex().row() == row)
        return;
    // setCurrentIndex below emits currentRowChanged; FSyncing makes gridRowChanged ignore it, so
    // the grid following the dataset never starts a move.
    FSyncing = true;
    // The row is loaded in the model before an index on it is made; the current column is kept, or
    // the first column is taken.
    FModel->EnsureRowLoaded(row);
    const int column = std::max(0, FGrid->currentIndex().column());
    FGrid->setCurrentIndex(FModel->index(row, column));
    FSyncing = false;
}

void TForm_TitleGroup::gridRowChanged(int row)
{
    // Clicking the row that is already current, or a change made by syncGridRow, starts no move.
    if (FSyncing || row < 0 || row == FService.Groups()->RecNo())
        return;
    move(row);
}

void TForm_TitleGroup::commitTyping()
{
    // A cell editor writes its text when it loses the focus.
    QWidget* focus = QApplication::focusWidget();
    // Taking the focus from an open cell editor makes it commit through CommitCell, so the typed
    // text reaches the row before the ticks are read and the row is saved. The grid itself keeps
    // its focus.
    if (focus && focus != FGrid && FGrid->isAncestorOf(focus))
        focus->clearFocus();
}

void TForm_TitleGroup::move(int row)
{
    commitTyping();
    // The ticks are read before MoveTo, because MoveTo saves the current group with them before
    // leaving it.
    const QStringList ticked = Ticked();
    if (!FService.MoveTo(row, ticked))
        applyTicks(ticked);  // a refused or failed save keeps what the user ticked
    // Also puts the grid back on the dataset's row when the move was refused after the user
    // clicked another row.
    syncGridRow();
}

void TForm_TitleGroup::saveClick()
{
    commitTyping();
    const QStringList ticked = Ticked();
    // On failure FService keeps the row; the ticks are put back so nothing the user chose is lost.
    if (FService.SaveRights(ticked))
        Messages::ShowInfo(QStringLiteral("保存成功"));
    else
        applyTicks(ticked);
}

void TForm_TitleGroup::addClick()
{
    commitTyping();
    const QStringList ticked = Ticked();
    if (!FService.AddGroup(ticked))
        applyTicks(ticked);
    // After AddGroup the new row is in insert state, so showGroup clears every box unless the add
    // was refused.
    showGroup();
    FGrid->setFocus();
}

void TForm_TitleGroup::deleteClick()
{
    commitTyping();
    // The boxes and buttons are redrawn whatever DeleteGroup returned.
    FService.DeleteGroup();
    showGroup();
}

// Escape and "退出" both end here. ConfirmClose gets the ticks; when it returns false the window
// stays open with those ticks.
void TForm_TitleGroup::reject()
{
    commitTyping();
    const QStringList ticked = Ticked();
    if (!FService.ConfirmClose(ticked)) {
        applyTicks(ticked);
        return;
    }
    QDialog::reject();
}

void TForm_TitleGroup::Execute(TQData* data, QWidget* parent)
{
    // The window lives on the stack for the modal run only; it is not shown when Open failed.
    TForm_TitleGroup form(data, parent);
    if (form.Opened())
        form.exec();
}
