/*
 * Tests TFieldDefinition on each engine: adding columns together with their Dictionary rows, user
 * drop-down lists, saving a table's layout and caption, and widening columns. Each test calls
 * open() for a session on the current engine and an existing cm row, so a new column's default can
 * be read back from that row. dictRow flattens a Dictionary row to "|"-joined text for compact
 * comparisons. Refused operations must leave the columns and the Dictionary unchanged.
 */
#include "TestDb.h"
#include "TestSession.h"
#include "core/Log.h"
#include "core/TableInfo.h"
#include "customisation/FieldDefinition.h"
#include "customisation/LayoutText.h"

#include <QtTest>

#include <algorithm>

// New columns, user lists and the saved layout, on both engines.
class TestFieldDefinition : public QObject {
    Q_OBJECT

    static std::unique_ptr<TestDb::TSession> open()
    {
        // Failures are only warned about; s->Error keeps the text, and each test checks that it is
        // empty before going on.
        auto s = std::make_unique<TestDb::TSession>();
        if (!s->Open(TestDb::CurrentEngine()))
            qWarning("%s", qPrintable(s->Error));
        else if (!s->Exec("insert into cm (cm_areaname, cm_id, cm_name) values ('0.001', '0010000000001', '张三')"))
            qWarning("%s", qPrintable(s->Error));
        // The session is returned even when opening failed, so the caller's Error check reports
        // the cause.
        return s;
    }
    static QString dictRow(TestDb::TSession& s, const QString& table, const QString& field)
    {
        // The six columns come in a fixed order:
        // displayname|datatype|displayitem|notnull|displayindex|inputindex, for example
        // "爱好|string|0|0|99|99".
        TDataSet q(s.Data.adocMain());
        // notnull is double-quoted because it is an SQL keyword.
        q.SetSQL("select displayname, datatype, displayitem, \"notnull\", displayindex, inputindex from Dictionary where "
                 "tablename='" + table + "' and fieldname='" + field + "'");
        // An empty string stands for a missing row, so comparisons against an expected row fail.
        if (!q.Open() || q.IsEmpty())
            return QString();
        QStringList parts;
        for (int f = 0; f < q.FieldCount(); ++f)
            parts << q.AsString(q.FieldName(f));
        return parts.join('|');
    }

private slots:
    void initTestCase()
    {
        TestDb::IsolateHome();
        Log::SetDailyLogFile(TestDb::TempDir() + "/fielddefinition.log");
    }

    // "增加字段" twice on cm: cm_NEW_COLUMN_1 and cm_NEW_COLUMN_2, each a varchar(50)
    // column with its Dictionary row.
    void addTwoFields_data() { TestDb::AddEngineRows(); }
    // AddTextField(table, caption) returns the new column's name.
    void addTwoFields()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        TFieldDefinition def(&s->Data);
        // Names are numbered from 1 for each table and increase with each call.
        QCOMPARE(def.AddTextField("cm", "爱好"), QStringLiteral("cm_NEW_COLUMN_1"));
        QCOMPARE(def.AddTextField("cm", "特长"), QStringLiteral("cm_NEW_COLUMN_2"));
        // The column is varchar(50); here it is looked up by its lower-case name.
        QCOMPARE(s->Data.GetColumnLength("cm", "cm_new_column_2"), 50);
        QCOMPARE(dictRow(*s, "cm", "cm_NEW_COLUMN_1"), QStringLiteral("爱好|string|0|0|99|99"));
        QCOMPARE(dictRow(*s, "cm", "cm_NEW_COLUMN_2"), QStringLiteral("特长|string|0|0|99|99"));
        // a name used by a dictionary row alone is not taken again
        QVERIFY(s->Exec("insert into Dictionary (tablename, fieldname, displayname, datatype) values ('cm', 'cm_NEW_COLUMN_3', '旧', 'string')"));
        QCOMPARE(def.AddTextField("cm", "第三"), QStringLiteral("cm_NEW_COLUMN_4"));
    }

    // The dialog's kinds: the rows there already get the default.
    void addColumnWithDefault_data()
    {
        TestDb::AddEngineRows();
    }
    void addColumnWithDefault()
    {
        // One column kind per case: Stored is the value expected back from the existing cm row,
        // and Dict is the expected dictRow text.
        struct TCase {
            const char* Type;
            int Length;
            int Scale;
            const char* Default;
            bool NotNull;
            int List;
            const char* Stored;
            const char* Dict;
        };
        // Cases cover a required check with default 1, a negative int, a numeric with scale, a
        // quoted string, a combo on list 4, a date and a 300-long memo without default; NotNull
        // shows as the fourth Dict field and ListCode as the third.
        const TCase cases[] = {
            {"check", 0, 0, "1", true, 0, "1", "逻辑|check|0|1|99|99"},
            {"int", 0, 0, "-7", false, 0, "-7", "整数|int|0|0|99|99"},
            {"numeric", 10, 2, "1.5", false, 0, "1.5", "数字|numeric|0|0|99|99"},
            {"string", 20, 0, "O'Brien", true, 0, "O'Brien", "文本|string|0|1|99|99"},
            {"combo", 0, 0, "金卡", false, 4, "金卡", "下拉|combo|4|0|99|99"},
            {"date", 0, 0, "2024-02-03", false, 0, "2024-02-03", "日期|date|0|0|99|99"},
            {"memo", 300, 0, "", false, 0, "", "多行文本|memo|0|0|99|99"},
        };
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        TFieldDefinition def(&s->Data);
        // Each case adds one column, so the n-th case must be named cm_NEW_COLUMN_<n>.
        int n = 0;
        for (const TCase& c : cases) {
            ++n;
            TNewColumn column;
            column.Caption = FieldKinds::CaptionOf(c.Type);
            column.DataType = c.Type;
            column.Length = c.Length;
            column.Scale = c.Scale;
            column.Default = QString::fromUtf8(c.Default);
            column.NotNull = c.NotNull;
            column.ListCode = c.List;
            const QString name = def.AddColumn("cm", column);
            // On a mismatch the message shows the type and LastError.
            QVERIFY2(name == "cm_NEW_COLUMN_" + QString::number(n), qPrintable(c.Type + (" " + def.LastError())));
            QString value = s->Scalar("select " + name + " from cm").toString();
            // Only the first ten characters are compared, which drops any time part an engine
            // returns for dates.
            if (QByteArray(c.Type) == "date")
                value = value.left(10);
            // Going through double makes "1.50" and "1.5" compare equal.
            if (QByteArray(c.Type) == "numeric")
                value = QString::number(value.toDouble());
            QCOMPARE(value, QString::fromUtf8(c.Stored));
            QCOMPARE(dictRow(*s, "cm", name), QString::fromUtf8(c.Dict));
        }
        // The seventh case is the memo; its Length of 300 becomes the column length.
        QCOMPARE(s->Data.GetColumnLength("cm", "cm_new_column_7"), 300);
    }

    // Refusals leave the database as it was.
    void addColumnRefused_data() { TestDb::AddEngineRows(); }
    void addColumnRefused()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        TFieldDefinition def(&s->Data);
        TNewColumn bad;
        bad.DataType = "check";
        bad.NotNull = true;
        // A check column accepts only 0 or 1 as its default; the test expects this exact message.
        bad.Default = "2";
        QCOMPARE(def.AddColumn("cm", bad), QString());
        QCOMPARE(def.LastError(), QStringLiteral("错误：缺省值只能为0或1"));
        TNewColumn text;
        // A table name that is not a plain name is refused, as is an unknown table.
        QCOMPARE(def.AddColumn("cm; drop table cm", text), QString());
        QCOMPARE(def.AddColumn("no_such_table", text), QString());
        TNewColumn readOnly;
        // An empty DataType, the read-only kind, cannot be added as a column.
        readOnly.DataType = "";
        QCOMPARE(def.AddColumn("cm", readOnly), QString());
        // After the refusals, neither a column nor a Dictionary row exists.
        QVERIFY(!s->Data.ColumnExists("cm", "cm_new_column_1"));
        QCOMPARE(s->Scalar("select count(*) from Dictionary where fieldname like 'cm_NEW%'").toInt(), 0);
    }

    // A field turned into a drop-down gets a list of its own: max(TypeID)+1.
    void newUserList_data() { TestDb::AddEngineRows(); }
    void newUserList()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        // The expected id is one above the current maximum, or 1 when the maximum reads as 0 or
        // less (toInt of a null gives 0).
        const int max = s->Scalar("select max(typeid) from usertype").toInt();
        TFieldDefinition def(&s->Data);
        const int id = def.NewUserList("cm", "cm_hobby", "O'爱好");
        QCOMPARE(id, std::max(max, 0) + 1);
        QCOMPARE(TestDb::PairRows(s->Data.Params(), "select typename, fieldname from usertype where typeid=" + QString::number(id)),
                 (QStringList{"O'爱好|.cm_hobby."}));
        bool found = false;
        for (const auto& l : def.UserLists())
            found = found || (l.first == "O'爱好" && l.second == id);
        QVERIFY(found);
        // An empty item is skipped but still uses its index, so the stored ids are 0 and 2.
        QVERIFY(def.SaveUserListItems(id, "O'爱好", "cm", "cm_hobby", {"游泳", "", "读书"}));
        QCOMPARE(TestDb::PairRows(s->Data.Params(), "select itemid, itemname from usertypeitem where typeid="
                                                        + QString::number(id) + " order by itemid"),
                 (QStringList{"0|游泳", "2|读书"}));
        // Type id 0 is refused.
        QVERIFY(!def.SaveUserListItems(0, "x", "cm", "f", {"a"}));
        QVERIFY(def.RenameUserList(id, "兴趣"));
        QVERIFY(def.DeleteUserList(id));
        // Deleting a list also removes its items.
        QCOMPARE(s->Scalar("select count(*) from usertypeitem where typeid=" + QString::number(id)).toInt(), 0);
    }

    // Saving the layout: input order, the all-users display row (edited, not doubled),
    // the caption with the rights named after the table.
    void saveLayout_data() { TestDb::AddEngineRows(); }
    void saveLayout()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        TFieldDefinition def(&s->Data);
        TLayoutSave save;
        save.Table = "gm";
        save.InputOrderText = "fdate\r\nfboug1\r\n\r\nfqty";
        save.DisplayFields = {"fdate", "fboug1"};
        save.OldCaption = "购买记录";
        save.NewCaption = "O'购买";
        // The first save uses the old caption; the second saves again under the new caption, so
        // the display row is edited rather than added a second time.
        QVERIFY2(def.SaveLayout(save), qPrintable(def.LastError()));
        save.DisplayFields = {"fboug1", "fdate", "fqty"};
        save.OldCaption = save.NewCaption;
        QVERIFY2(def.SaveLayout(save), qPrintable(def.LastError()));
        QCOMPARE(s->Scalar("select inputorder from tableinfo where tablename='gm'").toString(), save.InputOrderText);
        QCOMPARE(s->Scalar("select displayname from tableinfo where tablename='gm'").toString(), QStringLiteral("O'购买"));
        // One row with an empty emp_code, the all-users row, whose fields are joined by CR.
        QCOMPARE(TestDb::PairRows(s->Data.Params(), "select emp_code, paramvalue from user_defined where paramname='Display_GM'"),
                 (QStringList{"|fboug1\rfdate\rfqty"}));
        // Every rights row whose code ends in .GM is renamed, and at least one exists.
        QCOMPARE(s->Scalar("select count(*) from rights_info where rights_name='O''购买'").toInt(),
                 s->Scalar("select count(*) from rights_info where rights_code like '%.GM'").toInt());
        QVERIFY(s->Scalar("select count(*) from rights_info where rights_name='O''购买'").toInt() > 0);
        // the model in memory follows
        TTableInfo* info = s->Data.TableInfos()->GetTableInfo("gm");
        QCOMPARE(info->FDisplayName, QStringLiteral("O'购买"));
        QCOMPARE(info->FInputOrder.mid(0, 4), (QStringList{"fdate", "fboug1", "", "fqty"}));
        QCOMPARE(info->FDisplayFields, (QStringList{"fboug1", "fdate", "fqty"}));
        const int page = s->Data.TableInfos()->IndexOfTable("gm");
        QVERIFY(page >= 0);
        QCOMPARE(s->Data.TableInfos()->FTableCaptions.at(page), QStringLiteral("O'购买"));

        // the family table's rights carry the word after the prefix
        save.Table = "t_familymember";
        save.InputOrderText = "fname";
        save.OldCaption = "家庭成员";
        save.NewCaption = "家人";
        save.DisplayFields = {};
        QVERIFY2(def.SaveLayout(save), qPrintable(def.LastError()));
        QCOMPARE(s->Scalar("select rights_name from rights_info where rights_code='SYS.ADD.FAMILYMEMBER'").toString(),
                 QStringLiteral("家人"));
        // an item that is no column (of the table; in the display order also of cm) refuses
        // the layout, the message naming it; real columns pass in any case
        save.InputOrderText = "fname\r\n(select emp_pwd from emp_info)";
        QVERIFY(!def.SaveLayout(save));
        QVERIFY2(def.LastError().contains("录入顺序：(select emp_pwd from emp_info)"), qPrintable(def.LastError()));
        save.InputOrderText = "FName";
        // FNAME and cm.CM_NAME pass; the function call and the gm-qualified name are refused, and
        // both are named in one message.
        save.DisplayFields = {"FNAME", "cm.CM_NAME", "upper(cm_name)", "gm.fqty"};
        QVERIFY(!def.SaveLayout(save));
        QVERIFY2(def.LastError().contains("显示顺序：upper(cm_name)"), qPrintable(def.LastError()));
        QVERIFY2(def.LastError().contains("显示顺序：gm.fqty"), qPrintable(def.LastError()));
        // Valid entries are not named in the error.
        QVERIFY(!def.LastError().contains("FNAME"));
        save.DisplayFields = {"FNAME", "cm.CM_NAME"};
        QVERIFY2(def.SaveLayout(save), qPrintable(def.LastError()));
        // A caption of only blanks counts as empty.
        save.NewCaption = "  ";
        QVERIFY(!def.SaveLayout(save));
        QCOMPARE(def.LastError(), QStringLiteral("新表名不能为空。"));
    }

    // Widening keeps the caption with it; shrinking is refused.
    void modifyColumn_data() { TestDb::AddEngineRows(); }
    void modifyColumn()
    {
        auto s = open();
        QVERIFY2(s->Error.isEmpty(), qPrintable(s->Error));
        TFieldDefinition def(&s->Data);
        const QString name = def.AddTextField("cm", "备用");
        QVERIFY(!name.isEmpty());
        QString note;
        // Widening to 80 also renames the caption; note receives any warning text.
        QVERIFY(def.ModifyColumn("cm", name, 80, "备用二", &note));
        QCOMPARE(s->Data.GetColumnLength("cm", name), 80);
        QCOMPARE(dictRow(*s, "cm", name).section('|', 0, 0), QStringLiteral("备用二"));
        // Shrinking still returns true, but only with the warning in note; the length stays 80.
        QVERIFY(def.ModifyColumn("cm", name, 60, "备用三", &note));
        QVERIFY(note.contains("不允许减小字段长度"));
        QCOMPARE(s->Data.GetColumnLength("cm", name), 80);
    }
};

// QTEST_MAIN creates an application object for the session's code.
QTEST_MAIN(TestFieldDefinition)
#include "tst_fielddefinition.moc"
