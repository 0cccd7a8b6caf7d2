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

private:
    QLabel* FStepLabel = nullptr;
    QProgressBar* FBar = nullptr;
};
