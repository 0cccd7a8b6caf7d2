#pragma once
#include <QWidget>

class QLabel;
class QProgressBar;

// The start window: product name, a progress bar and the current step.
class TForm_Splash : public QWidget {
    Q_OBJECT
public:
    explicit TForm_Splash(QWidget* parent = nullptr);
    // Moves the bar forward only (never back) and shows "text...".
    void ShowProgress(const QString& text, int value);
    int Position() const;
    // While the database connects: shows "取消" and keeps the window answering; false
    // once "取消" was pressed. The next step shown hides the button again.
    bool KeepWaiting();

private:
    QLabel* FStepLabel = nullptr;
    QProgressBar* FBar = nullptr;
    class QPushButton* FCancel = nullptr;
    bool FCancelled = false;
};
