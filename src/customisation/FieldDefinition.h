#pragma once
#include "customisation/FieldKinds.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TQData;

// What "保存" of the layout window writes for one table.
struct TLayoutSave {
    QString Table;
    QString InputOrderText;       // LayoutText::InputOrderText
    QStringList DisplayFields;    // field names, in list order
    QString OldCaption;
    QString NewCaption;
};

// The changes the field definition windows make to the business database and its
// dictionary. Window-free: every operation returns success and leaves the reason in
// LastError() (also written to the daily log). Names from metadata are checked as
// plain names; values are quoted; changes of more than one statement run in one
// transaction.
class TFieldDefinition {
public:
    explicit TFieldDefinition(TQData* data);

    // "增加字段": a varchar(50) column named table + "_NEW_COLUMN_" + n (n the first
    // number free among the table's columns and dictionary rows) with its Dictionary
    // row (caption, `string`). The new name, or empty.
    QString AddTextField(const QString& table, const QString& caption);
    // The new-column dialog's column: the column (with its default for the rows there
    // are) and its Dictionary row, together. The new name, or empty.
    QString AddColumn(const QString& table, const TNewColumn& column);
    // The statements AddColumn runs (for a name already chosen).
    QStringList AddColumnSql(const QString& table, const QString& name, const TNewColumn& column) const;

    // A new user list for a field turned into a drop-down: UserType row with
    // max(TypeID)+1 (at least 1), the caption and the field between dots. The new
    // TypeID, or -1.
    int NewUserList(const QString& table, const QString& field, const QString& caption);
    // User lists of the new-column dialog: add (new id), rename, delete (with items).
    int AddUserList(const QString& title, const QString& table = QString(), const QString& field = QString());
    bool RenameUserList(int typeId, const QString& title);
    bool DeleteUserList(int typeId);
    // Stores the items of a user list: a missing UserType row is made with this id,
    // then the items are replaced by the non-empty lines (ItemID = line number).
    bool SaveUserListItems(int typeId, const QString& caption, const QString& table, const QString& field,
                           const QStringList& lines);

    // The user lists (list -8): (title, code) sorted by title.
    QList<QPair<QString, int>> UserLists();

    // Input order, the all-users display row and a changed caption (with the rights
    // named after the table), in one transaction. The data module's table
    // dictionary is read again afterwards.
    bool SaveLayout(const TLayoutSave& save);

    // Widens a text column and stores its caption (TSchemaUpkeep::ModifyColumn);
    // the note for the user in `note`.
    bool ModifyColumn(const QString& table, const QString& field, int newLength, const QString& caption,
                      QString* note);
    // The longest text column the dialog allows.
    static int MaxColumnLength() { return 5000; }

    QString LastError() const { return FLastError; }

private:
    bool fail(const QString& operation, const QString& error);
    bool runAll(const QStringList& statements, const QString& operation);
    QStringList takenNames(const QString& table);

    TQData* FData;
    QString FLastError;
};
