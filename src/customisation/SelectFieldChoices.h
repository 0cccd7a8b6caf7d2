#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class TDBClass;
class TQData;

// The choices of the field chooser: for each table of a list (the tables of an
// import) the fields a user may fill, that is the fields of its input order that
// are not read-only, by caption. Window-free: the chooser window shows one page per
// table and asks Find() where a preset text points.
class TSelectFieldChoices {
public:
    struct TField {
        QString Name;     // Dictionary.FieldName, lower case
        QString Caption;  // Dictionary.DisplayName
    };
    struct TTable {
        int Index = -1;   // position in the list the choices were loaded from
        QString Name;
        QString Caption;
        QList<TField> Fields;
    };
    struct TMatch {
        int Page = -1;   // index into Tables()
        int Field = -1;  // index into that table's Fields
        bool Found() const { return Page >= 0 && Field >= 0; }
    };

    // Reads the choices of each table (captions in the same order). A table without
    // a TableInfo row or without choosable fields gets no page. False with
    // LastError() when a read failed.
    bool Load(TQData* data, const QStringList& tables, const QStringList& captions);
    void SetTables(const QList<TTable>& tables) { FTables = tables; }
    const QList<TTable>& Tables() const { return FTables; }
    QString LastError() const { return FError; }

    // The query of one table's choices; the table name is bound twice (two "?").
    static QString DictionarySql(const TDBClass* dialect);

    // Where a text points: "table caption" + blank + "field caption" selects that
    // field of that table; any other text is looked up as a field caption in every
    // table. The first match.
    TMatch Find(const QString& text) const;

private:
    QList<TTable> FTables;
    QString FError;
};
