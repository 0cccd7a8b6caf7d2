#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class TDataSet;
class TFieldRules;
class TQData;
class TTableInfo;

// A settings table the information editor is offered for, with its entry of the
// "设置(&S)" menu. Administration tables need the right SYS.OTHER.ADM.
struct TInfoEditTable {
    QString Table;
    QString Caption;      // the menu entry
    QString CommandName;  // the menu action's object name
    bool NeedsAdmin = false;
};

// What a save or a delete of the information editor came to.
struct TInfoEditResult {
    enum TStep {
        Saved,     // written
        Nothing,   // nothing was being edited
        Invalid,   // a field failed its Dictionary check (Field names it)
        Refused,   // a rule of the table refused it (rights, region, the administrator row, …)
        Failed,    // the database did not take it (Message holds its error)
    };
    TStep Step = Nothing;
    QString Message;  // what to tell the user
    QString Field;    // Invalid: the failing field

    bool Ok() const { return Step == Saved || Step == Nothing; }
};

// The window-free part of the information editor: one settings table read through its
// data dictionary into a dataset that the generated form and the grid show, with the
// rules of a save. The staff table emp_info is the user administration of the system:
//
//  - rows: every column of the table; a table with a region field (a Dictionary field
//    of list -1) shows only the rows of the user's own region and below, and a row can
//    only be saved with a region there. Password fields (Dictionary type "password")
//    are read as the empty text: a stored password is never shown.
//  - a password typed into emp_pwd is stored as a salted hash (PasswordHash); a new
//    user needs one. Leaving the field empty keeps the stored password. Hashes do not
//    depend on the login name, so renaming a login keeps its password; a password
//    still held in the older DES form, which does, is rewritten as a hash of the same
//    password when the login is renamed.
//  - the administrator row (emp_code "manager", any case) cannot be deleted, and its
//    code, name, region, group and date of leaving cannot be changed; no other login
//    may take a name that differs from an existing one only in case.
//  - a user is saved or deleted only within the bounds of the logged-in administrator
//    (TUserBounds): not manager unless he is manager, only users of his region and
//    below, no group with a right he lacks.
//  - emp_info, member and itemset need SYS.OTHER.ADM (or the administrator). The other
//    settings tables every user may open and read; writing them needs SYS.OTHER.ADM
//    too (the administrator's right, as the server's grants have it), else the save,
//    the new row and the deletion are refused with NoWriteRight.
class TInfoEdit {
public:
    // The settings tables, in menu order.
    static QList<TInfoEditTable> Tables();
    // Whether the logged-in user may open the editor on `table`.
    static bool MayOpen(TQData* data, const QString& table);
    // Whether he may also add, change and delete its rows.
    static bool MayWrite(TQData* data, const QString& table);
    static const QString NoWriteRight;  // "您没有权限修改此类数据。"

    TInfoEdit(TQData* data, const QString& table);
    ~TInfoEdit();
    TInfoEdit(const TInfoEdit&) = delete;
    TInfoEdit& operator=(const TInfoEdit&) = delete;

    QString Table() const { return FTable; }
    bool IsUsers() const { return FUsers; }
    TQData* Data() const { return FData; }
    TTableInfo* Info() const { return FInfo; }
    TDataSet* DataSet() const { return FDataSet.get(); }
    TFieldRules* Rules() const { return FRules.get(); }
    // The window title: the table's caption followed by "编辑".
    QString Caption() const;
    // The Dictionary field of list -1 (a region code), empty when none.
    QString RegionField() const { return FRegionField; }
    // The Dictionary fields of type password.
    QStringList PasswordFields() const { return FPasswordFields; }
    // The key column of the table (its identity column).
    QString KeyField() const { return FKeyField; }

    // --- reading ---
    QString SelectSql(const QString& condition = QString()) const;
    bool OpenRows(const QString& condition = QString());
    QString Condition() const { return FCondition; }
    // emp_info: only staff in office (no date of leaving) are shown while set.
    void SetOnlyInOffice(bool on);
    bool OnlyInOffice() const { return FOnlyInOffice; }
    static bool InOffice(const QVariant& dimissionDate);
    // The condition of "查询": login names or names containing `text`.
    static QString SearchCondition(const QString& text);

    // --- rows ---
    // A new row: Dictionary defaults, the user's region; for emp_info the code ranges
    // 000–999 and the next code prefix.
    bool Append();
    // The prefix after the largest one in use ("005" → "006", none → "001", "999" → "000").
    static QString NextLeadCusCode(const QVariant& largest);
    static bool IsManagerName(const QString& loginName);
    // The fields of the administrator row that cannot be changed.
    static QStringList ManagerFields();
    // The current row is the administrator row (by its stored login name).
    bool IsManagerRow() const;
    bool MayDeleteCurrent() const { return !IsManagerRow(); }
    // Marks the administrator row's fields read-only while it is current (done after
    // every move of the dataset).
    void LockManagerFields();

    // Posts the current row: the Dictionary checks, the table's rules, the password, in
    // one transaction with what belongs to it. A row not being edited is Nothing.
    TInfoEditResult Save();
    // Deletes the current row (the caller has asked); the administrator row is refused.
    TInfoEditResult DeleteCurrent();

    QString LastError() const { return FLastError; }

    // Work factor of the password hashes written (tests lower it).
    int HashIterations;

    static const QString SavedText;          // "保存成功"
    static const QString SaveFailedText;     // "数据保存失败"
    static const QString NoManagerDelete;    // "不允许删除系统管理员。"

private:
    bool mayEdit(TInfoEditResult* result) const;
    // The checks of a save that change nothing; false with *result filled.
    bool check(TDataSet& ds, TInfoEditResult* result);
    // Brings typed passwords into the stored form; false with *result filled.
    bool preparePasswords(TDataSet& ds, TInfoEditResult* result);
    bool beforePost(TDataSet& ds);
    void newRecord(TDataSet& ds);
    bool updateRightsCaptions(TDataSet& ds);
    void reloadLists();
    bool storedLoginTaken(const QString& loginName, const QVariant& key) const;
    // Deletes the current user row, with his server role where the database keeps one;
    // false with FLastError (or the dataset's error).
    bool deleteUser();

    TQData* FData;
    QString FTable;
    bool FUsers = false;
    TTableInfo* FInfo = nullptr;
    std::unique_ptr<TDataSet> FDataSet;
    std::unique_ptr<TFieldRules> FRules;
    QString FRegionField;
    QStringList FPasswordFields;
    QString FKeyField;
    QString FCondition;
    bool FOnlyInOffice = true;
    QString FLastError;
};
