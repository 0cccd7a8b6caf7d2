/*
 * Builds the "批量更新" window and turns its controls into a TBatchUpdateRequest. The constructor asks
 * TRecordOperations::BatchChoices for the fields and rights, and enables each option button by
 * MayDelete or MayModify. It then checks the first enabled option. optionChanged and
 * replaceModeChanged keep the content controls in step with that option. Request copies the
 * caller's request and overwrites the members the user chose. Execute runs it through
 * TRecordOperationsPresenter, keeps the outcome for Result, and closes with accept only when the
 * update ran.
 */
#include "BatchUpdateDialog.h"
#include "mainwindow/RecordOperationsPresenter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TBatchUpdateDialog::TBatchUpdateDialog(TRecordOperations* operations, const TBatchUpdateRequest& request,
                                       QWidget* parent)
    : QDialog(parent)
    , FOperations(operations)
    , FRequest(request)
{
    setWindowTitle(QStringLiteral("批量更新"));
    setObjectName(QStringLiteral("TBatchUpdateDialog"));
    auto* layout = new QVBoxLayout(this);

    // field and range
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("字段名称："), this), 0, 0);
    FField = new QComboBox(this);
    FField->setObjectName(QStringLiteral("ComboBox_Field"));
    FField->setMinimumWidth(200);
    // Without an operations object the choices are default-constructed, so no field is offered.
    const TBatchChoices choices =
        FOperations ? FOperations->BatchChoices(request.Table, request.List) : TBatchChoices();
    for (const auto& f : choices.Fields)
        FField->addItem(f.first, f.second);
    // No field is preselected, so Request gives an empty Field until the user picks one.
    FField->setCurrentIndex(-1);
    top->addWidget(FField, 0, 1, 1, 2);
    top->addWidget(new QLabel(QStringLiteral("处理范围："), this), 1, 0);
    FSelected = new QRadioButton(QStringLiteral("选中的记录"), this);
    FSelected->setObjectName(QStringLiteral("Radio_Selected"));
    FShown = new QRadioButton(QStringLiteral("显示的记录"), this);
    FShown->setObjectName(QStringLiteral("Radio_Shown"));
    FSelected->setChecked(true);
    auto* range = new QButtonGroup(this);
    range->addButton(FSelected);
    range->addButton(FShown);
    top->addWidget(FSelected, 1, 1);
    top->addWidget(FShown, 1, 2);
    top->setColumnStretch(2, 1);
    layout->addLayout(top);

    // options
    auto* optionBox = new QGroupBox(QStringLiteral("选项"), this);
    optionBox->setObjectName(QStringLiteral("GroupBox_Option"));
    auto* optionLayout = new QHBoxLayout(optionBox);
    auto* optionGroup = new QButtonGroup(this);
    const QStringList captions{QStringLiteral("删除记录"), QStringLiteral("设置内容"), QStringLiteral("替换内容"),
                               QStringLiteral("增加前缀"), QStringLiteral("增加后缀")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QRadioButton(captions[i], optionBox);
        // Buttons are named by index: Radio_Option0 is "删除记录" and Radio_Option4 is "增加后缀".
        b->setObjectName(QStringLiteral("Radio_Option%1").arg(i));
        // Index 0, deletion, follows MayDelete; the four changing options follow MayModify.
        b->setEnabled(i == 0 ? choices.MayDelete : choices.MayModify);
        // The button id, the list index and the TBatchOption value are the same number, which
        // Option and OptionButton rely on.
        optionGroup->addButton(b, i);
        optionLayout->addWidget(b);
        FOptions << b;
        // Only the button turning on reacts, so one switch of option gives one update instead of
        // two.
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                optionChanged();
        });
    }
    layout->addWidget(optionBox);

    // content
    FContent = new QGroupBox(QStringLiteral("内容"), this);
    FContent->setObjectName(QStringLiteral("GroupBox_Content"));
    auto* content = new QGridLayout(FContent);
    FWhole = new QRadioButton(QStringLiteral("完全替换"), FContent);
    FWhole->setObjectName(QStringLiteral("Radio_Whole"));
    FPart = new QRadioButton(QStringLiteral("部分替换"), FContent);
    FPart->setObjectName(QStringLiteral("Radio_Part"));
    auto* mode = new QButtonGroup(this);
    mode->addButton(FWhole);
    mode->addButton(FPart);
    FWhole->setChecked(true);
    content->addWidget(FWhole, 0, 0);
    content->addWidget(FPart, 0, 1);
    FOldLabel = new QLabel(QStringLiteral("原内容"), FContent);
    FOldText = new QLineEdit(FContent);
    FOldText->setObjectName(QStringLiteral("Edit_Old"));
    FNewLabel = new QLabel(QStringLiteral("替换为"), FContent);
    FNewText = new QLineEdit(FContent);
    FNewText->setObjectName(QStringLiteral("Edit_New"));
    content->addWidget(FOldLabel, 1, 0);
    content->addWidget(FOldText, 1, 1, 1, 2);
    content->addWidget(FNewLabel, 2, 0);
    content->addWidget(FNewText, 2, 1, 1, 2);
    FCaseSensitive = new QCheckBox(QStringLiteral("区分大小写"), FContent);
    FCaseSensitive->setObjectName(QStringLiteral("CheckBox_Case"));
    content->addWidget(FCaseSensitive, 3, 1);
    content->setColumnStretch(2, 1);
    // FWhole and FPart are exclusive, so any change between them toggles FPart and reaches this
    // slot.
    connect(FPart, &QRadioButton::toggled, this, &TBatchUpdateDialog::replaceModeChanged);
    layout->addWidget(FContent);

    // buttons
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FExecute = new QPushButton(QStringLiteral("执行(&E)"), this);
    FExecute->setObjectName(QStringLiteral("Button_Execute"));
    auto* close = new QPushButton(QStringLiteral("退出(&C)"), this);
    close->setObjectName(QStringLiteral("Button_Close"));
    buttons->addWidget(FExecute);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(FExecute, &QPushButton::clicked, this, &TBatchUpdateDialog::Execute);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // the first option the user may use
    const TBatchOption first = choices.FirstEnabled();
    // When no option is enabled nothing is checked, Option gives None and the content box stays
    // disabled.
    if (first != TBatchOption::None)
        FOptions[int(first)]->setChecked(true);
    // This call covers the case where nothing was checked above; otherwise it repeats what the
    // toggled signal already did.
    optionChanged();
}

TBatchOption TBatchUpdateDialog::Option() const
{
    for (int i = 0; i < FOptions.size(); ++i)
        if (FOptions[i]->isChecked() && FOptions[i]->isEnabled())
            return TBatchOption(i);
    return TBatchOption::None;
}

QRadioButton* TBatchUpdateDialog::OptionButton(TBatchOption option) const
{
    // QList::value gives nullptr for an index outside the list.
    return option == TBatchOption::None ? nullptr : FOptions.value(int(option));
}

void TBatchUpdateDialog::optionChanged()
{
    const TBatchOption option = Option();
    // "删除记录" needs no text, so choosing it disables the whole content box, as does having no
    // option.
    FContent->setEnabled(option != TBatchOption::DeleteRecords && option != TBatchOption::None);
    const bool replace = option == TBatchOption::ReplaceContent;
    // Only "替换内容" can replace a part; the others set, or add to, the whole value.
    FWhole->setEnabled(replace);
    FPart->setEnabled(replace);
    // Entering "替换内容" starts in part mode, and leaving it returns to whole. Request therefore
    // reports WholeReplace true for every other option.
    if (replace)
        FPart->setChecked(true);
    else
        FWhole->setChecked(true);
    // The new-text label names what the text becomes: "前缀" for add-prefix, "后缀" for add-suffix,
    // otherwise "替换为".
    FNewLabel->setText(option == TBatchOption::AddPrefix   ? QStringLiteral("前缀")
                       : option == TBatchOption::AddSuffix ? QStringLiteral("后缀")
                                                           : QStringLiteral("替换为"));
    replaceModeChanged();
}

void TBatchUpdateDialog::replaceModeChanged()
{
    // The option is tested as well as FPart, so the old text and case box are usable only for a
    // partial replace.
    const bool part = FPart->isChecked() && Option() == TBatchOption::ReplaceContent;
    FOldLabel->setEnabled(part);
    FOldText->setEnabled(part);
    FCaseSensitive->setEnabled(part);
}

TBatchUpdateRequest TBatchUpdateDialog::Request() const
{
    TBatchUpdateRequest r = FRequest;
    // Item data holds the field name; with no selection the field is empty.
    r.Field = FField->currentIndex() < 0 ? QString() : FField->currentData().toString();
    r.Option = Option();
    r.WholeReplace = FWhole->isChecked();
    r.OldText = FOldText->text();
    r.NewText = FNewText->text();
    r.CaseSensitive = FCaseSensitive->isChecked();
    // False means the shown rows ("显示的记录").
    r.SelectedRange = FSelected->isChecked();
    return r;
}

void TBatchUpdateDialog::Execute()
{
    if (!FOperations)
        return;
    // The presenter is a temporary over the same operations object. FResult stays readable through
    // Result even when the window remains open.
    FResult = TRecordOperationsPresenter(*FOperations).BatchUpdate(Request());
    // If the update did not run, the window stays open so the user can change the choices.
    if (FResult.Ran)
        accept();
}
