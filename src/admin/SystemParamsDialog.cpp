/*
 * Builds the system parameters dialog on top of TSystemParams. Everyone gets a display page for
 * the per-machine values. Users with system management or administrator rights also get an
 * advanced page and, depending on the installation's point scheme, a member point page;
 * administrators also get an installation options page. Widgets are filled from the data module's
 * settings when built. On OK, accept validates the scheme edits, gathers the machine and shared
 * values back from the widgets, saves them through TSystemParams and then writes the options. An
 * event filter on the scheme edits insists on positive integers whenever focus leaves them.
 */
#include "SystemParamsDialog.h"

#include "controls/BusyCursor.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "core/Paths.h"
#include "core/QData.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The caption line under the pages says whether the current page affects only this computer or
// every client; pageChanged switches between these texts.
const QString kMachineLine = QStringLiteral("以上参数设置仅对本台计算机有效。");
const QString kSharedLine = QStringLiteral("以上参数设置对所有客户机有效。");
const QString kPositive = QStringLiteral("必须填写大于0的整数。");

// The input method plugins Qt has installed.
QStringList installedInputContexts()
{
    // Only file names are returned; InputMethods derives the method names from them.
    const QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforminputcontexts"));
    return dir.entryList(QDir::Files);
}

QSpinBox* numberBox(const QString& name, int minimum, int maximum, int value, int step = 1)
{
    auto* box = new QSpinBox;
    box->setObjectName(name);
    // The range is set before the value so that a stored value outside it is clamped into the
    // range.
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}

// The object name of a scheme edit and its caption. The name, minus its "ed_" prefix and any
// trailing digit, is the key of the score parameter.
struct TSchemeEdit {
    const char* Name;
    const char* Caption;
};

}  // namespace

TForm_SystemParams::TForm_SystemParams(TQData* data, QWidget* parent)
    : QDialog(parent), FData(data), FParams(data)
{
    setObjectName(QStringLiteral("Form_SystemParams"));
    setWindowTitle(QStringLiteral("系统参数设置"));
    // Administrators hold every right, so they see the shared pages too.
    FShowOptions = FData->HasOtherRight(TOtherRight::Administrator);
    // System management alone shows the shared pages; the administrator right adds the options
    // page.
    FShowShared = FShowOptions || FData->HasOtherRight(TOtherRight::SystemManagement);
    // Settings are reloaded before ReadShared and before any page is built, so the widgets start
    // from the values stored now.
    FParams.Reload();
    FShared = FParams.ReadShared();

    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("PageControl"));
    FPages->addTab(buildDisplayPage(), QStringLiteral("显示设置"));
    if (FShowShared) {
        FPages->addTab(buildAdvancedPage(), QStringLiteral("高级设置"));
        // A "prize" or "network" scheme gets its own edit page. Any other value falls back to the
        // database's parameters, which get a page only when the database lists some. A read
        // failure is reported, and the dialog still opens without that page.
        const QString scheme = FData->Option(Options::PointScheme).toLower();
        if (scheme == QLatin1String("prize"))
            FPages->addTab(buildSchemePage(TPointScheme::Prize), QStringLiteral("会员积分"));
        else if (scheme == QLatin1String("network"))
            FPages->addTab(buildSchemePage(TPointScheme::Network), QStringLiteral("会员积分"));
        else if (!FParams.DatabaseParams(&FDbParams))
            Messages::ShowError(QStringLiteral("读取数据库积分参数失败。"), FParams.LastError());
        else if (!FDbParams.isEmpty())
            FPages->addTab(buildDatabaseParamsPage(), QStringLiteral("会员积分"));
    }
    if (FShowOptions)
        FPages->addTab(buildOptionsPage(), QStringLiteral("安装选项"));

    // The caption starts with the machine line because the first tab is the display page.
    FCaptionLine = new QLabel(kMachineLine, this);
    FCaptionLine->setObjectName(QStringLiteral("Label_Caption"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FPages, &QTabWidget::currentChanged, this, &TForm_SystemParams::pageChanged);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(FCaptionLine, 1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
}

bool TForm_SystemParams::Execute(TQData* data, QWidget* parent)
{
    TForm_SystemParams dialog(data, parent);
    return dialog.exec() == QDialog::Accepted;
}

QWidget* TForm_SystemParams::buildDisplayPage()
{
    const TParamsSet& s = FData->Settings;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Page_Display"));
    auto* layout = new QHBoxLayout(page);
    auto* boxes = new QVBoxLayout;
    const QList<std::tuple<QString, QString, bool>> flags{
        {QStringLiteral("DrawDataMultiLine"), QStringLiteral("分行显示"), s.DrawDataMultiLine},
        {QStringLiteral("ShowInfoDialog"), QStringLiteral("显示提示对话框"), s.ShowInfoDialog},
        {QStringLiteral("AutoPopup"), QStringLiteral("自动弹出下拉列表"), s.AutoPopup},
        {QStringLiteral("AutoRefresh"), QStringLiteral("自动刷新数据"), s.AutoRefresh},
        {QStringLiteral("DisplaySum"), QStringLiteral("显示小计"), s.DisplaySum},
        {QStringLiteral("XPStyle"), QStringLiteral("XP风格界面"), s.XPStyle},
        {QStringLiteral("DayHint"), QStringLiteral("显示每日提示"), s.DayHint},
        {QStringLiteral("DisplayNotNullField"), QStringLiteral("非空字段突出显示"), s.DisplayNotNullField},
        {QStringLiteral("DisplayNews"), QStringLiteral("显示星岚新闻"), s.DisplayNews},
        {QStringLiteral("DisplayParentName"), QStringLiteral("地区名称包含上级名称"), s.DisplayParentName},
        {QStringLiteral("MagCard"), QStringLiteral("启用刷卡"), s.MagCard},
    };
    for (const auto& [name, caption, value] : flags) {
        auto* box = new QCheckBox(caption);
        box->setObjectName(QStringLiteral("CheckBox_") + name);
        box->setChecked(value);
        // AutoRefresh gets a hidden box so its stored value is still carried back by
        // MachineValues.
        box->setVisible(name != QLatin1String("AutoRefresh"));
        FFlags.insert(name, box);
        boxes->addWidget(box);
    }
    boxes->addStretch();
    layout->addLayout(boxes);

    auto* form = new QFormLayout;
    FIme = new QComboBox;
    FIme->setObjectName(QStringLiteral("ComboBox_IME"));
    const QStringList methods =
        TSystemParams::InputMethods(installedInputContexts(), qEnvironmentVariable("QT_IM_MODULE"));
    // The empty first item stands for no input method. A stored name that is not offered makes
    // findText return -1, so qMax selects the empty item and saving clears the name.
    FIme->addItem(QString());
    FIme->addItems(methods);
    FIme->setCurrentIndex(qMax(0, FIme->findText(s.IMEName)));
    // With no methods found, the combo box is hidden and not added to the form; MachineValues
    // still reads its empty text.
    if (!methods.isEmpty())
        form->addRow(QStringLiteral("输入法"), FIme);
    else
        FIme->hide();
    const auto addNumber = [&](const QString& name, const QString& caption, int lo, int hi, int value, int step = 1) {
        FNumbers.insert(name, numberBox(QStringLiteral("SpinEdit_") + name, lo, hi, value, step));
        form->addRow(caption, FNumbers.value(name));
    };
    addNumber(QStringLiteral("FontSize"), QStringLiteral("字体大小"), 9, 16, s.FontSize);
    addNumber(QStringLiteral("EnvlopFontSize"), QStringLiteral("信封字体大小"), 9, 24, s.EnvlopFontSize);
    FCity = new QLineEdit(s.City);
    FCity->setObjectName(QStringLiteral("Edit_City"));
    form->addRow(QStringLiteral("所在城市"), FCity);
    FZone = new QLineEdit(s.Zone);
    FZone->setObjectName(QStringLiteral("Edit_Zone"));
    form->addRow(QStringLiteral("电话区号"), FZone);
    // The row count moves in steps of 100, and 0 is allowed.
    addNumber(QStringLiteral("RowCount"), QStringLiteral("显示行数"), 0, 30000, s.RowCount, 100);
    addNumber(QStringLiteral("FixCol"), QStringLiteral("固定列数"), 0, 10, s.FixCol);
    // The waiting time is kept but not offered.
    FNumbers.insert(QStringLiteral("ActiveTime"), numberBox(QStringLiteral("SpinEdit_ActiveTime"), 0, 600, s.ActiveTime));
    // The ActiveTime box is in no layout, so it is given the page as parent and is deleted with
    // it; MachineValues still reads its value.
    FNumbers.value(QStringLiteral("ActiveTime"))->setParent(page);
    FNumbers.value(QStringLiteral("ActiveTime"))->hide();
    layout->addLayout(form);
    return page;
}

QWidget* TForm_SystemParams::buildAdvancedPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Page_Advanced"));
    auto* layout = new QVBoxLayout(page);
    for (const QString& item : FShared.CheckRepeatedList) {
        // Items have the form "name=value". For example, " T_FamilyMember = 1" gives the name
        // "t_familymember" and a checked box. Items without a name get no box and are therefore
        // dropped when SharedValues rebuilds the list.
        const QString name = item.section(QLatin1Char('='), 0, 0).trimmed().toLower();
        if (name.isEmpty())
            continue;
        const QString caption = name == QLatin1String("t_familymember")
            ? QStringLiteral("保存时针对家庭成员查重（姓名、地址、电话）")
            : QStringLiteral("保存时针对") + FData->FieldDisplayName(QStringLiteral("cm"), name) + QStringLiteral("查重");
        auto* box = new QCheckBox(caption);
        box->setObjectName(name);
        box->setChecked(item.section(QLatin1Char('='), 1).trimmed() == QLatin1String("1"));
        FRepeatBoxes << qMakePair(name, box);
        layout->addWidget(box);
    }
    FHideGM = new QCheckBox(QStringLiteral("不显示购买记录"));
    FHideGM->setObjectName(QStringLiteral("CheckBox_HideGM"));
    // HideGM -1 (column missing) hides the box; SharedValues then leaves the value at -1.
    FHideGM->setChecked(FShared.HideGM == 1);
    FHideGM->setVisible(FShared.HideGM >= 0);
    layout->addWidget(FHideGM);
    auto* group = new QGroupBox;
    group->setObjectName(QStringLiteral("RadioGroup_CalcByScore"));
    auto* groupLayout = new QVBoxLayout(group);
    auto* byAmount = new QRadioButton(QStringLiteral("以金额控制显示颜色"));
    FByScore = new QRadioButton(QStringLiteral("以积分控制显示颜色"));
    FByScore->setObjectName(QStringLiteral("RadioButton_ByScore"));
    (FShared.CalcByScore ? FByScore : byAmount)->setChecked(true);
    groupLayout->addWidget(byAmount);
    groupLayout->addWidget(FByScore);
    // The group exists even when hidden, so SharedValues always takes CalcByScore from it;
    // WriteShared stores it only when LevelChoice is set.
    group->setVisible(FShared.LevelChoice);
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

QWidget* TForm_SystemParams::buildSchemePage(TPointScheme scheme)
{
    static const TSchemeEdit prize[] = {{"ed_MemMoneyOnce1", "会员资格（一次消费金额）"},
                                        {"ed_ExpdPerScore", "金额/分"},
                                        {"ed_MoneyPerScoreA", "金分分值"},
                                        {"ed_MoneyPerScoreB", "银分分值"},
                                        {"ed_MoneyPerScoreC", "铜分分值"}};
    static const TSchemeEdit network[] = {{"ed_MemMoneyOnce2", "会员资格（一次消费金额）"},
                                          {"ed_ExpdScoreRate", "消费积分比例/100"},
                                          {"ed_IntroScoreRate", "推荐积分比例/100"},
                                          {"ed_NetScoreRate", "网络积分比例/100"},
                                          {"ed_NetScoreCondition", "网络积分前提（当月消费不小于）"}};
    const TMemberScoreParams& p = FData->ScoreParams;
    const QHash<QString, int> values{
        {QStringLiteral("MemMoneyOnce"), p.MemMoneyOnce},     {QStringLiteral("ExpdPerScore"), p.ExpdPerScore},
        {QStringLiteral("MoneyPerScoreA"), p.MoneyPerScoreA}, {QStringLiteral("MoneyPerScoreB"), p.MoneyPerScoreB},
        {QStringLiteral("MoneyPerScoreC"), p.MoneyPerScoreC}, {QStringLiteral("ExpdScoreRate"), p.ExpdScoreRate},
        {QStringLiteral("IntroScoreRate"), p.IntroScoreRate}, {QStringLiteral("NetScoreRate"), p.NetScoreRate},
        {QStringLiteral("NetScoreCondition"), p.NetScoreCondition}};
    FSchemePage = new QWidget;
    FSchemePage->setObjectName(QStringLiteral("Page_MemberScore"));
    auto* form = new QFormLayout(FSchemePage);
    for (const TSchemeEdit& e : scheme == TPointScheme::Prize ? prize : network) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QLatin1String(e.Name));
        // "ed_MemMoneyOnce1" loses "ed_" and the trailing 1, giving the key "MemMoneyOnce", which
        // both schemes share. A key missing from the table shows -1.
        QString key = QString::fromLatin1(e.Name).mid(3);
        if (key.back().isDigit())
            key.chop(1);
        edit->setText(QString::number(values.value(key, -1)));
        // The filter checks the value whenever focus leaves the edit.
        edit->installEventFilter(this);
        FSchemeEdits << edit;
        // The starting texts are kept so schemeChanged can tell whether the user edited anything.
        FSchemeTexts << edit->text();
        form->addRow(QString::fromUtf8(e.Caption), edit);
    }
    return FSchemePage;
}

QWidget* TForm_SystemParams::buildDatabaseParamsPage()
{
    FSchemePage = new QWidget;
    FSchemePage->setObjectName(QStringLiteral("Page_DatabaseParams"));
    auto* grid = new QGridLayout(FSchemePage);
    // Controls are appended in the order of FDbParams, so databaseParamValues can pair them by
    // index.
    for (qsizetype n = 0; n < FDbParams.size(); ++n) {
        const TSystemParams::TDbParam& p = FDbParams[n];
        const QString type = p.Type.toLower();
        auto* label = new QLabel(p.Name);
        QWidget* control = nullptr;
        if (type == QLatin1String("bit")) {
            auto* box = new QCheckBox;
            // Both "1" and "-1" count as set.
            box->setChecked(p.Value == QLatin1String("1") || p.Value == QLatin1String("-1"));
            control = box;
        } else if (type == QLatin1String("date")) {
            auto* picker = new QDateEdit;
            picker->setCalendarPopup(true);
            picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            // Only the first ten characters are parsed, so a stored date with a time part still
            // reads. An unparsable value leaves the picker at its own default date.
            const QDate date = QDate::fromString(p.Value.left(10), Qt::ISODate);
            if (date.isValid())
                picker->setDate(date);
            control = picker;
        } else {
            auto* edit = new QLineEdit(p.Value);
            edit->setFixedWidth(100);
            // Types other than numeric and string get a hidden edit, and the label shows the type
            // instead of the name. The edit still carries the value back.
            if (type != QLatin1String("numeric") && type != QLatin1String("string")) {
                edit->setVisible(false);
                label->setText(p.Type);
            }
            control = edit;
        }
        control->setObjectName(QStringLiteral("CONTROL_MEMBERSCORE_") + QString::number(n));
        label->setBuddy(control);
        grid->addWidget(label, int(n), 0);
        grid->addWidget(control, int(n), 1);
        FDbControls << control;
    }
    // A stretch row after the last parameter keeps the rows packed at the top.
    grid->setRowStretch(int(FDbParams.size()), 1);
    return FSchemePage;
}

QList<TSystemParams::TDbParam> TForm_SystemParams::databaseParamValues() const
{
    QList<TSystemParams::TDbParam> values = FDbParams;
    for (qsizetype n = 0; n < values.size(); ++n) {
        // value(n) gives null when there is no control at that index; no cast then matches and the
        // stored value is kept.
        QWidget* control = FDbControls.value(n);
        if (auto* box = qobject_cast<QCheckBox*>(control))
            values[n].Value = box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        else if (auto* picker = qobject_cast<QDateEdit*>(control))
            values[n].Value = picker->date().toString(QStringLiteral("yyyy-MM-dd"));
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            values[n].Value = edit->text();
    }
    return values;
}

QWidget* TForm_SystemParams::buildOptionsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Page_Options"));
    auto* form = new QFormLayout(page);
    for (const TSystemParams::TOptionInfo& info : TSystemParams::OptionInfos()) {
        auto* box = new QComboBox;
        box->setObjectName(QStringLiteral("Option_") + info.Name);
        for (const QString& v : info.Values) {
            // Options with exactly two values show 是 for "1" and 否 for "0", and an empty value
            // shows as （无）. The raw value stays in the item data, which accept reads back.
            const QString shown = info.Values.size() == 2 && v == QLatin1String("1") ? QStringLiteral("是")
                : info.Values.size() == 2 && v == QLatin1String("0")                 ? QStringLiteral("否")
                : v.isEmpty()                                                          ? QStringLiteral("（无）")
                                                                                       : v;
            box->addItem(shown, v);
        }
        // A stored value not in the list gives -1 and falls back to the first item, the default.
        box->setCurrentIndex(qMax(0, box->findData(FParams.OptionValue(info.Name))));
        FOptions.insert(info.Name, box);
        form->addRow(info.Caption, box);
    }
    return page;
}

void TForm_SystemParams::pageChanged(int index)
{
    // Tab 0 is always the display page, and tab 1 the advanced page when shared pages are shown.
    // Tab 2 is the point page only when FSchemePage was built; otherwise it is the options page,
    // which leaves the caption as it was.
    if (index == 0)
        FCaptionLine->setText(kMachineLine);
    else if (FShowShared && (index == 1 || (index == 2 && FSchemePage)))
        FCaptionLine->setText(kSharedLine);
}

bool TForm_SystemParams::schemeChanged() const
{
    // Compares each edit against the text recorded for it when the page was built.
    for (qsizetype i = 0; i < FSchemeEdits.size(); ++i)
        if (FSchemeEdits[i]->text() != FSchemeTexts[i])
            return true;
    return false;
}

// Unchanged parameters are left as they are stored (also when some are still missing).
QLineEdit* TForm_SystemParams::badSchemeEdit() const
{
    // When nothing changed, the stored values stay, even -1 ones that would fail the check.
    if (!schemeChanged())
        return nullptr;
    for (QLineEdit* edit : FSchemeEdits) {
        bool ok = false;
        const int v = edit->text().trimmed().toInt(&ok);
        // Zero, negative and non-numeric texts (after trimming) are rejected. The first such edit
        // is returned so accept can focus it.
        if (!ok || v <= 0)
            return edit;
    }
    return nullptr;
}

// Leaving a scheme edit that does not hold a positive integer says so and returns there.
bool TForm_SystemParams::eventFilter(QObject* watched, QEvent* event)
{
    // FChecking blocks a second message while one is pending, such as one triggered by the focus
    // change the message box itself causes.
    if (event->type() == QEvent::FocusOut && !FChecking) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        bool ok = false;
        if (edit && FSchemeEdits.contains(edit) && (edit->text().trimmed().toInt(&ok) <= 0 || !ok)) {
            FChecking = true;
            Messages::ShowInfo(kPositive);
            // Refocusing is deferred to the event loop so it happens after the focus change in
            // progress. With edit as the context object, the call is dropped if the edit is
            // destroyed first.
            QTimer::singleShot(0, edit, [this, edit] {
                edit->setFocus();
                FChecking = false;
            });
        }
    }
    // The event is never swallowed: focus does leave the edit, and the deferred call then brings
    // it back.
    return QDialog::eventFilter(watched, event);
}

TParamsSet TForm_SystemParams::MachineValues() const
{
    // Starting from the current settings keeps any field the page does not edit.
    TParamsSet s = FData->Settings;
    // Every name looked up here must have been inserted by buildDisplayPage.
    const auto flag = [this](const char* name) { return FFlags.value(QLatin1String(name))->isChecked(); };
    const auto number = [this](const char* name) { return FNumbers.value(QLatin1String(name))->value(); };
    s.DrawDataMultiLine = flag("DrawDataMultiLine");
    s.ShowInfoDialog = flag("ShowInfoDialog");
    s.AutoPopup = flag("AutoPopup");
    s.AutoRefresh = flag("AutoRefresh");
    s.DisplaySum = flag("DisplaySum");
    s.XPStyle = flag("XPStyle");
    s.DayHint = flag("DayHint");
    s.DisplayNotNullField = flag("DisplayNotNullField");
    s.DisplayNews = flag("DisplayNews");
    s.DisplayParentName = flag("DisplayParentName");
    s.MagCard = flag("MagCard");
    s.IMEName = FIme->currentText();
    s.FontSize = number("FontSize");
    s.EnvlopFontSize = number("EnvlopFontSize");
    s.City = FCity->text();
    s.Zone = FZone->text();
    s.RowCount = number("RowCount");
    s.FixCol = number("FixCol");
    s.ActiveTime = number("ActiveTime");
    return s;
}

TSystemParams::TShared TForm_SystemParams::SharedValues() const
{
    // Starting from FShared keeps fields the pages do not edit, such as LevelChoice.
    TSystemParams::TShared s = FShared;
    s.CheckRepeatedList.clear();
    for (const auto& [name, box] : FRepeatBoxes)
        s.CheckRepeatedList << name + QLatin1Char('=') + (box->isChecked() ? QLatin1Char('1') : QLatin1Char('0'));
    // The check on FHideGM covers the case where the advanced page was not built.
    if (FHideGM && s.HideGM >= 0)
        s.HideGM = FHideGM->isChecked() ? 1 : 0;
    if (FByScore)
        s.CalcByScore = FByScore->isChecked();
    // The database parameter page always rewrites MemberScoreSet in name=type:value form, whether
    // or not anything changed.
    if (!FDbControls.isEmpty()) {
        s.WriteScoreSet = true;
        s.MemberScoreSet = TSystemParams::DatabaseParamsText(databaseParamValues());
        return s;
    }
    // The prize or network page writes MemberScoreSet only when an edit changed. The keys come
    // from the edits' object names, derived as in buildSchemePage, so "ed_MemMoneyOnce2" gives
    // "MemMoneyOnce".
    s.WriteScoreSet = FSchemePage != nullptr && schemeChanged();
    if (s.WriteScoreSet) {
        QList<QPair<QString, QString>> values;
        for (QLineEdit* edit : FSchemeEdits) {
            QString name = edit->objectName().mid(3);
            if (name.back().isDigit())
                name.chop(1);
            values << qMakePair(name, edit->text().trimmed());
        }
        s.MemberScoreSet = TSystemParams::MemberScoreText(values);
    }
    return s;
}

void TForm_SystemParams::accept()
{
    // A bad edit brings its page to the front and takes focus; the dialog stays open.
    if (QLineEdit* bad = badSchemeEdit()) {
        FPages->setCurrentWidget(FSchemePage);
        Messages::ShowInfo(kPositive);
        bad->setFocus();
        return;
    }
    {
        TBusyCursor busy;
        const TSystemParams::TShared shared = SharedValues();
        // Shared values are passed only when the shared pages exist. Gathering them otherwise
        // writes nothing.
        bool ok = FParams.Save(MachineValues(), FShowShared ? &shared : nullptr);
        // Options are written only after the settings were saved, in a transaction of their own,
        // so a failure here leaves the saved settings in place.
        if (ok && FShowOptions) {
            QList<QPair<QString, QString>> values;
            for (auto it = FOptions.cbegin(); it != FOptions.cend(); ++it)
                values << qMakePair(it.key(), it.value()->currentData().toString());
            ok = FParams.WriteOptions(values);
            // Reloads again so the settings are read after the options have been stored.
            if (ok)
                FParams.Reload();
        }
        // On any failure the error is shown and the dialog stays open for another try.
        if (!ok) {
            Messages::ShowError(QStringLiteral("保存系统参数失败。"), FParams.LastError());
            return;
        }
    }
    // The busy cursor's scope has ended before the dialog closes.
    QDialog::accept();
}
