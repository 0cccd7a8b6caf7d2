#pragma once
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <set>
#include <utility>

class TMemberScore;
class TQData;
class TTableInfos;

// Brings customers and their detail rows (purchases, follow-ups, ...) into the
// database from the rows of a sheet: row 0 holds the headers, every further row
// becomes one customer in cm plus one row in each detail table it has values for.
// Window-free: the import wizard and `norvale-cli import` drive it.
//
// Row numbers in messages are those of the grid the user sees: the header row is
// row 1, the first data row row 2 (sheet row index + 1).
//
// The rows are written in one batch transaction. Each data row is converted and
// checked whole before its first write, and a row that fails leaves nothing of itself
// behind: on SQLite what it wrote before a refused statement is deleted again by the
// ids it got, on PostgreSQL the row is a savepoint. The run goes on with the next row.
// The rows created by a run are recorded, so the last run can be undone.
class TImportEngine {
public:
    enum TKind { KindText = 1, KindNumber = 6, KindDate = 11 };
    // 0 add every row, 1 skip duplicates, 2 add the detail rows of a row with exactly
    // one stored match to that customer.
    enum TMode { ModeAdd = 0, ModeSkip = 1, ModeAppend = 2 };
    // RowEmpty: a row without any value, passed over and not counted.
    enum TRowResult { RowSuccess, RowFailure, RowDuplicate, RowEmpty };

    struct TColumn {
        bool Mapped = false;
        int Table = -1;
        QString Field;    // lower case
        QString Caption;  // the field's Dictionary caption
        int Kind = KindText;
        bool Shared = false;
        QString Header;   // as shown: table caption, blank, field caption
    };

    struct TSettings {
        QString Region;      // region code of the new customers
        QString AreaText;    // the region's caption
        QString StaffEntry;  // "prefix-name"
        QStringList DedupFields{QStringLiteral("cm_name"), QStringLiteral("cm_tel")};
        int Mode = ModeAppend;
        int StartRow = 2;    // first grid row imported
        QString Seller;      // 营业员 (femp)
        QDateTime BuyDate;   // 购买日期 (fdate)
        QString BuyPlace;    // 购买地点 (fzgname); the area text when empty
        QString Product = QStringLiteral("产品");  // 购买产品 (fboug1)
        QDateTime FollowDate;  // 跟踪日期 (fbdate)
        QString Follower;    // 跟踪人 (fempname)
        int DateOffsetSeconds = 0;  // added to the two dates
    };

    struct TResult {
        int Successes = 0;
        int Failures = 0;
        int Duplicates = 0;
        bool Cancelled = false;
        QStringList Messages;        // one line per failed row
        QList<int> RowResults;       // per imported grid row (start row first): TRowResult
    };

    explicit TImportEngine(TQData* data);
    ~TImportEngine();
    TImportEngine(const TImportEngine&) = delete;
    TImportEngine& operator=(const TImportEngine&) = delete;

    // The tables of the import: cm first, then the detail tables.
    QStringList Tables() const { return FTables; }
    QString TableCaption(int table) const;
    QString LastError() const { return FError; }

    // Maps the columns from their headers: "table.field", a field name or a caption
    // (tried table by table; a field already mapped by an earlier column is passed
    // over). Empty headers stay unmapped.
    void MapHeaders(const QStringList& headers);
    // Maps one column to `table.field` (empty: unmapped). False when there is no such field.
    bool SetColumn(int column, const QString& tableDotField);
    const QList<TColumn>& Columns() const { return FColumns; }
    // The remembered mapping: "table.field" per column, empty for unmapped ones.
    QString MappingText() const;
    // Headers to map from: the remembered entries when their number equals the
    // number of headers, else the headers themselves.
    static QStringList HeadersWithRemembered(const QStringList& headers, const QString& remembered);
    // The remembered mapping of the settings (INI SETUP/IMPORTFIELD).
    static QString RememberedMapping();
    static void RememberMapping(const QString& text);

    // The checks before importing (every column mapped, the name given, values of the
    // right kind and not longer than their columns); false with the message (and the
    // grid row and column, 1-based, of the faulty cell).
    bool Check(const QList<QVariantList>& rows, int startRow, QString* message, int* row = nullptr,
               int* column = nullptr) const;
    // The warning about columns mapped to the same field; empty when there is none.
    QString SameFieldWarning() const;

    // Imports the rows from settings.StartRow on. `progress(done, total, result)`
    // returns false to cancel (the rows done so far stay). False only when the run
    // could not start or commit (LastError()); a user who may not write the run's
    // record (t_option) gets DatabaseErrorText::NoRight before any row is written.
    bool Run(const QList<QVariantList>& rows, const TSettings& settings, TResult* result,
             const std::function<bool(int done, int total, const TResult& result)>& progress = {});
    // The progress text of the wizard.
    static QString ProgressText(int done, int total, const TResult& result);

    // Deletes what the last run created (one transaction). False with the reason
    // when there is no run to undo or the delete failed.
    static bool UndoLast(TQData* data, QString* message, int* customers = nullptr, int* details = nullptr);

private:
    struct TPrepared;
    bool fail(const QString& text);
    QVariant convert(const TColumn& column, const QString& text, bool* ok) const;
    int columnLength(const TColumn& column) const;  // varchar length of the column's field; 0 none
    // Totals, points and levels of the customers a run gave point-carrying rows.
    bool recomputeScored(TMemberScore& scoring, const QSet<QPair<QString, QString>>& customers,
                         const QString& region);
    int importRow(const QVariantList& cells, int gridRow, const TSettings& settings, TPrepared& prepared,
                  QStringList* messages);
    // Deletes what the current row wrote before it failed.
    void takeBack(TPrepared& prepared);

    TQData* FData;
    std::unique_ptr<TTableInfos> FOwnInfos;  // when the data module has none
    TTableInfos* FInfos = nullptr;
    QStringList FTables;
    QStringList FTableCaptions;
    QList<QStringList> FTableColumns;  // lower case
    QStringList FIdentities;           // auto-increment column of each table
    QList<TColumn> FColumns;
    QString FError;
};
