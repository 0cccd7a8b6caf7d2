/*
 * Builds three wizard pages as plain widgets: a file page with a name box and an open button, a
 * settings page that turns its controls into engine settings and summary data, and a summary page
 * with read-only text and a progress bar. The file page opens its dialog through the replaceable
 * OnChooseFile function. The settings page takes staff entries, duplicate-check captions and mode
 * texts from TImportSetup, and keeps FDedup in the order of TImportSetup::DedupFields() so that
 * Settings() can map checked boxes back to field names. Its region tree is loaded only when a
 * connection is given, and signals fill the seller, follower and purchase place from the staff and
 * region choices.
 */
#include "ImportDataPages.h"

#include "controls/ADODBTreeView.h"
#include "controls/FileDialogs.h"
#include "core/Messages.h"
#include "core/QData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------
// file

TImportFilePage::TImportFilePage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet_File"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("请指定要导入的文件（Excel、OpenDocument 表格或逗号分割文本文件），"
                                           "读取第一个工作表，第一行是列名。\n"
                                           "不指定文件时，可以在下一步的表格中直接录入数据。"),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("文件："), this));
    FFileName = new QLineEdit(this);
    FFileName->setObjectName(QStringLiteral("Edit_FileName"));
    row->addWidget(FFileName, 1);
    auto* open = new QPushButton(QStringLiteral("打开"), this);
    open->setObjectName(QStringLiteral("Button_Open"));
    row->addWidget(open);
    layout->addLayout(row);
    layout->addStretch(1);
    // The default chooser is set in the constructor, so a caller can replace OnChooseFile
    // afterwards.
    OnChooseFile = [](QWidget* parent, const QString& filter) {
        return FileDialogs::GetOpenFileName(parent, QStringLiteral("打开"), QString(), filter);
    };
    connect(open, &QPushButton::clicked, this, [this] {
        // An empty result, as on cancel, leaves the current name unchanged.
        const QString name = OnChooseFile ? OnChooseFile(this, FileFilter()) : QString();
        if (!name.isEmpty())
            FFileName->setText(name);
    });
}

QString TImportFilePage::FileName() const
{
    // The text is trimmed, so a name made only of spaces counts as no file.
    return FFileName->text().trimmed();
}

void TImportFilePage::SetFileName(const QString& name)
{
    FFileName->setText(name);
}

QString TImportFilePage::FileFilter()
{
    // Entries are separated by ";;", as Qt file dialogs expect.
    return QStringLiteral("Excel2000/97文件(*.xls);;Excel2007文件(*.xlsx);;OpenDocument表格文件(*.ods);;"
                          "逗号分割文本文件(*.csv);;所有文件(*.*)");
}

// ---------------------------------------------------------------------------
// settings

TImportSettingsPage::TImportSettingsPage(TQData* data, QWidget* parent)
    : QWidget(parent)
    , FData(data)
{
    setObjectName(QStringLiteral("TabSheet_Settings"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    layout->addLayout(left, 3);

    auto* staffRow = new QHBoxLayout;
    staffRow->addWidget(new QLabel(QStringLiteral("专员号"), this));
    FStaff = new QComboBox(this);
    FStaff->setObjectName(QStringLiteral("ComboBox_Staff"));
    // Each entry is "number-name"; without a connection the list is empty and the seller and
    // follower start blank.
    FStaff->addItems(TImportSetup::StaffEntries(data));
    staffRow->addWidget(FStaff, 1);
    left->addLayout(staffRow);

    auto* dedupBox = new QGroupBox(QStringLiteral("查重字段"), this);
    auto* dedupLayout = new QHBoxLayout(dedupBox);
    const QStringList fields = TImportSetup::DedupFields();
    const QStringList captions = TImportSetup::DedupCaptions(data);
    // DedupCaptions is built from DedupFields, so captions[i] always belongs to fields[i].
    for (int i = 0; i < fields.size(); ++i) {
        auto* box = new QCheckBox(captions[i], dedupBox);
        box->setObjectName(QStringLiteral("CheckBox_Dedup_") + fields[i]);
        // Only the name and telephone boxes start checked.
        box->setChecked(TImportSetup::DefaultDedupFields().contains(fields[i]));
        dedupLayout->addWidget(box);
        FDedup << box;
    }
    left->addWidget(dedupBox);

    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(QStringLiteral("重复记录"), this));
    FMode = new QComboBox(this);
    FMode->setObjectName(QStringLiteral("ComboBox_Mode"));
    FMode->addItems(TImportSetup::ModeCaptions());
    modeRow->addWidget(FMode, 1);
    left->addLayout(modeRow);
    FModeHint = new QLabel(this);
    FModeHint->setObjectName(QStringLiteral("Label_ModeHint"));
    FModeHint->setWordWrap(true);
    left->addWidget(FModeHint);
    // The combo index is used directly as the engine mode, here and in Settings(), so the caption
    // order has to match the engine's mode values.
    connect(FMode, &QComboBox::currentIndexChanged, this, [this](int mode) { FModeHint->setText(TImportSetup::ModeHint(mode)); });
    FMode->setCurrentIndex(TImportEngine::ModeAppend);
    // currentIndexChanged fires only when the index actually changes, so the hint is set by hand
    // in case ModeAppend is already the current index.
    FModeHint->setText(TImportSetup::ModeHint(TImportEngine::ModeAppend));

    auto* defaults = new QGroupBox(QStringLiteral("缺省值设置："), this);
    auto* form = new QFormLayout(defaults);
    // Both helpers make editors owned by the defaults group box and give them object names; the
    // date editors start at today's date.
    const auto edit = [defaults](const char* name, const QString& text = QString()) {
        auto* e = new QLineEdit(text, defaults);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    const auto date = [defaults](const char* name) {
        auto* d = new QDateEdit(QDate::currentDate(), defaults);
        d->setObjectName(QLatin1String(name));
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        return d;
    };
    form->addRow(QStringLiteral("营业员"), FSeller = edit("Edit_Seller"));
    form->addRow(QStringLiteral("购买日期"), FBuyDate = date("DateEdit_BuyDate"));
    form->addRow(QStringLiteral("购买地点"), FBuyPlace = edit("Edit_BuyPlace"));
    form->addRow(QStringLiteral("购买产品"), FProduct = edit("Edit_Product", QStringLiteral("产品")));
    form->addRow(QStringLiteral("跟踪日期"), FFollowDate = date("DateEdit_FollowDate"));
    form->addRow(QStringLiteral("跟踪人"), FFollower = edit("Edit_Follower"));
    left->addWidget(defaults);

    auto* startRow = new QHBoxLayout;
    startRow->addWidget(new QLabel(QStringLiteral("从第"), this));
    FStartRow = new QSpinBox(this);
    FStartRow->setObjectName(QStringLiteral("SpinEdit_StartRow"));
    // Grid row 1 is the header row, so data starts at row 2 at the earliest; RowsToRemove turns
    // this value into model row startRow - 1.
    FStartRow->setRange(2, 10);
    FStartRow->setValue(2);
    startRow->addWidget(FStartRow);
    startRow->addWidget(new QLabel(QStringLiteral("条数据开始导入"), this));
    startRow->addStretch(1);
    left->addLayout(startRow);

    FKeepCodes = new QCheckBox(QStringLiteral("保留原来的用户编号"), this);
    FKeepCodes->setObjectName(QStringLiteral("CheckBox_KeepCode"));
    FDeleteImported = new QCheckBox(QStringLiteral("删除导入成功的数据"), this);
    FDeleteImported->setObjectName(QStringLiteral("CheckBox_DeleteImported"));
    // Imported rows are deleted from the grid by default; duplicate rows are kept unless their box
    // is checked.
    FDeleteImported->setChecked(true);
    FDeleteDuplicates = new QCheckBox(QStringLiteral("删除重复记录的数据"), this);
    FDeleteDuplicates->setObjectName(QStringLiteral("CheckBox_DeleteRepeat"));
    for (QCheckBox* box : {FKeepCodes, FDeleteImported, FDeleteDuplicates})
        left->addWidget(box);
    left->addStretch(1);

    auto* regionBox = new QGroupBox(QStringLiteral("导入地区"), this);
    auto* regionLayout = new QVBoxLayout(regionBox);
    FTree = new TADODBTreeView(regionBox);
    FTree->setObjectName(QStringLiteral("TreeView_Region"));
    FTree->setHeaderHidden(true);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    regionLayout->addWidget(FTree, 1);
    auto* addRegionButton = new QPushButton(QStringLiteral("增加地区"), regionBox);
    addRegionButton->setObjectName(QStringLiteral("Button_AddRegion"));
    // Adding regions needs a connection and either the region maintenance right or administrator
    // rights.
    addRegionButton->setEnabled(data && (data->HasOtherRight(TOtherRight::MaintainRegions)
                                   || data->HasOtherRight(TOtherRight::Administrator)));
    regionLayout->addWidget(addRegionButton);
    layout->addWidget(regionBox, 2);

    // Choosing a staff member fills the seller and the follower, choosing a region the place.
    connect(FStaff, &QComboBox::currentTextChanged, this, [this](const QString& entry) {
        FSeller->setText(TImportSetup::StaffName(entry));
        FFollower->setText(TImportSetup::StaffName(entry));
    });
    // The purchase place follows the caption of the region chosen in the tree.
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { FBuyPlace->setText(RegionCaption()); });
    connect(addRegionButton, &QPushButton::clicked, this, [this] { addRegion(); });
    // The staff items were added before the connect above, so the first entry's name is filled in
    // by hand.
    FSeller->setText(TImportSetup::StaffName(FStaff->currentText()));
    FFollower->setText(FSeller->text());
    // Without data the tree stays empty, so the region code and caption are empty too.
    if (data) {
        FTree->SetConnection(data);
        FTree->SetTableName(QStringLiteral("dept_info"));
        FTree->SetIDField(QStringLiteral("dept_code"));
        FTree->SetParentField(QStringLiteral("dept_fatherid"));
        FTree->SetValueField(QStringLiteral("dept_name"));
        FTree->SetParentValue(data->UserRegion);
        FTree->SetActive(true);
        // Selecting the first top-level item also fires currentItemChanged, which fills the
        // purchase place.
        if (QTreeWidgetItem* first = FTree->topLevelItem(0)) {
            FTree->setCurrentItem(first);
            first->setExpanded(true);
        }
    }
}

void TImportSettingsPage::addRegion()
{
    // The new region becomes a child of the current node, so one must be selected.
    if (!FTree->currentItem()) {
        Messages::ShowInfo(QStringLiteral("请首先选择一个节点。"));
        return;
    }
    const std::optional<QString> name = Messages::InputCombo(QStringLiteral("增加地区"), QStringLiteral("请输入地区名称："));
    // A cancelled dialog (no value) or a blank name adds nothing.
    if (!name || name->trimmed().isEmpty())
        return;
    // A warning is shown only when adding fails and the tree reports an error text; a failure
    // without text stays silent.
    if (!FTree->AddChildNamed(name->trimmed()) && !FTree->LastError().isEmpty())
        Messages::ShowWarning(FTree->LastError());
}

QString TImportSettingsPage::RegionCaption() const
{
    QTreeWidgetItem* node = FTree->currentItem();
    // The caption is the text of column 0; with no current node it is empty.
    return node ? node->text(0) : QString();
}

TImportEngine::TSettings TImportSettingsPage::Settings() const
{
    TImportEngine::TSettings s;
    s.Region = FTree->NodeCode();
    s.AreaText = RegionCaption();
    s.StaffEntry = FStaff->currentText();
    // The list is cleared so only the checked boxes count, whatever TSettings starts with.
    s.DedupFields.clear();
    const QStringList fields = TImportSetup::DedupFields();
    // FDedup was filled in DedupFields order, so box i stands for fields[i].
    for (int i = 0; i < FDedup.size(); ++i)
        if (FDedup[i]->isChecked())
            s.DedupFields << fields[i];
    s.Mode = FMode->currentIndex();
    s.StartRow = FStartRow->value();
    s.Seller = FSeller->text().trimmed();
    // Both dates are passed as the start of the chosen day.
    s.BuyDate = FBuyDate->date().startOfDay();
    s.BuyPlace = FBuyPlace->text().trimmed();
    s.Product = FProduct->text().trimmed();
    s.FollowDate = FFollowDate->date().startOfDay();
    s.Follower = FFollower->text().trimmed();
    return s;
}

TImportSetup::TSummary TImportSettingsPage::Summary(const QString& fileName) const
{
    TImportSetup::TSummary summary;
    summary.FileName = fileName;
    for (QCheckBox* box : FDedup)
        if (box->isChecked())
            summary.DedupCaptions << box->text();
    summary.Mode = FMode->currentIndex();
    // Checked options go into the summary under their checkbox captions.
    for (QCheckBox* box : {FKeepCodes, FDeleteImported, FDeleteDuplicates})
        if (box->isChecked())
            summary.Options << box->text();
    summary.StartRow = FStartRow->value();
    summary.RegionCaption = RegionCaption();
    summary.StaffEntry = FStaff->currentText();
    return summary;
}

bool TImportSettingsPage::DeleteImported() const
{
    return FDeleteImported->isChecked();
}

bool TImportSettingsPage::DeleteDuplicates() const
{
    return FDeleteDuplicates->isChecked();
}

int TImportSettingsPage::StartRow() const
{
    return FStartRow->value();
}

// ---------------------------------------------------------------------------
// summary

TImportSummaryPage::TImportSummaryPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet_Summary"));
    auto* layout = new QVBoxLayout(this);
    FSummary = new QPlainTextEdit(this);
    FSummary->setObjectName(QStringLiteral("Memo_Summary"));
    FSummary->setReadOnly(true);
    layout->addWidget(FSummary, 1);
    FProgressText = new QLabel(this);
    FProgressText->setObjectName(QStringLiteral("Label_Progress"));
    layout->addWidget(FProgressText);
    FProgress = new QProgressBar(this);
    FProgress->setObjectName(QStringLiteral("ProgressBar_Import"));
    FProgress->setVisible(false);
    layout->addWidget(FProgress);
}

void TImportSummaryPage::SetSummary(const QString& text)
{
    // Line breaks are normalised to "\n" because SummaryText joins its lines with "\r\n".
    FSummary->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QString TImportSummaryPage::SummaryText() const
{
    return FSummary->toPlainText();
}

void TImportSummaryPage::ShowProgress(int done, int total, const QString& text)
{
    FProgress->setVisible(true);
    // The maximum is at least 1, since a 0..0 range would turn the bar into a busy indicator; for
    // example total 0 gives range 0..1.
    FProgress->setRange(0, qMax(1, total));
    FProgress->setValue(done);
    FProgressText->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QString TImportSummaryPage::ProgressText() const
{
    return FProgressText->text();
}
