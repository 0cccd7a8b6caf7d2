#pragma once
#include <QHash>
#include <QString>

class TQData;

// The numbered lists of the drop-downs, kept per connection. A list is its display
// items, one a line, and for the system lists (negative numbers) the values that go
// with them:
//   -1 regions (indented names; dept_code)     -2, -4 staff ("number-name"; number)
//   -3 products                                -5 permission groups
//   -6 product kinds                           -7 tables (DisplayName; TableName)
//   -8 the titles of the lists (the system lists first, then UserType)
//   -9 colours (1–16)                          -10 point forms (empty)
//   -11 gifts   -12 point styles   -13 awards  -14 stores   -20 subjects
//   n >= 0: the items of user list n (usertypeitem).
// An empty list is not kept, so it is read again the next time it is asked for.
class TNumberedLists {
public:
    explicit TNumberedLists(TQData* data);

    void LoadList(int n, bool reload);
    QString GetListItems(int n);
    QString GetListValues(int n) const;
    void SetListItems(int n, const QString& text);
    // The value of a display text (the text itself when the list has no such item).
    QString TextToCode(int n, const QString& displayText);
    // The display text of a value (the value itself when the list has no such value).
    QString CodeToText(int n, const QString& code);
    static QString ColourListItems();
    void Clear();

private:
    TQData* FData;
    QHash<int, QString> FListItems;
    QHash<int, QString> FListValues;
};
