/*
 * Drives THtmlMailMaker over small HTML pages written into a temporary folder. It checks the
 * rewritten text, the list of picture files, their ids, contents and types, the error list and the
 * base folder recorded. initTestCase creates the picture files once, and every later slot relies
 * on them. Each rewrite row writes page.html, puts the real folder in place of {dir} and builds a
 * maker from that file. missingPicture checks what an absent picture leaves behind, and
 * VisibleText is tested on its own as a static conversion of HTML to lines joined by CR LF.
 */
#include <QtTest>

#include "TestDb.h"
#include "messaging/HtmlMailMaker.h"

namespace {

// Page text written with single quotes for double quotes.
QString h(const char* text)
{
    // Every ' becomes ", so rows need no escaping, but a page written through this can never hold
    // a literal single quote.
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
}

}  // namespace

// Rewriting an HTML page for sending: picture references become content ids, each file
// once, in the order of first reference; paths are read as this machine writes them.
class TestHtmlMailMaker : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

    // Creates any missing parent folders first, so nested names such as pics/a.png work; the
    // default three bytes are enough for a picture to read back as non-empty.
    void touch(const QString& relative, const QByteArray& data = QByteArrayLiteral("PNG"))
    {
        const QString path = FDir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        QVERIFY(FDir.isValid());
        // The name with a blank is the file that the %20 row must find, and bg.gif is the
        // background row's file.
        touch(QStringLiteral("pics/a.png"));
        touch(QStringLiteral("pics/my pic.jpg"));
        touch(QStringLiteral("bg.gif"));
    }

    // {dir} in the page and in the expected pictures stands for the page's folder.
    void rewrite_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("pictures");
        // Ids are this prefix plus a counter from 0, so each expected text is assembled around the
        // prefix instead of a fixed string.
        const QString id = THtmlMailMaker::IdPrefix();
        QTest::newRow("one picture") << h("<p>x</p><img src='pics/a.png'>")
                                     << h("<p>x</p><img src='cid:") + id + h("0'>")
                                     << QStringList{"{dir}/pics/a.png"};
        // Upper-case tag and attribute names, blanks around '=' and a leading ./ must all resolve
        // to the same file, so both references get id 0 and the file is listed once.
        QTest::newRow("same file twice shares one id")
            << h("<IMG SRC='pics/a.png'><img alt='b' src = './pics/a.png'>")
            << h("<IMG SRC='cid:") + id + h("0'><img alt='b' src = 'cid:") + id + h("0'>")
            << QStringList{"{dir}/pics/a.png"};
        QTest::newRow("backslashes and %20 find the file with a blank")
            << h("<img src='pics\\my%20pic.jpg' width='3'>")
            << h("<img src='cid:") + id + h("0' width='3'>") << QStringList{"{dir}/pics/my pic.jpg"};
        // The background is numbered before the img although it comes later in the page: bg.gif
        // gets 0 and a.png gets 1, and the picture list follows that order.
        QTest::newRow("background first, then pictures")
            << h("<img src='pics/a.png'><body bgcolor='#fff' background='bg.gif'>")
            << h("<img src='cid:") + id + h("1'><body bgcolor='#fff' background='cid:") + id + h("0'>")
            << QStringList{"{dir}/bg.gif", "{dir}/pics/a.png"};
        // The {dir} inside the file URL is replaced with the real absolute folder in rewrite, so
        // the reference is absolute.
        QTest::newRow("file URL") << h("<img src='file://{dir}/pics/a.png'>")
                                  << h("<img src='cid:") + id + h("0'>") << QStringList{"{dir}/pics/a.png"};
        // An href is not a picture and an img without src has nothing to rewrite, so the page
        // comes back unchanged and the list stays empty.
        QTest::newRow("no pictures") << h("<a href='x.html'>link</a><img alt='none'>")
                                     << h("<a href='x.html'>link</a><img alt='none'>") << QStringList{};
    }
    void rewrite()
    {
        QFETCH(QString, page);
        QFETCH(QString, expected);
        QFETCH(QStringList, pictures);
        // cleanPath drops a trailing slash and doubled separators, so the expected paths match the
        // form the maker produces.
        const QString dir = QDir::cleanPath(FDir.path());
        page.replace(QStringLiteral("{dir}"), dir);
        for (QString& p : pictures)
            p.replace(QStringLiteral("{dir}"), dir);
        const QString file = FDir.filePath(QStringLiteral("page.html"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(page.toUtf8());
        f.close();
        // The base folder, not the working folder, resolves relative references.
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
        // The constructor does all the reading and rewriting; the test then only inspects its
        // fields.
        const THtmlMailMaker maker(file);
        QCOMPARE(maker.FHtmlText, expected);
        QCOMPARE(maker.FPictureFiles, pictures);
        QCOMPARE(maker.FErrors, QStringList{});
        // BaseFolder is static and is expected to report this row's page folder after the maker is
        // built.
        QCOMPARE(THtmlMailMaker::BaseFolder(), dir);
        // The n-th picture's id is the prefix plus n, and every file here exists, so each must
        // have been read with some content.
        for (qsizetype n = 0; n < pictures.size(); ++n) {
            QCOMPARE(maker.FPictureIds.at(n), THtmlMailMaker::IdPrefix() + QString::number(n));
            QVERIFY(!maker.FPictureContents.at(n).isEmpty());
        }
    }

    void missingPicture()
    {
        // gone.png does not exist, while pics/a.png does.
        const QString file = FDir.filePath(QStringLiteral("missing.html"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(h("<img src='gone.png'><img src='pics/a.png'>").toUtf8());
        f.close();
        const THtmlMailMaker maker(file);
        const QString gone = QDir::cleanPath(FDir.path()) + QStringLiteral("/gone.png");
        // The absent file still takes slot 0 with empty contents, and exactly one error names its
        // cleaned full path; its type is still derived from the .png ending.
        QCOMPARE(maker.FPictureFiles.size(), 2);
        QCOMPARE(maker.FErrors, QStringList{QStringLiteral("文件 ") + gone + QStringLiteral(" 不存在。")});
        QVERIFY(maker.FPictureContents.at(0).isEmpty());
        QCOMPARE(maker.FPictureTypes, (QStringList{QStringLiteral("image/png"), QStringLiteral("image/png")}));
    }

    void visibleText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // Head, title and style are dropped, &nbsp; becomes a plain space and &amp; an ampersand,
        // and each paragraph ends a line joined by CR LF with no trailing break.
        QTest::newRow("head and style hidden")
            << "<html><head><title>t</title><style>p{}</style></head><body><p>您好&nbsp;张三</p><p>a &amp; b</p></body>"
            << "您好 张三\r\na & b";
        // Both <br> and <BR/> break lines, and blanks at the start of the following line are
        // trimmed.
        QTest::newRow("line breaks") << "第一行<br>第二行<BR/>  第三行" << "第一行\r\n第二行\r\n第三行";
    }
    void visibleText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(THtmlMailMaker::VisibleText(html), text);
    }
};

QTEST_GUILESS_MAIN(TestHtmlMailMaker)
#include "tst_htmlmailmaker.moc"
