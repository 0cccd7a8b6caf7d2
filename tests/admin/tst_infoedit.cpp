#include "TestDb.h"
#include "TestSession.h"

#include "admin/InfoEdit.h"
#include "core/DataSet.h"
#include "core/DesEncrypt.h"
#include "core/Login.h"
#include "core/Messages.h"
#include "core/PasswordHash.h"
#include "core/SqlText.h"

#include <QTest>

#include <memory>

using SqlText::Quoted;

// The information editor's rules: which rows a user sees, what a new row starts with,
// how a typed password is stored and checked by the login, and the administrator row.
class TestInfoEdit : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb::TSession> FSession;
    std::unique_ptr<Messages::TTestScope> FScope;

    TQData* data() { return &FSession->Data; }
    QString scalar(const QString& sql) { return TDataSet::FormatValue(FSession->Scalar(sql)); }
    bool exec(const QString& sql) { return FSession->Exec(sql); }

    // Regions 0.001.002 and 0.001.003; group 50 may administer (SYS.OTHER.ADM), group 60
    // may only use the program; staff: boss2 (group 50, region 0.001.002, password
    // "pw"), clerk2 in 0.001.002, clerk3 in 0.001.003.
    bool addStaff()
    {
        const QString hash = PasswordHash::Make(QStringLiteral("pw"), 1000);
        return exec("insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.002', '0.001', '东区')")
            && exec("insert into dept_info (dept_code, dept_fatherid, dept_name) values ('0.001.003', '0.001', '西区')")
            && exec("insert into titlegroup_info (titlegroup_code, titlegroup_name) values (50, '地区管理员')")
            && exec("insert into titlegroup_info (titlegroup_code, titlegroup_name) values (60, '业务员')")
            && exec("insert into titlegroup_rights (titlegroup_code, rights_code) values (50, 'SYS.OTHER.ADM')")
            && exec("insert into titlegroup_rights (titlegroup_code, rights_code) values (50, 'SYS.QUE.CM')")
            && exec("insert into titlegroup_rights (titlegroup_code, rights_code) values (60, 'SYS.QUE.CM')")
            && exec("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, leadcus_code, emp_pwd) "
                    "values ('boss2', '东区经理', '0.001.002', 50, '005', " + Quoted(hash) + ")")
            && exec("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, leadcus_code, emp_pwd) "
                    "values ('clerk2', '东区业务员', '0.001.002', 60, '006', " + Quoted(hash) + ")")
            && exec("insert into emp_info (emp_code, emp_name, emp_deptcode, emp_titlegroupcode, leadcus_code, emp_pwd) "
                    "values ('clerk3', '西区业务员', '0.001.003', 60, '007', " + Quoted(hash) + ")");
    }
    bool open(const QString& user = QStringLiteral("manager"), const QString& password = QStringLiteral("secret"))
    {
        FSession = std::make_unique<TestDb::TSession>();
        return FSession->Connect(TestDb::CurrentEngine()) && addStaff() && FSession->LogIn(user, password);
    }
    std::unique_ptr<TInfoEdit> users()
    {
        auto edit = std::make_unique<TInfoEdit>(data(), QStringLiteral("emp_info"));
        edit->HashIterations = 1000;
        return edit;
    }
    static QStringList codes(TInfoEdit& edit)
    {
        QStringList out;
        TDataSet* ds = edit.DataSet();
        for (int r = 0; r < ds->RecordCount(); ++r)
            out << TDataSet::FormatValue(ds->Value(r, ds->FieldIndex("emp_code")));
        out.sort();
        return out;
    }
    bool passwordWorks(const QString& login, const QString& password)
    {
        TLoginService login_(data());
        login_.HashIterations = 1000;
        return login_.CheckPassword(login, password);
    }
    // A new user of the editor with the given login and password, saved.
    TInfoEditResult addUser(TInfoEdit& edit, const QString& login, const QString& password,
                            const QString& region = QStringLiteral("0.001"))
    {
        if (!edit.DataSet()->Active())
            edit.OpenRows();
        edit.Append();
        TDataSet* ds = edit.DataSet();
        ds->SetValue("emp_code", login);
        ds->SetValue("emp_name", QStringLiteral("新用户"));
        ds->SetValue("emp_deptcode", region);
        ds->SetValue("emp_titlegroupcode", 60);
        if (!password.isNull())
            ds->SetValue("emp_pwd", password);
        return edit.Save();
    }

private Q_SLOTS:
    void initTestCase() { TestDb::IsolateHome(); }
    void init() { FScope = std::make_unique<Messages::TTestScope>(); }
    void cleanup()
    {
        FSession.reset();
        FScope.reset();
    }

    void nextLeadCusCode_data()
    {
        QTest::addColumn<QVariant>("largest");
        QTest::addColumn<QString>("next");
        QTest::newRow("empty table") << QVariant() << "001";
        QTest::newRow("005") << QVariant("005") << "006";
        QTest::newRow("999 wraps") << QVariant("999") << "000";
        QTest::newRow("not a number") << QVariant("A12") << "001";
    }
    void nextLeadCusCode()
    {
        QFETCH(QVariant, largest);
        QFETCH(QString, next);
        QCOMPARE(TInfoEdit::NextLeadCusCode(largest), next);
    }

    // A new user starts in the user's region with the code ranges 000–999 and the next
    // code prefix; the typed password is stored as a hash that the login accepts, and
    // the rows in memory never hold it.
    void newUserPassword_data() { TestDb::AddEngineRows(); }
    void newUserPassword()
    {
        QVERIFY2(open(), qPrintable(FSession->Error));
        auto edit = users();
        QVERIFY(edit->SelectSql().contains(QStringLiteral("'' as \"emp_pwd\"")));
        QVERIFY2(edit->OpenRows(), qPrintable(edit->LastError()));
        QVERIFY(edit->Append());
        TDataSet* ds = edit->DataSet();
        QCOMPARE(ds->AsString("pid1") + ds->AsString("pid2") + ds->AsString("pid3") + ds->AsString("pid4"),
                 QStringLiteral("000999000999"));
        QCOMPARE(ds->AsString("emp_deptcode"), QStringLiteral("0.001"));
        QCOMPARE(ds->AsString("leadcus_code"), QStringLiteral("008"));
        ds->Cancel();

        TInfoEditResult r = addUser(*edit, "lisi", QString());
        QCOMPARE(r.Step, TInfoEditResult::Refused);
        QCOMPARE(r.Message, QStringLiteral("请输入新用户的密码。"));
        edit->DataSet()->SetValue("emp_pwd", "秘密pw1");
        r = edit->Save();
        QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
        QCOMPARE(r.Message, QStringLiteral("保存成功"));
        const QString stored = scalar("select emp_pwd from emp_info where emp_code='lisi'");
        QVERIFY2(PasswordHash::IsHashed(stored), qPrintable(stored));
        QVERIFY(passwordWorks("lisi", "秘密pw1"));
        QVERIFY(!passwordWorks("lisi", "秘密pw2"));
        QCOMPARE(ds->AsString("emp_code"), QStringLiteral("lisi"));
        QCOMPARE(ds->AsString("emp_pwd"), QString());
        QCOMPARE(scalar("select leadcus_code from emp_info where emp_code='lisi'"), QStringLiteral("008"));

        // Saving the row again without typing a password keeps it.
        QVERIFY(ds->Edit());
        ds->SetValue("emp_name", QStringLiteral("李四"));
        QCOMPARE(edit->Save().Step, TInfoEditResult::Saved);
        QCOMPARE(scalar("select emp_pwd from emp_info where emp_code='lisi'"), stored);
        // A new password replaces it.
        QVERIFY(ds->Edit());
        ds->SetValue("emp_pwd", "new");
        QCOMPARE(edit->Save().Step, TInfoEditResult::Saved);
        QVERIFY(passwordWorks("lisi", "new"));
        QVERIFY(!passwordWorks("lisi", "秘密pw1"));
    }

    // Renaming a login keeps its password, in every stored form: a hash is the same
    // under any name; the older DES form, keyed by the name, becomes a hash.
    void renameKeepsPassword_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("form");
        for (const QString& engine : TestDb::Engines())
            for (const char* form : {"hash", "des", "md5", "plain"})
                QTest::newRow(qPrintable(engine + QLatin1Char(' ') + QLatin1String(form))) << engine << form;
    }
    void renameKeepsPassword()
    {
        QFETCH(QString, form);
        QVERIFY2(open(), qPrintable(FSession->Error));
        const QString password = QStringLiteral("口令pw");
        QString stored = PasswordHash::Make(password, 1000);
        if (form == QLatin1String("des"))
            stored = EncryptStrHex(password, QStringLiteral("clerk2"));
        else if (form == QLatin1String("md5"))
            stored = QStringLiteral("5f4dcc3b5aa765d61d8327deb882cf99");  // MD5Hex("password")
        else if (form == QLatin1String("plain"))
            stored = password;
        QVERIFY(exec("update emp_info set emp_pwd=" + Quoted(stored) + " where emp_code='clerk2'"));
        auto edit = users();
        QVERIFY(edit->OpenRows("emp_code='clerk2'"));
        QVERIFY(edit->DataSet()->Edit());
        edit->DataSet()->SetValue("emp_code", "clerk2_new");
        const TInfoEditResult r = edit->Save();
        QVERIFY2(r.Step == TInfoEditResult::Saved, qPrintable(r.Message));
        // Only the DES form is rewritten by the rename; the others do not depend on the name.
        const QString now = scalar("select emp_pwd from emp_info where emp_code='clerk2_new'");
        if (form == QLatin1String("des"))
            QVERIFY2(PasswordHash::IsHashed(now), qPrintable(now));
        else
            QCOMPARE(now, stored);
        QVERIFY(passwordWorks("clerk2_new", form == QLatin1String("md5") ? QStringLiteral("password") : password));
    }

    // The administrator row: its code, name, region, group and date of leaving stay as
    // they are, it cannot be deleted, and no other login takes its name in another case.
    void managerProtected_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        for (const QString& engine : TestDb::Engines()) {
            QTest::newRow(qPrintable(engine + " code")) << engine << "emp_code" << QVariant("boss");
            QTest::newRow(qPrintable(engine + " name")) << engine << "emp_name" << QVariant("某人");
            QTest::newRow(qPrintable(engine + " region")) << engine << "emp_deptcode" << QVariant("0.001.002");
            QTest::newRow(qPrintable(engine + " group")) << engine << "emp_titlegroupcode" << QVariant(60);
            QTest::newRow(qPrintable(engine + " leaving")) << engine << "emp_dimission_date" << QVariant("2026-01-01");
        }
    }
    void managerProtected()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QVERIFY2(open(), qPrintable(FSession->Error));
        auto edit = users();
        QVERIFY(edit->OpenRows("emp_code='manager'"));
        QVERIFY(edit->IsManagerRow());
        QVERIFY(!edit->MayDeleteCurrent());
        TDataSet* ds = edit->DataSet();
        QVERIFY(ds->IsReadOnly(field));
        QVERIFY(ds->Edit());
        QVERIFY(!ds->SetValue(field, value));  // the form cannot change it
        // Nor can a value that reaches the row some other way be saved.
        QVERIFY(ds->StoreValue(field, value));
        const TInfoEditResult r = edit->Save();
        QCOMPARE(r.Step, TInfoEditResult::Refused);
        QCOMPARE(r.Field, field);
        ds->Cancel();
        QCOMPARE(edit->DeleteCurrent().Message, QStringLiteral("不允许删除系统管理员。"));
        QCOMPARE(scalar("select count(*) from emp_info where emp_code='manager' and emp_dimission_date is null"),
                 QStringLiteral("1"));
        // The other fields of the row may change, the password among them.
        QVERIFY(ds->Edit());
        QVERIFY(ds->SetValue("emp_tel", "010-1"));
        QVERIFY(ds->SetValue("emp_pwd", "secret2"));
        QCOMPARE(edit->Save().Step, TInfoEditResult::Saved);
        QVERIFY(passwordWorks("manager", "secret2"));

        // A new row unlocks the fields; a name of the administrator in another case is taken.
        QVERIFY(!TInfoEdit::IsManagerName("boss") && TInfoEdit::IsManagerName(" Manager"));
        const TInfoEditResult taken = addUser(*edit, "MANAGER", "x");
        QCOMPARE(taken.Step, TInfoEditResult::Refused);
        QCOMPARE(taken.Message, QStringLiteral("用户编码 MANAGER 已经存在。"));
        QVERIFY(!edit->DataSet()->IsReadOnly("emp_code"));
    }

    // A user of region 0.001.002 sees and saves only rows of his region and below.
    void regionLimitedRows_data() { TestDb::AddEngineRows(); }
    void regionLimitedRows()
    {
        QVERIFY2(open("boss2", "pw"), qPrintable(FSession->Error));
        auto edit = users();
        QVERIFY(edit->SelectSql().contains(QStringLiteral(" AND emp_deptcode LIKE '0.001.002%'")));
        QVERIFY2(edit->OpenRows(), qPrintable(edit->LastError()));
        QCOMPARE(codes(*edit), (QStringList{"boss2", "clerk2"}));
        QVERIFY(edit->Append());
        QCOMPARE(edit->DataSet()->AsString("emp_deptcode"), QStringLiteral("0.001.002"));
        edit->DataSet()->Cancel();
        const TInfoEditResult outside = addUser(*edit, "west", "pw", "0.001.003");
        QCOMPARE(outside.Step, TInfoEditResult::Refused);
        QCOMPARE(outside.Field, QStringLiteral("emp_deptcode"));
        edit->DataSet()->Cancel();
        QCOMPARE(scalar("select count(*) from emp_info where emp_code='west'"), QStringLiteral("0"));
        QCOMPARE(addUser(*edit, "east", "pw", "0.001.002").Step, TInfoEditResult::Saved);
        QVERIFY(passwordWorks("east", "pw"));
    }

    // Staff who left are hidden until "全部员工"; "查询" finds login names and names.
    void inOfficeAndSearch_data() { TestDb::AddEngineRows(); }
    void inOfficeAndSearch()
    {
        QVERIFY2(open(), qPrintable(FSession->Error));
        QVERIFY(exec("update emp_info set emp_dimission_date='2025-12-31' where emp_code='clerk3'"));
        QVERIFY(exec("update emp_info set emp_dimission_date='1900-1-1' where emp_code='clerk2'"));
        auto edit = users();
        QVERIFY(edit->OpenRows());
        QCOMPARE(codes(*edit), (QStringList{"boss2", "clerk2", "manager"}));
        edit->SetOnlyInOffice(false);
        QCOMPARE(codes(*edit), (QStringList{"boss2", "clerk2", "clerk3", "manager"}));
        QCOMPARE(TInfoEdit::SearchCondition("o'b"), QStringLiteral("emp_code LIKE'%o''b%' OR emp_name LIKE'%o''b%'"));
        QVERIFY(edit->OpenRows(TInfoEdit::SearchCondition("业务")));
        QCOMPARE(codes(*edit), (QStringList{"clerk2", "clerk3"}));
    }

    // emp_info, member and itemset are for administrators; the other settings tables
    // every user may read, and those with SYS.OTHER.ADM change. The editor refuses what
    // the menu would not offer.
    void rights_data() { TestDb::AddEngineRows(); }
    void rights()
    {
        QVERIFY2(open("clerk2", "pw"), qPrintable(FSession->Error));
        QVERIFY(!TInfoEdit::MayOpen(data(), "emp_info"));
        QVERIFY(!TInfoEdit::MayOpen(data(), "member"));
        QVERIFY(!TInfoEdit::MayOpen(data(), "tableinfo"));
        QVERIFY(TInfoEdit::MayOpen(data(), "AwardSet"));
        QVERIFY(!TInfoEdit::MayWrite(data(), "AwardSet"));
        {
            auto edit = users();
            QVERIFY(!edit->OpenRows());
            QVERIFY(!edit->Append());
            QVERIFY(exec("insert into awardset (awardname, awardscore) values ('雨伞', 100)"));
            TInfoEdit awards(data(), "AwardSet");
            QVERIFY2(awards.OpenRows(), qPrintable(awards.LastError()));
            QVERIFY(awards.DataSet()->Locate(QStringLiteral("awardname"), QStringLiteral("雨伞")));
            QVERIFY(!awards.Append());
            QCOMPARE(awards.LastError(), QStringLiteral("您没有权限修改此类数据。"));
            // An edit typed into the form is refused at the save, and so is a deletion.
            QVERIFY(awards.DataSet()->Edit());
            awards.DataSet()->SetValue("awardscore", 5);
            const TInfoEditResult saved = awards.Save();
            QCOMPARE(saved.Step, TInfoEditResult::Refused);
            QCOMPARE(saved.Message, QStringLiteral("您没有权限修改此类数据。"));
            awards.DataSet()->Cancel();
            QCOMPARE(awards.DeleteCurrent().Step, TInfoEditResult::Refused);
            QCOMPARE(scalar("select awardscore from awardset where awardname='雨伞'"), QStringLiteral("100"));
        }
        QVERIFY2(open("boss2", "pw"), qPrintable(FSession->Error));
        QVERIFY(TInfoEdit::MayWrite(data(), "AwardSet"));
        TInfoEdit awards(data(), "AwardSet");
        QVERIFY2(awards.OpenRows(), qPrintable(awards.LastError()));
        QVERIFY(awards.Append());
        awards.DataSet()->SetValue("awardname", QStringLiteral("保温杯"));
        awards.DataSet()->SetValue("awardscore", 300);
        QCOMPARE(awards.Save().Step, TInfoEditResult::Saved);
        QCOMPARE(scalar("select awardscore from awardset where awardname='保温杯'"), QStringLiteral("300"));
        QCOMPARE(awards.Caption(), QStringLiteral("奖品编辑"));
    }

    // A field that fails its Dictionary check refuses the save and names the field.
    void invalidField_data() { TestDb::AddEngineRows(); }
    void invalidField()
    {
        QVERIFY2(open(), qPrintable(FSession->Error));
        auto edit = users();
        QVERIFY(edit->OpenRows());
        QVERIFY(edit->Append());
        edit->DataSet()->SetValue("emp_code", "nobody");
        edit->DataSet()->SetValue("emp_pwd", "pw");
        const TInfoEditResult r = edit->Save();
        QCOMPARE(r.Step, TInfoEditResult::Invalid);
        QCOMPARE(r.Field.toLower(), QStringLiteral("emp_name"));
        QCOMPARE(edit->DataSet()->State(), TDataSet::dsInsert);
        QCOMPARE(edit->DataSet()->AsString("emp_pwd"), QStringLiteral("pw"));
    }

    // A table caption saved in TableInfo becomes the caption of the table's rights, in
    // the same transaction.
    void tableInfoCaptions_data() { TestDb::AddEngineRows(); }
    void tableInfoCaptions()
    {
        QVERIFY2(open(), qPrintable(FSession->Error));
        TInfoEdit tables(data(), "TableInfo");
        QVERIFY2(tables.OpenRows("tablename='t_familymember'"), qPrintable(tables.LastError()));
        QCOMPARE(tables.DataSet()->RecordCount(), 1);
        QVERIFY(tables.DataSet()->Edit());
        tables.DataSet()->SetValue("displayname", QStringLiteral("家庭成员表"));
        QCOMPARE(tables.Save().Step, TInfoEditResult::Saved);
        QCOMPARE(scalar("select count(*) from rights_info where rights_code like '%.FAMILYMEMBER' and "
                        "rights_name<>'家庭成员表'"),
                 QStringLiteral("0"));
        QVERIFY(scalar("select count(*) from rights_info where rights_name='家庭成员表'").toInt() > 0);
    }
};

QTEST_GUILESS_MAIN(TestInfoEdit)
#include "tst_infoedit.moc"
