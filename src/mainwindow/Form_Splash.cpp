/*
 * Shows a frameless start window, centred on the primary screen, with a title, a progress bar and
 * a step label while the program starts. Each start step calls ShowProgress, which hides the
 * cancel button and moves the bar. During a long wait, such as the database connection, the caller
 * loops on KeepWaiting, which shows "取消" and handles events until it is pressed. A click only sets
 * FCancelled, so the caller sees it at its next KeepWaiting call, and the next ShowProgress hides
 * the button again.
 */
#include "Form_Splash.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

TForm_Splash::TForm_Splash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form_Splash"));
    setFixedSize(480, 260);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("TForm_Splash { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1d4e89, stop:1 #3a8fd1); }"
                                 "QLabel { color: white; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 24);
    auto* title = new QLabel(QStringLiteral("星岚客户关系管理系统"), this);
    QFont f = title->font();
    f.setPointSize(22);
    f.setBold(true);
    title->setFont(f);
    auto* subtitle = new QLabel(QStringLiteral("Norvale 会员销售与客户管理"), this);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addStretch();
    FBar = new QProgressBar(this);
    FBar->setObjectName(QStringLiteral("ProgressBar"));
    FBar->setRange(0, 100);
    FBar->setTextVisible(false);
    FBar->setFixedHeight(10);
    FStepLabel = new QLabel(this);
    FStepLabel->setObjectName(QStringLiteral("StepLabel"));
    layout->addWidget(FBar);
    auto* stepRow = new QHBoxLayout;
    stepRow->addWidget(FStepLabel, 1);
    FCancel = new QPushButton(QStringLiteral("取消"), this);
    FCancel->setObjectName(QStringLiteral("CancelButton"));
    FCancel->hide();
    // The flag is read only by KeepWaiting, which clears it when it shows the button again.
    connect(FCancel, &QPushButton::clicked, this, [this] { FCancelled = true; });
    stepRow->addWidget(FCancel);
    layout->addLayout(stepRow);
    // The size is fixed above, so rect() is final here; without a primary screen the window is not
    // moved.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TForm_Splash::ShowProgress(const QString& text, int value)
{
    FCancel->hide();
    FStepLabel->setText(text + QStringLiteral("..."));
    // Lower values are ignored, so a step reported late (30 after 60) changes only the text.
    if (value > FBar->value())
        FBar->setValue(value);
    // Repaints the window and handles input while the caller blocks between steps.
    QApplication::processEvents();
}

bool TForm_Splash::KeepWaiting()
{
    // Only the first call after a ShowProgress clears FCancelled, so a press made during this wait
    // is kept across the caller's loop.
    if (FCancel->isHidden()) {
        FCancelled = false;
        FCancel->show();
    }
    // Handles pending events for at most 40 ms, so the click can arrive and the window keeps
    // answering.
    QApplication::processEvents(QEventLoop::AllEvents, 40);
    return !FCancelled;
}

int TForm_Splash::Position() const
{
    return FBar->value();
}
