/*
 * Tests the composite analysis dialog on a SQLite session that is filled once from
 * CompositeRows::kRows. The dialog's ShowResult and AskCondition members are replaced with
 * lambdas, so a start captures the result text instead of opening a window, and the condition
 * query is answered without a dialog. The captured text is turned back into a data set so its rows
 * can be counted. Both cases share the session, so the option changed in one case is set back
 * before it ends.
 */
#include "CompositeRows.h"
#include "TestDb.h"
#include "TestSession.h"
#include "analysis/CompositeAnalysis.h"
#include "analysis/Form_ColligateAnalyze.h"
#include "core/DataSet.h"
#include "core/DataSetLib.h"
#include "core/Messages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QtTest>

// The composite analysis dialog: its defaults, both ways to start, the result handed on
// as text, and a missing column named to the user.
class TestFormColligateAnalyze : public QObject {
    Q_OBJECT

    TestDb::TSession FSession;

private Q_SLOTS:
    void initTestCase()
    {
        TestDb::IsolateHome();
        QVERIFY2(FSession.Connect(QStringLiteral("sqlite")), qPrintable(FSession.Error));
        for (const char* sql : CompositeRows::kRows)
            QVERIFY2(FSession.Exec(QString::fromUtf8(sql)), qPrintable(FSession.Error));
        QVERIFY2(FSession.LogIn(), qPrintable(FSession.Error));
    }

    void startAndCondition()
    {
        const Messages::TTestScope messages;
        TForm_ColligateAnalyze form(&FSession.Data);
        auto* region = form.findChild<QComboBox*>(QStringLiteral("ComboBox_Region"));
        auto* from = form.findChild<QDateEdit*>(QStringLiteral("DateTimePicker_From"));
        auto* to = form.findChild<QDateEdit*>(QStringLiteral("DateTimePicker_To"));
        QVERIFY(region && from && to);
        QCOMPARE(region->currentIndex(), 0);
        // The first region is the top entry, coded 0.001, and the period defaults to the last
        // month up to today.
        QCOMPARE(region->currentData().toString(), QStringLiteral("0.001"));
        QCOMPARE(from->date(), QDate::currentDate().addMonths(-1));
        QCOMPARE(to->date(), QDate::currentDate());

        // The region 0.001.001 and February 2024 select the rows counted below.
        region->setCurrentIndex(region->findData(QStringLiteral("0.001.001")));
        from->setDate(QDate(2024, 2, 1));
        to->setDate(QDate(2024, 2, 29));
        QStringList texts;
        form.ShowResult = [&texts](const QString& text, const QString&) { texts << text; };
        form.AskCondition = [](QString* condition) {
            *condition = QStringLiteral("cm.cm_sex='女'");
            return true;
        };
        // BitBtn1 runs without a condition and BitBtn_Condition with the one AskCondition gives,
        // so the second result is the first narrowed to women: 4 rows against 7.
        form.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        form.findChild<QPushButton*>(QStringLiteral("BitBtn_Condition"))->click();
        QCOMPARE(texts.size(), 2);
        TDataSet all;
        TDataSet narrowed;
        QVERIFY(DataSetLib::TextToRecordset(&all, texts.at(0)));
        QVERIFY(DataSetLib::TextToRecordset(&narrowed, texts.at(1)));
        QCOMPARE(all.FieldNames(), QStringList({QStringLiteral("组别"), QStringLiteral("药店名称"),
                                                QStringLiteral("产品名称"), QStringLiteral("数量")}));
        QCOMPARE(all.RecordCount(), 7);
        QCOMPARE(narrowed.RecordCount(), 4);
        QVERIFY(Messages::Shown().isEmpty());

        // The query window cancelled: nothing runs.
        form.AskCondition = [](QString*) { return false; };
        // Because AskCondition returned false, no result text is added.
        form.findChild<QPushButton*>(QStringLiteral("BitBtn_Condition"))->click();
        QCOMPARE(texts.size(), 2);
    }

    void missingColumn()
    {
        const Messages::TTestScope messages;
        // A group option naming a column the data lacks makes the start fail before any result is
        // shown, with one message naming that column.
        QVERIFY(FSession.Data.SetOption(TCompositeAnalysis::GroupOption(), QStringLiteral("gm_zubie")));
        TForm_ColligateAnalyze form(&FSession.Data);
        bool shown = false;
        form.ShowResult = [&shown](const QString&, const QString&) { shown = true; };
        form.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        QVERIFY(!shown);
        QCOMPARE(Messages::Shown().size(), 1);
        QVERIFY(Messages::Shown().first().Text.contains(QStringLiteral("gm_zubie")));
        // Setting the option back to empty keeps later cases on the same session from seeing it.
        QVERIFY(FSession.Data.SetOption(TCompositeAnalysis::GroupOption(), QString()));
    }
};

QTEST_MAIN(TestFormColligateAnalyze)
#include "tst_form_colligateanalyze.moc"
