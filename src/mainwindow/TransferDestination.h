#pragma once
#include <QString>
#include <QStringList>

class TQData;

// The rules of the upper panel of the transfer dialog ("目的区域/部门编号：", the user
// drop-down and "目的地区名称："), without the window: users are entries
// "number-name", the number is a prefix of at most 9 characters, and regions are
// found by name in the user's part of the region tree.
class TTransferDestination {
public:
    explicit TTransferDestination(TQData* data);

    // Typed text of more than two characters: every non-digit becomes "0".
    static QString NormalizeNumber(const QString& text);
    // The entry that begins with the number's first three digits and "-"; -1 when none
    // (or the number is shorter than three characters).
    static int UserIndexForNumber(const QStringList& entries, const QString& number);
    // The user's number put in front of the text in place of its first three characters.
    static QString PrefixWithUser(const QString& entry, const QString& text);
    static QString UserNumber(const QString& entry);  // before the first "-"
    static QString UserName(const QString& entry);    // after the first "-"
    // An entry of the region drop-down: the region's name and, after a blank, a child's name.
    static QString RegionChoice(const QString& name, const QString& child = QString());
    static void SplitRegionChoice(const QString& entry, QString* name, QString* child);

    // Users of the drop-down: leadcus_code ("001" when empty) + "-" + name, by number.
    QStringList UserEntries();
    // The region of that name within the user's region (the first by code); empty
    // when there is none. With `parentCode` only its direct children are looked at.
    QString RegionCodeByName(const QString& name, const QString& parentCode = QString());
    // The drop-down for a user's region: the name, then name + " " + child name for each
    // child region (empty when no region has the name).
    QStringList RegionChoices(const QString& name);

private:
    TQData* FData;
};
