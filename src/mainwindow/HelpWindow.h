#pragma once
#include <QDialog>
#include <QUrl>

class QTextBrowser;

// The user manual, kept as HTML with its pictures in the program's resources
// (":/manual/index.html"). One window for the whole run; F1 brings it to the front.
class THelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);

    static QUrl ManualUrl();
    // Shows the manual, opening the one window of `owner` or raising it.
    static THelpWindow* ShowManual(QWidget* owner);

    QTextBrowser* Browser() const { return FBrowser; }

private:
    QTextBrowser* FBrowser = nullptr;
};
