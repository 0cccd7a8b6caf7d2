#pragma once
#include "query/QuickQuery.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TQData;
class TReminderCounter;

// The settings window of the reminders ("自动提醒设置"): one check box per scheme and
// a parameter box for schemes with parameters. "确定" is both the default and the
// cancel button, so Esc stores the settings as well.
class TAutoPromptSettings : public QDialog {
    Q_OBJECT
public:
    explicit TAutoPromptSettings(QWidget* parent);
    std::function<void()> OnOk;
    QScrollArea* ScrollBox = nullptr;
    QWidget* Content = nullptr;
    QPushButton* Button_OK = nullptr;

public Q_SLOTS:
    void reject() override;
};

// The automatic reminders ("自动提醒"): a small tool window that stays on top with one
// button per scheme the user marked, each showing how many customers match. The
// counts run on a thread of their own (TReminderCounter), so the window and the
// program never wait for them; a button shows "…" until its number arrives. A click
// shows the scheme's customers in the main window's list (OnShowList).
class TForm_AutoPrompt : public QWidget {
    Q_OBJECT
public:
    TForm_AutoPrompt(TQData* data, QWidget* mainWindow);
    ~TForm_AutoPrompt() override;

    // Shows `condition` in the main list (ticking "包含下级资料") with `caption`;
    // returns the number of rows of the list, -1 while it is still being counted.
    std::function<int(const QString& condition, const QString& caption)> OnShowList;

    // Rebuilds the buttons from the user's settings; `first` creates the settings
    // window and shows the first reminder's customers instead of counting them.
    void InitButton(bool first);
    // Runs one reminder: the count (countOnly, on this thread; an error gives 0), or
    // the list (OnShowList's number).
    qint64 ExecuteDescription(qint64 id, const QString& parameterText, bool countOnly);
    // "确定" of the settings window; false when a warning stopped it.
    bool SettingsOk();
    // "设置(&S)": re-reads the schemes and shows the settings window.
    void ShowSettings();

    int Count() const { return FCount; }  // active reminders
    QLabel* Label_Info() const { return FLabelInfo; }
    TAutoPromptSettings* SettingsWindow() const { return FSettings; }
    QPushButton* ReminderButton(qint64 id) const { return FButtons.value(id); }
    TReminderCounter* Counter() const { return FCounter; }

private:
    void addSettingRow(const TQueryScheme& scheme, int position, const QHash<QString, QString>& settings);
    void createSettingsWindow(int schemes);
    void countReady(qint64 id, qint64 count);
    QLineEdit* parameterBox(qint64 id) const;
    QCheckBox* checkBox(qint64 id) const;

    TQData* FData;
    QPointer<QWidget> FMainWindow;
    QLabel* FLabelInfo = nullptr;
    QWidget* FPromptPanel = nullptr;
    QPushButton* FButtonSetup = nullptr;
    QPushButton* FButtonClose = nullptr;
    TAutoPromptSettings* FSettings = nullptr;
    TReminderCounter* FCounter = nullptr;
    QList<TQueryScheme> FSchemes;
    QHash<qint64, QPushButton*> FButtons;
    QHash<qint64, QString> FButtonTexts;  // scheme ID → stored parameter text
    int FCount = 0;
};
