/*
 * Checks TForm_Envelope against each engine's cm table info. It covers the window title and
 * captions, and the name box, which lists an empty choice and then Envelope::DisplayNames. It also
 * checks the preselected display names and ChosenFields, which maps each box's choice to a cm
 * column name.
 */
#include <QtTest>

#include "TestDb.h"
#include "TestSession.h"
#include "core/TableInfo.h"
#include "reports/Form_Envelope.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

// The envelope dialog "设置": its drop-downs, presets and the fields they map to.
class TestFormEnvelope : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestDb::IsolateHome(); }

    void dialog_data() { TestDb::AddEngineRows(); }
    void dialog()
    {
        TestDb::TSession s;
        QVERIFY2(s.Open(TestDb::CurrentEngine()), qPrintable(s.Error));
        TForm_Envelope form(&s.Data);
        QCOMPARE(form.windowTitle(), QStringLiteral("设置"));
        QStringList labels;
        for (const QLabel* l : form.findChildren<QLabel*>())
            labels << l->text();
        for (const char* caption : {"请设置要打印的字段：", "邮编：", "地址：", "工作单位：", "收件人："})
            QVERIFY2(labels.contains(QString::fromUtf8(caption)), caption);
        QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Button_OK"))->text(), QStringLiteral("确定"));
        QCOMPARE(form.findChild<QPushButton*>(QStringLiteral("Button_Cancel"))->text(), QStringLiteral("取消"));

        // The expected list is computed from the same table info the form uses.
        const QStringList names = Envelope::DisplayNames(*s.Data.TableInfos()->GetTableInfo(QStringLiteral("cm")));
        QStringList items;
        for (int i = 0; i < form.NameBox()->count(); ++i)
            items << form.NameBox()->itemText(i);
        QCOMPARE(items, QStringList{QString()} + names);  // an empty choice, then the sorted names

        QCOMPARE(form.CodeBox()->currentText(), QStringLiteral("邮政编码"));
        QCOMPARE(form.AddressBox()->currentText(), QStringLiteral("联系地址"));
        QCOMPARE(form.WorkUnitBox()->currentText(), QStringLiteral("工作单位"));
        QCOMPARE(form.NameBox()->currentText(), QStringLiteral("姓名"));
        TEnvelopeFields f = form.ChosenFields();
        // Lowercasing makes the check ignore the letter case of the column names.
        QCOMPARE(QStringList({f.Code, f.Address, f.WorkUnit, f.Name}).join(QLatin1Char(',')).toLower(),
                 QStringLiteral("cm_post,cm_address,cm_work_unit,cm_name"));

        // Index 0 is the empty choice, which maps to an empty field.
        form.WorkUnitBox()->setCurrentIndex(0);  // left out
        form.NameBox()->setCurrentText(QStringLiteral("性别"));
        f = form.ChosenFields();
        QCOMPARE(f.WorkUnit, QString());
        QCOMPARE(f.Name.toLower(), QStringLiteral("cm_sex"));
    }
};

QTEST_MAIN(TestFormEnvelope)
#include "tst_form_envelope.moc"
