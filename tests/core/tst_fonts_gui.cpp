#include "core/ApplicationGui.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QTest>

// The interface is Chinese: without a Simplified Chinese font every caption is boxes,
// and without Qt's translations the standard dialogs speak English.
class TestFonts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void simplifiedChineseFontInstalled()
    {
        const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        QVERIFY2(!families.isEmpty(), "no Simplified Chinese font is installed (fonts-wqy-microhei)");
        QFont font(families.first());
        QVERIFY(QFontMetrics(font).inFont(QChar(0x661F)));  // 星
    }

    // Qt's standard dialogs speak Chinese (qt6-translations-l10n).
    void qtTranslationsLoad()
    {
        QVERIFY2(TNorvaleApplication::UseChineseTranslations(), "qtbase_zh_CN.qm is not installed");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    }
};

QTEST_MAIN(TestFonts)
#include "tst_fonts_gui.moc"
