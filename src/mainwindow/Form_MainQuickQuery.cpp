// The main window: quick-query buttons and the automatic reminders.
#include "Form_Main.h"

#include "controls/OutLookBar.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/QData.h"
#include "query/Form_AutoPrompt.h"
#include "query/QuickQuery.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalBlocker>

// A section whose content already holds more than one direct push button counts as built, so the
// scheme buttons are made once per start.
void TForm_Main::CreateQuickQueryButton()
{
    QWidget* content = FQuickQuerySection->Content();
    if (!content || content->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly).size() > 1)
        return;  // built once per start
    try {
        bool ok = false;
        const QList<TQueryScheme> schemes = TQuickQuery::AllSchemes(FData, &ok);
        // A failed read becomes an exception so it reaches the catch below, where it is only
        // logged and no buttons are made.
        if (!ok)
            throw std::runtime_error("无法读取查询方案");
        int bottom = 0;
        for (int p = 0; p < schemes.size(); ++p) {
            const TQueryScheme& scheme = schemes.at(p);
            const QString name = QStringLiteral("Button_") + QString::number(scheme.ID);
            // A button already named for this scheme ID is skipped, so a duplicate ID never gets a
            // second button.
            if (content->findChild<QPushButton*>(name))
                continue;
            auto* button = new QPushButton(TQuickQuery::ButtonCaption(scheme.Name), content);
            button->setObjectName(name);
            // Buttons stack 40 pixels apart from y = 40, each 30 high: the scheme at p = 2 sits at
            // y = 120. Since p counts skipped schemes too, a skipped one leaves an empty slot.
            button->setGeometry(8, 40 + 40 * p, 130, 30);
            if (scheme.IsPublic())
                button->setToolTip(scheme.Remark);
            // The ID is copied for the lambda because `scheme` refers into a list that is gone
            // once this method returns.
            const qint64 id = scheme.ID;
            connect(button, &QPushButton::clicked, this, [this, id] { safely("QuickQueryClick", [&] { RunQuickQuery(id); }); });
            button->show();
            // For three schemes the last one ends at 40 + 80 + 30 = 150, giving the content a
            // minimum height of 158; with no schemes it is 8.
            bottom = 40 + 40 * p + 30;
        }
        content->setMinimumHeight(bottom + 8);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TForm_Main.CreateQuickQueryButton: ") + QString::fromUtf8(e.what()));
    }
}

// The scheme is looked up again by ID at click time, so a scheme that can no longer be found makes
// the click do nothing.
void TForm_Main::RunQuickQuery(qint64 id)
{
    TQueryScheme scheme;
    if (!TQuickQuery::FindScheme(FData, id, &scheme))
        return;
    QString condition = scheme.Condition;
    QString caption = scheme.Name;
    // The number of parameter markers decides whether to ask: with none, the stored condition and
    // name go straight to the list.
    const int n = int(TQuickQuery::MarkersIn(condition).size());
    if (n > 0) {
        const std::optional<QString> answer =
            Messages::InputCombo(QStringLiteral("参数: ") + scheme.Name,
                                 QStringLiteral("请输入") + QString::number(n) + QStringLiteral("个参数；多个参数可用逗号分割："));
        if (!answer)
            return;
        QString error;
        // Parameters are applied to the stored scheme.Condition, and the result replaces both the
        // condition and the caption; on failure the error is shown and no list opens.
        if (!TQuickQuery::ApplyQuickParameters(scheme.Condition, *answer, TQuickQuery::ModeOf(FData), &condition,
                                               &caption, &error)) {
            Messages::ShowWarning(error);
            return;
        }
    }
    ShowCustomerList(condition, caption);
}

TForm_AutoPrompt* TForm_Main::AutoPrompt() const
{
    return FAutoPrompt.data();
}

void TForm_Main::ShowPrompt(bool atStart)
{
    try {
        // The reminder window is made on the first call only; later calls reuse it with its
        // callback and its place.
        if (!FAutoPrompt) {
            FAutoPrompt = new TForm_AutoPrompt(FData, this);
            // The callback returns -1 while the presenter is still counting, so the reminder
            // counts for itself; otherwise it returns the presenter's total.
            FAutoPrompt->OnShowList = [this](const QString& condition, const QString& caption) {
                // Sub-regions ticked (for a user who may see them), without a list of its own.
                if (FIncludeSub->isEnabled()) {
                    // The blocker keeps the checkbox from running its own toggle handler; the
                    // presenter is told directly instead.
                    const QSignalBlocker block(FIncludeSub);
                    FIncludeSub->setChecked(true);
                    FPresenter->SetIncludeSubRegions(true);
                }
                ShowCustomerList(condition, caption);
                // A long list is still being counted: the reminder counts for itself.
                return FPresenter->CountPending() ? -1 : FPresenter->TotalCount();
            };
            FAutoPrompt->InitButton(atStart);
            // Beside the main window's right edge, near its top.
            const QRect frame = frameGeometry();
            // Placed 24 pixels in from the main window's right edge and 120 below its top, only
            // when it is made; later showings leave it where it is.
            FAutoPrompt->move(frame.right() - FAutoPrompt->width() - 24, frame.top() + 120);
        }
        // At start a reminder with nothing in it closes instead of showing; on demand it shows
        // even when empty.
        if (atStart && FAutoPrompt->Count() == 0) {
            FAutoPrompt->close();
            return;
        }
        FAutoPrompt->show();
        FAutoPrompt->raise();
        FAutoPrompt->activateWindow();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("ShowPrompt:") + QString::fromUtf8(e.what()));
    }
}
