#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class TQData;
class TConditions;

// One saved query scheme: a row of QueryDescription.
struct TQueryScheme {
    int ID = 0;
    QString Name;
    QString Condition;  // the where expression at save time
    QString Remark;     // the scheme text of the condition builder
    QString UserCode;   // owner, or "0.001" for a public scheme
    bool IsPublic() const;
    // The kind digit of the scheme text (0 快捷查询, 1 组合查询, 2 高级查询, 3), -1 when none.
    int Kind() const;
};

// The saved query schemes of the logged-in user, window-free: listing, saving,
// loading and deleting rows of QueryDescription. Failures return false / empty,
// are logged and leave the reason in LastError().
class TQuerySchemes {
public:
    // The owner of public schemes (the whole company's region code).
    static QString PublicOwner() { return QStringLiteral("0.001"); }
    // The kind digit of a scheme text, -1 when the text has none.
    static int KindOf(const QString& schemeText);
    // The kind rule: a scheme of kind k loads on tab t only when k <= t.
    static bool KindLoadsOn(int kind, int tabIndex) { return kind >= 0 && kind <= tabIndex; }

    explicit TQuerySchemes(TQData* data);

    QString UserCode() const;      // the logged-in user's code
    bool IsAdministrator() const;  // right SYS, or the user manager

    // The schemes of the load and delete menus: the user's own, and for an
    // administrator the public ones too; in ID order. `ok` false on a read error.
    QList<TQueryScheme> List(bool* ok = nullptr);
    // The user's own and every public scheme (what quick queries and reminders offer).
    QList<TQueryScheme> ListVisible(bool* ok = nullptr);
    // The distinct names of the user's own schemes (suggestions of the name dialog).
    QStringList OwnNames();

    // Reads one scheme the user may see; false when there is none.
    bool Load(int id, TQueryScheme* scheme);
    // Loads a scheme into the condition builder on `tabIndex`; false with the message
    // to show (LastError()).
    bool LoadInto(int id, TConditions* conditions, int tabIndex);

    // Saves under `name`: owner is the user, or the public owner when an administrator
    // asks for it (a non-administrator's request for public is refused). A scheme of
    // the same owner and name is replaced. The new ID, or -1 (LastError()).
    int Save(const QString& name, const QString& condition, const QString& schemeText, bool makePublic = false);
    // Builds the where expression and scheme text from `conditions` (checked first)
    // and saves them; -1 with the message to show in LastError().
    int SaveConditions(const QString& name, TConditions* conditions, int tabIndex, bool makePublic = false);
    // Deletes a scheme: the user's own, or any for an administrator. False when there
    // was nothing the user may delete.
    bool Delete(int id);

    QString LastError() const { return FLastError; }

private:
    QList<TQueryScheme> select(const QString& where, const QVariantList& params, bool* ok);
    bool fail(const QString& operation, const QString& error);

    TQData* FData;
    QString FLastError;
};
