/*
 * Shows the reminder tool window and its settings dialog. InitButton reads the stored settings and
 * the user's schemes and makes one button for each scheme that has a setting. It hands each
 * button's count query to a TReminderCounter, whose countReady signal later fills in the number.
 * The settings dialog is built once and gains a row for each scheme it lacks; its widgets are
 * found again by object names built from the scheme ID. SettingsOk writes the rows back and
 * rebuilds the buttons.
 */
#include "Form_AutoPrompt.h"

#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "query/ReminderCounter.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const int kButtonPitch = 32;   // a reminder button's row
const int kSettingPitch = 24;  // a check box's row
const QString kCounting = QStringLiteral("…");

}  // namespace

TAutoPromptSettings::TAutoPromptSettings(QWidget* parent)
    : QDialog(parent)
{
}

// Esc or the title bar runs SettingsOk instead of rejecting; SettingsOk accepts only on success,
// so a warning keeps the dialog open.
void TAutoPromptSettings::reject()
{
    if (OnOk)
        OnOk();
    else
        QDialog::reject();
}

TForm_AutoPrompt::TForm_AutoPrompt(TQData* data, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::WindowStaysOnTopHint)
    , FData(data)
    , FMainWindow(mainWindow)
{
    setObjectName(QStringLiteral("Form_AutoPrompt"));
    setWindowTitle(QStringLiteral("自动提醒"));
    // Closing only hides the window, so the object and its counter stay alive to be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FPromptPanel = new QWidget(this);
    FPromptPanel->setObjectName(QStringLiteral("Panel_Prompt"));
    FLabelInfo = new QLabel(FPromptPanel);
    FLabelInfo->setObjectName(QStringLiteral("Label_Info"));
    FLabelInfo->setGeometry(20, 8, 220, 20);
    layout->addWidget(FPromptPanel, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel_Bottom"));
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(8, 6, 8, 8);
    buttons->addStretch();
    FButtonSetup = new QPushButton(QStringLiteral("设置(&S)"), bottom);
    FButtonSetup->setObjectName(QStringLiteral("Button_Setup"));
    FButtonClose = new QPushButton(QStringLiteral("关闭(&C)"), bottom);
    FButtonClose->setObjectName(QStringLiteral("Button_Close"));
    buttons->addWidget(FButtonSetup);
    buttons->addWidget(FButtonClose);
    layout->addWidget(bottom);
    connect(FButtonSetup, &QPushButton::clicked, this, [this] { ShowSettings(); });
    connect(FButtonClose, &QPushButton::clicked, this, &QWidget::close);

    FCounter = new TReminderCounter(this);
    connect(FCounter, &TReminderCounter::countReady, this, &TForm_AutoPrompt::countReady);
    setFixedWidth(260);
}

TForm_AutoPrompt::~TForm_AutoPrompt() = default;

QLineEdit* TForm_AutoPrompt::parameterBox(qint64 id) const
{
    // Lookup by object name returns null while the dialog does not exist, when the scheme has no
    // row, or, for a parameter box, when the scheme takes no parameter.
    return FSettings ? FSettings->findChild<QLineEdit*>(QStringLiteral("Edit_") + QString::number(id)) : nullptr;
}

QCheckBox* TForm_AutoPrompt::checkBox(qint64 id) const
{
    return FSettings ? FSettings->findChild<QCheckBox*>(QStringLiteral("Check_") + QString::number(id)) : nullptr;
}

void TForm_AutoPrompt::createSettingsWindow(int schemes)
{
    FSettings = new TAutoPromptSettings(this);
    FSettings->setObjectName(QStringLiteral("Form_AutoPromptSetup"));
    FSettings->setWindowTitle(QStringLiteral("自动提醒设置"));
    FSettings->setFont(QFont(QStringLiteral("宋体"), 9));
    // Height fits all rows up to 600: 10 schemes give 24·10 + 64 = 304, while 30 would give 784
    // and are capped, leaving the rest to the scroll area.
    FSettings->resize(360, qMin(kSettingPitch * schemes + 64, 600));
    auto* layout = new QVBoxLayout(FSettings);
    layout->setContentsMargins(0, 0, 0, 0);  // the scroll box fills the window
    FSettings->ScrollBox = new QScrollArea(FSettings);
    FSettings->ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    FSettings->Content = new QWidget;
    FSettings->Button_OK = new QPushButton(QStringLiteral("确定"), FSettings->Content);
    FSettings->Button_OK->setObjectName(QStringLiteral("Button_OK"));
    FSettings->Button_OK->setDefault(true);
    FSettings->Button_OK->setGeometry(120, kSettingPitch * schemes + 8, 75, 25);
    FSettings->Content->setMinimumSize(330, kSettingPitch * schemes + 40);
    FSettings->ScrollBox->setWidget(FSettings->Content);
    FSettings->ScrollBox->setWidgetResizable(true);
    layout->addWidget(FSettings->ScrollBox);
    FSettings->OnOk = [this] { SettingsOk(); };
    connect(FSettings->Button_OK, &QPushButton::clicked, this, [this] { SettingsOk(); });
}

void TForm_AutoPrompt::addSettingRow(const TQueryScheme& scheme, int position, const QHash<QString, QString>& settings)
{
    const QString id = QString::number(scheme.ID);
    const QString key = TQuickQuery::SettingKey(scheme.ID).toLower();
    // Rows are placed by the scheme's index in the full list, so position 3 sits at y = 80 whether
    // or not earlier schemes are ticked.
    const int top = kSettingPitch * position + 8;
    auto* check = new QCheckBox(TQuickQuery::ReminderCaption(scheme.Name, QString(), qint64(-1)), FSettings->Content);
    check->setObjectName(QStringLiteral("Check_") + id);
    check->setGeometry(8, top, 300, 25);
    check->setToolTip(scheme.Remark);
    check->setChecked(settings.contains(key));
    check->show();
    // Only schemes whose condition holds the first parameter marker get a parameter box.
    if (scheme.Condition.contains(TQuickQuery::Marker(1))) {
        auto* edit = new QLineEdit(FSettings->Content);
        edit->setObjectName(QStringLiteral("Edit_") + id);
        // Over the blanks that stand for "※※" in the caption, else at the right.
        const qsizetype mark = scheme.Name.indexOf(TQuickQuery::NameMark());
        if (mark < 0) {
            edit->setGeometry(212, top, 80, 25);
        } else {
            // Where the blanks are drawn in this font (the check box's mark comes first).
            const QFontMetrics metrics(check->font());
            const int textLeft = check->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check)
                + check->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, check);
            // Example: a 13-pixel indicator, 4 pixels of spacing and 60 pixels of name before the
            // mark put the box at 8 + 17 + 60 + 2 = 87.
            const int left = 8 + textLeft + metrics.horizontalAdvance(scheme.Name.left(mark));
            const int width = metrics.horizontalAdvance(QString(16, QLatin1Char(' ')));
            edit->setGeometry(left + 2, top, qMax(40, width - 4), 25);
        }
        if (settings.contains(key))
            edit->setText(settings.value(key));
        edit->show();
    }
    // The OK button stays below the last row.
    const int below = kSettingPitch * (position + 1) + 8;
    // Example: position 5 needs the button at y = 152 and content at least 184 high; the button
    // only ever moves down here.
    if (FSettings->Button_OK->y() < below) {
        FSettings->Button_OK->move(120, below);
        FSettings->Content->setMinimumHeight(below + 32);
    }
    // Schemes saved after the window was made make it taller, as far as its limit.
    const int wanted = qMin(kSettingPitch * (position + 1) + 64, 600);
    if (FSettings->height() < wanted)
        FSettings->resize(FSettings->width(), wanted);
}

void TForm_AutoPrompt::InitButton(bool first)
{
    // Declared outside the try so the log line carries the last count query built.
    QString sql;
    try {
        // Counting is cancelled before the buttons are deleted; countReady drops any result whose
        // ID has no button.
        FCounter->Cancel();
        qDeleteAll(FButtons);
        FButtons.clear();
        FButtonTexts.clear();
        const QHash<QString, QString> settings = TQuickQuery::ReadReminderSettings(FData);
        FSchemes = TQuickQuery::UserSchemes(FData);
        if (first && !FSettings)
            createSettingsWindow(int(FSchemes.size()));

        FCount = 0;
        // Height starts at 96 and grows by 32 per button: three active reminders give 96 + 3·32 =
        // 192.
        int height = 96;
        const TParameterMode mode = TQuickQuery::ModeOf(FData);
        QList<TReminderCounter::TJob> jobs;
        bool listShown = false;
        for (int l = 0; l < FSchemes.size(); ++l) {
            const TQueryScheme& scheme = FSchemes.at(l);
            const QString key = TQuickQuery::SettingKey(scheme.ID).toLower();
            if (settings.contains(key)) {
                ++FCount;
                height += kButtonPitch;
                const QString text = settings.value(key);
                auto* button = new QPushButton(FPromptPanel);
                button->setObjectName(QStringLiteral("Button_") + QString::number(scheme.ID));
                // Buttons are numbered from 1 among the active schemes, so the first sits at y =
                // 32, below the info label.
                button->setGeometry(20, kButtonPitch * FCount, 220, 25);
                button->show();
                FButtons.insert(scheme.ID, button);
                FButtonTexts.insert(scheme.ID, text);
                const qint64 id = scheme.ID;
                // A click uses the parameter box's current text when the dialog has one, and the
                // stored text otherwise.
                connect(button, &QPushButton::clicked, this, [this, id] {
                    const QLineEdit* box = parameterBox(id);
                    ExecuteDescription(id, box ? box->text() : FButtonTexts.value(id), false);
                });
                // At start the first reminder's customers fill the main list.
                const qint64 listed = first && !listShown ? ExecuteDescription(id, text, false) : -1;
                // A non-negative listing result becomes the caption; -1 (still counting) makes the
                // button fall back to a background count like the others.
                if (first && !listShown && listed >= 0) {
                    button->setText(TQuickQuery::ReminderCaption(scheme.Name, text, listed));
                } else {
                    sql = TQuickQuery::CountSql(FData, TQuickQuery::ApplyReminderParameters(scheme.Condition, text, mode));
                    jobs << TReminderCounter::TJob{id, sql};
                    button->setText(TQuickQuery::ReminderCaption(scheme.Name, text, kCounting));
                }
                // On a first build, only the first active scheme is listed; later builds never
                // list.
                listShown = listShown || first;
            }
            if (FSettings && !checkBox(scheme.ID))
                addSettingRow(scheme, l, settings);
        }
        resize(width(), height);
        FLabelInfo->setText(FCount > 0 ? QStringLiteral("请注意以下自动提醒信息") : QStringLiteral("没有设置自动提醒"));
        FCounter->Start(FData->adocMain(), jobs);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("InitButton:") + QString::fromUtf8(e.what()) + sql);
    }
}

void TForm_AutoPrompt::countReady(qint64 id, qint64 count)
{
    // Results for IDs without a current button are ignored, and negative counts are shown as 0.
    QPushButton* button = FButtons.value(id);
    if (!button)
        return;
    for (const TQueryScheme& scheme : std::as_const(FSchemes))
        if (scheme.ID == id)
            button->setText(TQuickQuery::ReminderCaption(scheme.Name, FButtonTexts.value(id), qMax<qint64>(0, count)));
}

qint64 TForm_AutoPrompt::ExecuteDescription(qint64 id, const QString& parameterText, bool countOnly)
{
    QString sql;
    try {
        TQueryScheme scheme;
        if (!TQuickQuery::FindScheme(FData, id, &scheme))
            return 0;
        const QString condition =
            TQuickQuery::ApplyReminderParameters(scheme.Condition, parameterText, TQuickQuery::ModeOf(FData));
        // An empty parameter shows as 0 in the caption only; the condition uses the text as given.
        const QString p = parameterText.isEmpty() ? QStringLiteral("0") : parameterText;
        const QString caption = TQuickQuery::ReminderCaption(scheme.Name, p, qint64(-1));
        if (countOnly) {
            sql = TQuickQuery::CountSql(FData, condition);
            return qMax<qint64>(0, TQuickQuery::Count(FData, sql));
        }
        sql = condition;
        // Without an OnShowList handler, nothing is listed and 0 is returned, as for an unknown
        // scheme or an error.
        return OnShowList ? OnShowList(condition, caption) : 0;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("ExecuteDescription: ") + QString::fromUtf8(e.what()) + QStringLiteral("\r\n") + sql);
    }
    return 0;
}

bool TForm_AutoPrompt::SettingsOk()
{
    if (!FSettings)
        return false;
    // The first warning stops the loop, so schemes before it are already written and those after
    // it are not.
    for (const TQueryScheme& scheme : std::as_const(FSchemes)) {
        QCheckBox* check = checkBox(scheme.ID);
        if (!check)
            continue;
        QLineEdit* box = parameterBox(scheme.ID);
        const QString text = box ? box->text() : QString();
        const QString warning = TQuickQuery::SettingCheckMessage(scheme, check->isChecked(), box != nullptr, text);
        if (!warning.isEmpty()) {
            Messages::ShowWarning(warning);
            box->setFocus();
            return false;
        }
        TQuickQuery::WriteReminderSetting(FData, scheme.ID, check->isChecked(), text);
    }
    InitButton(false);
    FSettings->accept();
    return true;
}

void TForm_AutoPrompt::ShowSettings()
{
    if (!FSettings)
        createSettingsWindow(int(FSchemes.size()));
    // Re-reads the schemes: a scheme saved since gets its row.
    const QHash<QString, QString> settings = TQuickQuery::ReadReminderSettings(FData);
    FSchemes = TQuickQuery::UserSchemes(FData);
    for (int l = 0; l < FSchemes.size(); ++l)
        if (!checkBox(FSchemes.at(l).ID))
            addSettingRow(FSchemes.at(l), l, settings);
    // The dialog is centred over the main window's frame only while that window exists; the
    // QPointer becomes null once it is destroyed.
    if (FMainWindow) {
        const QRect main = FMainWindow->frameGeometry();
        FSettings->move(main.center() - QPoint(FSettings->width() / 2, FSettings->height() / 2));
    }
    FSettings->exec();
}
