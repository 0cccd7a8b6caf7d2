#pragma once
#include <QString>
#include <QStringList>

// The rights under "其他功能" (SYS.OTHER.*, see db/seed/100_rights.sql), by the numbers
// the program has always used for them. Administrator is not a SYS.OTHER right: it
// is the right "SYS" (系统管理员) or the user named manager.
enum class TOtherRight {
    Administrator = 0,          // SYS, or the user manager
    ChangeCustomers = 1,        // SYS.OTHER.CHANGE     客户调整
    CheckDuplicates = 2,        // SYS.OTHER.REPEAT     信息查重
    SeeSubRegions = 3,          // SYS.OTHER.DOWN       查看下级地区
    ChangeImportantFields = 4,  // SYS.OTHER.IMPORTANT  修改重要字段
    BatchUpdate = 5,            // SYS.OTHER.UPDATE     批量更新
    MaintainRegions = 6,        // SYS.OTHER.SETAREA    地区维护
    SystemManagement = 7,       // SYS.OTHER.ADM        系统管理
    SearchAllCustomers = 8,     // SYS.OTHER.SEARCHALL  查找全部客户
    SendSms = 9,                // SYS.OTHER.SMS        短信发送
    Orders = 20,                // SYS.OTHER.BILL       订单管理
    Stock = 21,                 // SYS.OTHER.STOCK      库存管理
};

// The rights of the logged-in user: the Rights_Code list of the user's permission
// group, and the questions the windows ask of it. Codes are matched exactly; the
// kind -1 asks whether any right of the family is there.
class TUserRights {
public:
    void SetRights(const QStringList& codes) { FCodes = codes; }
    const QStringList& Codes() const { return FCodes; }

    // kind 1 add (SYS.ADD.T), 2 modify (SYS.MOD.T), 3 delete (SYS.DEL.T), -1 any SYS.
    bool HasTableRight(const QString& table, int kind) const;
    // kind 1 query (SYS.QUE.T), 2 export (SYS.EXCEL.T), 3 print (SYS.PRI.T), -1 any SYS.
    bool HasQueryRight(const QString& table, int kind) const;
    // kind 1 export, 2 print, 3 query (SYS.ANALYZE.*), -1 any of them.
    bool HasAnalyzeRight(int kind) const;
    // `loginName`: the user's, for the administrator check.
    bool HasOtherRight(TOtherRight right, const QString& loginName) const;
    static QString RightsTableWord(const QString& table);  // t_familymember → FAMILYMEMBER

private:
    bool hasExact(const QString& code) const { return FCodes.contains(code); }
    bool hasPrefix(const QString& prefix) const;

    QStringList FCodes;
};
