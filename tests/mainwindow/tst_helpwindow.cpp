/*
 * Checks the user manual built into the resources under :/manual. ShowManual opens a help window
 * with the expected title on ManualUrl, and a second call for the same owner returns that same
 * window. A second test pulls every <img src> and every in-page href="#…" out of index.html with
 * regular expressions. Each picture must exist as a resource file and load as an image through the
 * browser's document. Each anchor must match an id attribute in the page.
 */
#include "mainwindow/HelpWindow.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

// The user manual is compiled in and opens in the help window with its pictures.
class TestHelpWindow : public QObject {
    Q_OBJECT

    static QString manualText()
    {
        // When the resource cannot be opened, manualText returns an empty string, which the test
        // rejects.
        QFile f(QStringLiteral(":/manual/index.html"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }

private slots:
    void opensTheManual()
    {
        QWidget owner;
        THelpWindow* w = THelpWindow::ShowManual(&owner);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Norvale帮助"));
        QCOMPARE(w->Browser()->source(), THelpWindow::ManualUrl());
        QVERIFY(w->Browser()->toPlainText().contains(QStringLiteral("用户手册")));
        // A second F1 raises the same window.
        QCOMPARE(THelpWindow::ShowManual(&owner), w);
    }

    void everyPictureAndAnchorResolves()
    {
        const QString html = manualText();
        QVERIFY(!html.isEmpty());
        QStringList pictures;
        // Capture 1 is the src value, a path relative to :/manual/, so "a.png" is checked as
        // ":/manual/a.png".
        for (const auto& m : QRegularExpression(QStringLiteral("<img src=\"([^\"]+)\"")).globalMatch(html))
            pictures << m.captured(1);
        QVERIFY(!pictures.isEmpty());
        THelpWindow w;
        for (const QString& picture : pictures) {
            QVERIFY2(QFile::exists(QStringLiteral(":/manual/") + picture), qPrintable(picture));
            // Beyond the file existing, the browser's own document must resolve the same relative
            // URL to a valid image.
            const QVariant image = w.Browser()->document()->resource(QTextDocument::ImageResource, QUrl(picture));
            QVERIFY2(image.isValid(), qPrintable(picture));
        }
        for (const auto& m : QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(html))
            QVERIFY2(html.contains(QStringLiteral("id=\"") + m.captured(1) + QLatin1Char('"')), qPrintable(m.captured(1)));
    }
};

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
