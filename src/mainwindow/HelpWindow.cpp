/*
 * Shows the HTML manual from the program's resources in a non-modal dialog with back, contents and
 * close buttons. ShowManual looks for a help dialog among the owner's direct children and reuses
 * it, so repeated requests bring one window forward rather than stacking new ones. This works
 * because closing only hides the dialog.
 */
#include "HelpWindow.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

THelpWindow::THelpWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_Help"));
    setWindowTitle(QStringLiteral("Norvale帮助"));
    // Closing must not delete the window, or ShowManual would find nothing and build a new one,
    // losing the reading place.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(900, 700);

    FBrowser = new QTextBrowser(this);
    FBrowser->setObjectName(QStringLiteral("TextBrowser_Manual"));
    FBrowser->setOpenLinks(true);
    FBrowser->setOpenExternalLinks(true);
    FBrowser->setSource(ManualUrl());

    auto* back = new QPushButton(QStringLiteral("后退"), this);
    back->setObjectName(QStringLiteral("Button_Back"));
    back->setEnabled(false);
    connect(back, &QPushButton::clicked, FBrowser, &QTextBrowser::backward);
    // The browser reports whether it has history, so "后退" is enabled only after a link was
    // followed.
    connect(FBrowser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    auto* home = new QPushButton(QStringLiteral("目录"), this);
    home->setObjectName(QStringLiteral("Button_Home"));
    connect(home, &QPushButton::clicked, FBrowser, &QTextBrowser::home);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("Button_Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(home);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FBrowser, 1);
    layout->addLayout(buttons);
}

QUrl THelpWindow::ManualUrl()
{
    return QUrl(QStringLiteral("qrc:/manual/index.html"));
}

THelpWindow* THelpWindow::ShowManual(QWidget* owner)
{
    // A null owner skips the search, so each such call makes a new window.
    auto* window = owner ? owner->findChild<THelpWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!window)
        window = new THelpWindow(owner);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
