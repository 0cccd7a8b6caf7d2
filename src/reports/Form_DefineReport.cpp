/*
 * Builds the report designer: a tool bar of named actions above a fixed-width column of band
 * panels in a scroll area, where items (a field box label and a caption label, both children of a
 * band) are added, dragged, edited through TForm_DefineReportField and hidden. FItems keeps
 * creation order and never shrinks on delete; deleted entries stay flagged and hidden until
 * clearItems() destroys every label on new or load. Positions live only in the label widgets, so
 * Item() and Template() read them back for saving and previewing. askSave() runs before new, open,
 * an open-menu load, close and reject, so unsaved work is offered for saving first.
 */
#include "Form_DefineReport.h"

#include "core/Messages.h"
#include "core/QData.h"
#include "reports/Form_DefineReportField.h"
#include "reports/ReportBandPanel.h"
#include "reports/ReportPrinter.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Width of the band column; the column is fixed to it, so wider content is reached through the
// scroll area.
constexpr int kBandWidth = 820;
constexpr int kBandHeight = 40;
// Width given to items added with AddItem; createItem falls back to 120 only for items whose
// stored width is not positive.
constexpr int kNewBoxWidth = 240;

// The caption every item added on a band starts with, before it is edited in the field dialog.
QString newCaption()
{
    return QStringLiteral("标题");
}

}  // namespace

TForm_DefineReport::TForm_DefineReport(TQData* data, const QString& customerId, const QString& region,
                                       const QString& reportFile, QWidget* parent)
    : QDialog(parent)
    , FData(data)
    , FCustomerId(customerId)
    , FRegion(region)
    , FFile(std::make_unique<TReportFile>(reportFile))
    , FDictionary(std::make_unique<TReportDictionary>(data))
{
    setObjectName(QStringLiteral("Form_DefineReport"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildToolBar(layout);

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("Panel_Bands"));
    column->setFixedWidth(kBandWidth);
    auto* bands = new QVBoxLayout(column);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(2);
    // One panel per band number from Title to Spare, appended in order; Band(n) reads FBands at n
    // - 1, so it relies on this order starting at number 1.
    for (int n = ReportBands::Title; n <= ReportBands::Spare; ++n) {
        auto* band = new TReportBandPanel(n, ReportBands::Caption(n), column);
        // The Spare band is taller and alone gets stretch factor 1, so it takes the column's
        // leftover height; the others start at kBandHeight.
        band->setMinimumHeight(n == ReportBands::Spare ? 200 : kBandHeight);
        bands->addWidget(band, n == ReportBands::Spare ? 1 : 0);
        connect(band, &TReportBandPanel::Clicked, this, &TForm_DefineReport::bandClicked);
        FBands << band;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("Scroll_Bands"));
    scroll->setWidget(column);
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Dark);
    layout->addWidget(scroll, 1);
    resize(1000, 700);
    // FName is still empty here, so the title shows only its prefix.
    updateTitle();
}

TForm_DefineReport::~TForm_DefineReport() = default;

// Uses the default report file; exec() blocks until the dialog closes, and the form on the stack
// is destroyed with all its widgets on return.
void TForm_DefineReport::Execute(TQData* data, const QString& customerId, const QString& region, QWidget* parent)
{
    TForm_DefineReport form(data, customerId, region, TReportFile::DefaultFileName(), parent);
    form.setWindowState(Qt::WindowMaximized);
    form.exec();
}

// The form is never shown; if the name is not in the file, LoadTemplate warns and no preview
// follows.
void TForm_DefineReport::PreviewTemplate(TQData* data, const QString& name, const QString& customerId,
                                         const QString& region, QWidget* parent)
{
    TForm_DefineReport form(data, customerId, region, TReportFile::DefaultFileName(), parent);
    if (form.LoadTemplate(name))
        form.PreviewReport();
}

void TForm_DefineReport::buildToolBar(QVBoxLayout* layout)
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar_Report"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Registers each action in FActions under its object name, which Action() and the handlers
    // look up; a null handler leaves the action unconnected, as for the two checkable toggles
    // whose state is read later (Button_Add in bandClicked, Button_Lock in eventFilter).
    const auto add = [&](const char* name, const QString& caption, const std::function<void()>& handler,
                         bool checkable = false) {
        QAction* a = bar->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(checkable);
        if (handler)
            connect(a, &QAction::triggered, this, handler);
        FActions.insert(QLatin1String(name), a);
        return a;
    };
    add("Button_New", QStringLiteral("新建&N"), [this] { NewTemplate(); });
    QAction* open = add("Button_Open", QStringLiteral("打开&O"), [this] { OpenTemplate(); });
    add("Button_Save", QStringLiteral("保存&S"), [this] { SaveTemplate(); });
    add("Button_Add", QStringLiteral("增加&A"), nullptr, true);
    add("Button_Setup", QStringLiteral("设置&E"), [this] { SetupItem(); });
    add("Button_Delete", QStringLiteral("删除&D"), [this] { DeleteItem(); });
    add("Button_Lock", QStringLiteral("锁定&L"), nullptr, true);
    add("Button_Preview", QStringLiteral("预览&P"), [this] { PreviewReport(); });
    add("Button_Exit", QStringLiteral("退出&C"), [this] { close(); });
    FOpenMenu = new QMenu(this);
    FOpenMenu->setObjectName(QStringLiteral("Menu_Open"));
    // With MenuButtonPopup the arrow shows the template names while a click on the button itself
    // still runs OpenTemplate.
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(open))) {
        button->setMenu(FOpenMenu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    fillOpenMenu();
    layout->addWidget(bar);
}

// Rebuilt from the file's names at construction and after each successful save, so a newly saved
// name appears; each entry asks to save before loading, and the name is captured by value per
// entry.
void TForm_DefineReport::fillOpenMenu()
{
    FOpenMenu->clear();
    for (const QString& name : FFile->Names())
        FOpenMenu->addAction(name, this, [this, name] {
            if (askSave())
                LoadTemplate(name);
        });
}

QAction* TForm_DefineReport::Action(const QString& name) const
{
    return FActions.value(name);
}

void TForm_DefineReport::updateTitle()
{
    setWindowTitle(QStringLiteral("报表定义 - ") + FName);
}

// Band numbers are 1-based; a number outside 1..FBands.size() gives null.
TReportBandPanel* TForm_DefineReport::Band(int number) const
{
    return number >= 1 && number <= FBands.size() ? FBands.at(number - 1) : nullptr;
}

QLabel* TForm_DefineReport::FieldBox(int index) const
{
    return index >= 0 && index < FItems.size() ? FItems.at(index).Box : nullptr;
}

QLabel* TForm_DefineReport::CaptionLabel(int index) const
{
    return index >= 0 && index < FItems.size() ? FItems.at(index).Caption : nullptr;
}

int TForm_DefineReport::VisibleCount() const
{
    int n = 0;
    for (const TDesignItem& item : FItems)
        n += item.Deleted ? 0 : 1;
    return n;
}

QString TForm_DefineReport::ShownField(int index) const
{
    return FieldBox(index) ? FieldBox(index)->text() : QString();
}

// Starts from the stored Data (fonts, band) and overlays what the widgets show, so a drag appears
// here without Data changing. Number is the index in FItems, which counts deleted items, and the
// box text is turned back into a stored field name through the dictionary.
TReportItem TForm_DefineReport::Item(int index) const
{
    const TDesignItem& d = FItems.at(index);
    TReportItem item = d.Data;
    item.Number = index;
    item.Caption = d.Caption->text();
    item.Field = FDictionary->StoredField(d.Box->text());
    item.FieldLeft = d.Box->x();
    item.FieldTop = d.Box->y();
    item.FieldWidth = d.Box->width();
    item.CaptionLeft = d.Caption->x();
    item.CaptionTop = d.Caption->y();
    return item;
}

// Deleted items are skipped: with items 0, 1, 2 and item 1 deleted, the template holds items
// numbered 0 and 2.
TReportTemplate TForm_DefineReport::Template() const
{
    TReportTemplate report;
    report.Name = FName;
    for (int i = 0; i < FItems.size(); ++i)
        if (!FItems.at(i).Deleted)
            report.Items << Item(i);
    return report;
}

// ---------------------------------------------------------------------------
// items

int TForm_DefineReport::createItem(const TReportItem& item, const QString& shownField)
{
    // Object names use the index the item is about to get (FItems.size() before appending), e.g.
    // FieldBox_3 for the fourth item.
    TReportBandPanel* band = Band(item.Band);
    TDesignItem d;
    d.Data = item;
    d.Box = new QLabel(shownField, band);
    d.Box->setObjectName(QStringLiteral("FieldBox_%1").arg(FItems.size()));
    d.Box->setFocusPolicy(Qt::ClickFocus);
    d.Box->setAutoFillBackground(true);
    d.Caption = new QLabel(item.Caption, band);
    d.Caption->setObjectName(QStringLiteral("Caption_%1").arg(FItems.size()));
    d.Caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    d.Box->installEventFilter(this);
    d.Caption->installEventFilter(this);
    // Appended before applyLook, which reads the item from FItems by index and fixes the box
    // height from its font; the setGeometry below reuses that height.
    FItems << d;
    const int index = FItems.size() - 1;
    applyLook(index);
    // Stored positions are used as they are, with no snapping; only a width of zero or less falls
    // back to 120.
    d.Box->setGeometry(item.FieldLeft, item.FieldTop, item.FieldWidth > 0 ? item.FieldWidth : 120, d.Box->height());
    d.Caption->move(item.CaptionLeft, item.CaptionTop);
    d.Box->show();
    d.Caption->show();
    growBand(index);
    return index;
}

// Rebuilds fonts and style sheets from Data; the item at FCurrent gets the blue border and every
// other the grey one, which is why SetCurrentItem repaints both the old and the new item.
void TForm_DefineReport::applyLook(int index)
{
    const TDesignItem& d = FItems.at(index);
    d.Box->setFont(ReportPrinter::Font(d.Data.FieldFont));
    d.Caption->setFont(ReportPrinter::Font(d.Data.CaptionFont));
    const QString colour = ReportPrinter::Color(d.Data.FieldFont.Color).name();
    const QString border = index == FCurrent ? QStringLiteral("#1e64c8") : QStringLiteral("#808080");
    d.Box->setStyleSheet(QStringLiteral("QLabel { background: #fffff0; border: 1px solid %1; color: %2; }")
                             .arg(border, colour));
    d.Caption->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(ReportPrinter::Color(d.Data.CaptionFont.Color).name()));
    d.Box->setToolTip(d.Box->text());
    d.Caption->adjustSize();
    d.Box->setFixedHeight(QFontMetrics(d.Box->font()).height() + 6);  // the text and the border
}

// On a list band the caption sits above the box with a 2 px gap, elsewhere to its left with a 4 px
// gap and vertically centred; both clamp at 0. Example: box at (100, 50) 20 high and caption 60×14
// on a non-list band gives caption (36, 53).
void TForm_DefineReport::placeCaption(int index)
{
    const TDesignItem& d = FItems.at(index);
    d.Caption->adjustSize();
    const QRect box = d.Box->geometry();
    if (ReportBands::IsListBand(d.Data.Band))
        d.Caption->move(box.left(), qMax(0, box.top() - d.Caption->height() - 2));
    else
        d.Caption->move(qMax(0, box.left() - d.Caption->width() - 4),
                        box.top() + (box.height() - d.Caption->height()) / 2);
}

// QRect::bottom() is one less than top + height, hence the + 1, plus 8 px of margin: a box at top
// 50 and 20 high has bottom 69, so the band is asked to grow to 78 unless the caption reaches
// lower.
void TForm_DefineReport::growBand(int index)
{
    const TDesignItem& d = FItems.at(index);
    Band(d.Data.Band)->GrowTo(qMax(d.Box->geometry().bottom(), d.Caption->geometry().bottom()) + 1 + 8);
}

void TForm_DefineReport::SetCurrentItem(int index)
{
    const int old = FCurrent;
    // An out-of-range or deleted index clears the selection to -1.
    FCurrent = index >= 0 && index < FItems.size() && !FItems.at(index).Deleted ? index : -1;
    if (old >= 0 && old < FItems.size())
        applyLook(old);
    if (FCurrent >= 0) {
        applyLook(FCurrent);
        FItems.at(FCurrent).Box->setFocus();
    }
}

// Only bands Title to LastList accept items; any other number returns -1 and adds nothing. The
// click position is snapped and clamped at 0 before the box is created.
int TForm_DefineReport::AddItem(int band, const QPoint& pos)
{
    if (band < ReportBands::Title || band > ReportBands::LastList)
        return -1;
    TReportItem item;
    item.Band = band;
    item.Caption = newCaption();
    item.FieldLeft = qMax(0, ReportBands::Snap(pos.x()));
    item.FieldTop = qMax(0, ReportBands::Snap(pos.y()));
    item.FieldWidth = kNewBoxWidth;
    const int index = createItem(item, ReportBands::NewFieldText(band));
    // The caption is placed after createItem because its size is known only once applyLook has set
    // its font and adjusted it.
    placeCaption(index);
    // Runs again because placing the caption moved it after createItem's growBand.
    growBand(index);
    SetCurrentItem(index);
    FModified = true;
    return index;
}

// Only the field box is moved; placeCaption then sets the caption beside it, and growBand runs
// before and after so the band covers both labels. Indexes out of range are ignored.
void TForm_DefineReport::MoveItem(int index, const QPoint& pos)
{
    if (index < 0 || index >= FItems.size())
        return;
    QLabel* box = FItems.at(index).Box;
    box->move(qMax(0, ReportBands::Snap(pos.x())), qMax(0, ReportBands::Snap(pos.y())));
    growBand(index);
    placeCaption(index);
    growBand(index);
    FModified = true;
}

// Acts only while Button_Add is checked: a right click leaves adding mode, a left click adds an
// item at the click and leaves the mode on for further items.
void TForm_DefineReport::bandClicked(TReportBandPanel* band, const QPoint& pos, Qt::MouseButton button)
{
    QAction* adding = Action(QStringLiteral("Button_Add"));
    if (!adding->isChecked())
        return;
    if (button == Qt::RightButton)
        adding->setChecked(false);
    else if (button == Qt::LeftButton)
        AddItem(band->Number(), pos);
}

// Linear search over both labels of every item, deleted ones included; -1 for any other widget.
int TForm_DefineReport::indexOfWidget(const QObject* widget) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems.at(i).Box == widget || FItems.at(i).Caption == widget)
            return i;
    return -1;
}

// Installed on every item label. A press selects the item and, unless Button_Lock is checked,
// starts a drag that remembers the press point inside the widget; moves drag that widget freely,
// and the release snaps the result through MoveItem.
bool TForm_DefineReport::eventFilter(QObject* watched, QEvent* event)
{
    const int index = indexOfWidget(watched);
    if (index < 0)
        return QDialog::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        SetCurrentItem(index);
        if (e->button() == Qt::LeftButton && !Action(QStringLiteral("Button_Lock"))->isChecked()) {
            FDragged = widget;
            FDragOffset = e->position().toPoint();
        }
        return true;
    }
    case QEvent::MouseMove:
        if (FDragged == widget) {
            auto* e = static_cast<QMouseEvent*>(event);
            // mapToParent gives the cursor in band coordinates, and subtracting the press offset
            // keeps the grabbed point under it: pressed at (10, 5) in the widget with the cursor
            // now at (200, 80) in the band, the widget moves to (190, 75).
            widget->move(widget->mapToParent(e->position().toPoint()) - FDragOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (FDragged == widget) {
            FDragged = nullptr;
            const TDesignItem& d = FItems.at(index);
            QPoint boxPos = d.Box->pos();
            if (widget == d.Caption) {
                // the field box follows its caption: below it on a list band, right of it otherwise
                const QRect c = d.Caption->geometry();
                // The target lies one past the caption's bottom or right edge plus the gap
                // placeCaption uses; MoveItem then snaps the box and re-places the caption beside
                // it, so the caption can shift a little from where it was dropped.
                boxPos = ReportBands::IsListBand(d.Data.Band) ? QPoint(c.left(), c.bottom() + 1 + 2)
                                                              : QPoint(c.right() + 1 + 4, c.top());
                d.Box->setFocus();
            }
            MoveItem(index, boxPos);
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        SetCurrentItem(index);
        // A double click selects the item first, since SetupItem works on FCurrent.
        SetupItem();
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// Needs a current item. OnFieldDialog, when set, replaces the modal exec. The chosen Field is not
// kept in Data; the box text is set to the dialog's shown field, and Item() derives the stored
// name from it.
bool TForm_DefineReport::SetupItem()
{
    if (FCurrent < 0)
        return false;
    const int index = FCurrent;
    TForm_DefineReportField dialog(FDictionary.get(), Item(index), ShownField(index), this);
    const bool accepted = OnFieldDialog ? OnFieldDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted)
        return false;
    const TReportItem chosen = dialog.Item();
    TDesignItem& d = FItems[index];
    d.Data.CaptionFont = chosen.CaptionFont;
    d.Data.FieldFont = chosen.FieldFont;
    d.Caption->setText(chosen.Caption);
    d.Box->setText(dialog.ShownField());
    // applyLook runs before setGeometry so the box height follows the new font.
    applyLook(index);
    d.Box->setGeometry(chosen.FieldLeft, chosen.FieldTop, chosen.FieldWidth, d.Box->height());
    placeCaption(index);
    growBand(index);
    FModified = true;
    return true;
}

// Hides instead of destroying, so the indexes of later items stay valid; Template() and
// VisibleCount() skip the item, and SetCurrentItem refuses it.
void TForm_DefineReport::DeleteItem()
{
    if (FCurrent < 0)
        return;
    TDesignItem& d = FItems[FCurrent];
    d.Deleted = true;
    d.Box->hide();
    d.Caption->hide();
    FCurrent = -1;
    FModified = true;
}

// Destroys every label and resets each band's minimum height to its starting value, undoing
// growBand; FDragged is cleared since it may point at a deleted label.
void TForm_DefineReport::clearItems()
{
    for (TDesignItem& d : FItems) {
        delete d.Box;
        delete d.Caption;
    }
    FItems.clear();
    FCurrent = -1;
    FDragged = nullptr;
    for (TReportBandPanel* band : FBands)
        band->setMinimumHeight(band->Number() == ReportBands::Spare ? 200 : kBandHeight);
}

// ---------------------------------------------------------------------------
// templates

bool TForm_DefineReport::askSave()
{
    // Nothing is asked when unmodified or when every item is deleted. Yes returns SaveTemplate's
    // result, so a cancelled or failed save also stops the caller; Cancel or closing the question
    // returns false.
    if (!FModified || VisibleCount() == 0)
        return true;
    switch (Messages::Ask(QStringLiteral("当前报表没有保存。要保存吗？"), QStringLiteral("警告"),
                          Messages::TButtons::YesNoCancel, Messages::TAnswer::Yes)) {
    case Messages::TAnswer::Yes:
        return SaveTemplate();
    case Messages::TAnswer::No:
        return true;
    default:
        return false;
    }
}

void TForm_DefineReport::NewTemplate()
{
    if (!askSave())
        return;
    clearItems();
    FName.clear();
    FModified = false;
    updateTitle();
}

// Reloads the file so the combo lists current names; cancelled or blank input returns false and
// changes nothing.
bool TForm_DefineReport::OpenTemplate()
{
    if (!askSave())
        return false;
    FFile->Reload();
    const std::optional<QString> name =
        Messages::InputCombo(QStringLiteral("打开报表"), QStringLiteral("请输入要打开的报表模板名称"), QString(),
                             FFile->Names());
    if (!name || name->trimmed().isEmpty())
        return false;
    return LoadTemplate(name->trimmed());
}

// A name missing from the file leaves the current items untouched. Otherwise items are rebuilt
// with positions from the file and box text from the dictionary, and no item is current
// afterwards. It asks nothing before replacing the items.
bool TForm_DefineReport::LoadTemplate(const QString& name)
{
    FFile->Reload();
    TReportTemplate report;
    if (!FFile->Load(name, &report)) {
        Messages::ShowWarning(QStringLiteral("报表模板不存在"));
        return false;
    }
    clearItems();
    for (const TReportItem& item : report.Items)
        createItem(item, FDictionary->ShownField(item.Field));
    FName = report.Name;
    FModified = false;
    updateTitle();
    return true;
}

// The name box is prefilled with FName, so a different name writes a separate template; a failed
// save keeps FModified set.
bool TForm_DefineReport::SaveTemplate()
{
    FFile->Reload();
    const std::optional<QString> answer = Messages::InputCombo(
        QStringLiteral("报表保存"), QStringLiteral("请输入要保存的报表模板名称"), FName, FFile->Names());
    const QString name = answer ? answer->trimmed() : QString();
    if (name.isEmpty())
        return false;
    TReportTemplate report = Template();
    report.Name = name;
    if (!FFile->Save(report)) {
        Messages::ShowWarning(QStringLiteral("报表模板无法保存：") + FFile->Error());
        return false;
    }
    FName = name;
    FModified = false;
    updateTitle();
    fillOpenMenu();
    Messages::ShowInfo(QStringLiteral("报表模板保存成功"));
    return true;
}

// Previews the template as it stands, saved or not, for the customer and region given at
// construction; an empty FName gives a generic window title.
bool TForm_DefineReport::PreviewReport()
{
    QList<TReportPage> pages;
    QString error;
    if (!ReportPrinter::BuildPages(FData, Template(), FCustomerId, FRegion, &pages, &error)) {
        Messages::ShowWarning(QStringLiteral("报表数据无法读取：") + error);
        return false;
    }
    ReportPrinter::Preview(FName.isEmpty() ? QStringLiteral("报表预览") : FName, pages, this);
    return true;
}

// ---------------------------------------------------------------------------
// window

void TForm_DefineReport::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter move focus instead of reaching QDialog, which would press the default
    // button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog's close handling calls reject(); clearing FModified before it keeps reject() from asking
// a second time.
void TForm_DefineReport::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open when the user cancels the question.
    if (!askSave()) {
        event->ignore();
        return;
    }
    FModified = false;  // asked once
    QDialog::closeEvent(event);
}

// Escape reaches here as well; when the user cancels the question the dialog stays open.
void TForm_DefineReport::reject()
{
    if (askSave()) {
        FModified = false;  // asked once
        QDialog::reject();
    }
}
