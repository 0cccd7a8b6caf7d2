#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class TQData;
class TTableInfos;

// The repairs the program makes to the business database by itself: the list of
// record tables with their foreign keys to cm, start-up column fixes, combo fields
// without a drop-down list, columns added or widened by the field definitions, and
// the administrator's one-shot patch script.
//
// Every statement may fail: the failure is written to the daily log and the next
// step runs. A repair the connected role may not make (a user of a server that enforces
// each user's rights) is not tried: it waits, with one line in the log, for an
// administrator's session. A missing foreign key and the outcome of ModifyColumn are for the user:
// they are kept as notes (TakeNotes), which the caller shows; the upkeep itself
// shows nothing.
class TSchemaUpkeep {
public:
    // A text for the user.
    struct TUpkeepNote {
        enum class TKind { Info, Warning, Error };
        TKind Kind = TKind::Info;
        QString Text;
    };

    explicit TSchemaUpkeep(TQData* data);
    ~TSchemaUpkeep();
    TSchemaUpkeep(const TSchemaUpkeep&) = delete;
    TSchemaUpkeep& operator=(const TSchemaUpkeep&) = delete;

    // The candidate record tables in page order; Class and Attend only with the
    // course tables.
    static QStringList RecordTableCandidates(bool withCourseTables);

    // Builds the record table list (each candidate that exists and has a TableInfo
    // row, once, spelled as TableInfo spells it), gives each its foreign key to cm,
    // sets the score table flags of the data module and creates TableInfos from the
    // list (owned here, handed to TQData::SetTableInfos). False with `error` when
    // TableInfo cannot be read; the list is then empty.
    bool BuildTableList(QString* error = nullptr);
    QStringList Tables() const { return FTables; }
    TTableInfos* TableInfos() const { return FTableInfos.get(); }

    // Adds `table` to `list` when it exists, has a TableInfo row and is not listed yet,
    // and gives it the cascading foreign key (fcm_areaname, fcm_id) → cm when it has
    // none. True when the table was added (also when the key could not be made: then
    // "表：" + display name + "没有建立外键关系！" is noted as a warning).
    // On SQLite, which cannot add a constraint to a table, the table is rebuilt with
    // its rows, indexes and triggers inside one transaction; rows without a customer
    // make it fail on both engines and leave the table as it was.
    bool AddForeignKeyToCm(QStringList& list, const QString& table);

    // The start-up column fixes. Each step looks at the schema first, so on a current
    // database nothing is run.
    void ApplySchemaFixes();

    // Gives every combo field whose DisplayItem is NULL or names a missing user list a
    // new empty list named after the field's caption. Returns how many were repaired.
    int RepairUserTypes();

    // Adds a column when it is missing (type as the field definitions write it:
    // "int", "bigint", "bit", "datetime", "Varchar(100)", …; empty = only register)
    // and registers it in Dictionary when the table has a TableInfo row and the
    // column no Dictionary row. False when the column could not be added.
    bool AddColumn(const QString& table, const QString& column, const QString& type, const QString& caption);

    // Runs and then deletes the patch script (default: "LittlePatch.sql" in the data
    // folder). Only for administrators: without `isAdministrator` nothing happens and
    // the file stays. Batches are separated by lines holding only "go" (any case);
    // text after the last such line is not run; "--" starts a comment to the end of
    // the line. Each batch runs in its own transaction; after a failing batch nothing
    // more runs and the log says how many batches were left out. True when every
    // batch ran (also when there is no script).
    static bool RunLittlePatch(TQData* data, bool isAdministrator, const QString& file = QString());
    static QString LittlePatchFile();
    // The batches RunLittlePatch runs, in order.
    static QStringList PatchBatches(const QString& scriptText);

    // Widens a varchar column and stores its caption. Shrinking is refused ("为了避免
    // 数据丢失，不允许减小字段长度。") but the caption is still stored. How the column
    // is widened is the dialect's (TDBClass::WidenVarcharSql). The schema facts are
    // read again afterwards. Notes: the refusal (info), then "字段修改成功！…" (info)
    // or "关键字段等的长度不能被修改。" (error).
    enum class TModifyResult { Nothing, Modified, ShrinkRefused, Failed };
    TModifyResult ModifyColumn(const QString& table, const QString& column, int newLength, int oldLength,
                               const QString& caption);

    // The notes gathered since the last call, oldest first; the list is emptied.
    QList<TUpkeepNote> TakeNotes();

private:
    bool liveColumnExists(const QString& table, const QString& column);
    // Whether this session may make the repair of `step`: a user whose role may not
    // change the table (a server where the database enforces each user's rights)
    // leaves it to an administrator's session; the first such step is logged.
    bool mayAlter(const QString& table, const QString& step);
    bool mayWrite(const QStringList& tables, const QString& step);
    void leaveToAdministrator(const QString& step, const QString& table);
    bool FLeftLogged = false;
    QString columnType(const QString& type) const;

    TQData* FData;
    QStringList FTables;
    std::unique_ptr<TTableInfos> FTableInfos;
    QList<TUpkeepNote> FNotes;
};
