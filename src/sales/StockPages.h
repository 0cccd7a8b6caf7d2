#pragma once
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDBClass;
class TQData;

// How an entry column of a stock page is typed and checked.
enum class TStockEntryKind {
    DateTime,  // a date with time; preset to now
    Quantity,  // a number; preset "0" (newQty: the current stock)
    OrderNo,   // a whole number; preset "0"; empty stores nothing (null)
    Text,      // free text; preset empty
};

struct TStockEntryColumn {
    QString Name;
    TStockEntryKind Kind = TStockEntryKind::Text;
    bool ReadOnly = false;
};

// One page of the stock window. Pages 1–4 look at stock and products, 2–4 store what
// is entered into their target table, 5–7 list the history. Row 8 is no page: it is
// the sales lines (gm) that pages 5 and 6 add to their lists (returns count as goods
// in, sales as goods out).
struct TStockPage {
    int Number = 0;
    QString Caption;
    QString Hint;  // lines separated by CR LF
    QString SourceTable;
    QString ProductField;
    QString DateField;
    QString ExtraColumns;  // "{stock}" stands for the product's current stock (dialect SQL)
    QList<TStockEntryColumn> EntryColumns;
    QString TargetTable;

    bool Stores() const { return !TargetTable.isEmpty(); }
    int EntryIndex(const QString& name) const;  // -1 when the page has no such entry column
};

// What the query bar of a page asks for.
struct TStockFilter {
    QString Product;  // part of the product name; empty: every product
    bool UseFrom = false;
    QDate From;
    bool UseTo = false;
    QDate To;
};

// The page table of the stock window and the SQL built from it.
class TStockPages {
public:
    static constexpr int GuidePage = 0;
    static constexpr int LastPage = 7;
    static constexpr int SalesLines = 8;

    // Pages 0–7 and the sales-line row 8.
    static const QList<TStockPage>& All();
    // The page or row `number` (0–8); page 0 for any other number.
    static const TStockPage& Page(int number);
    // The guide's radio text of a page: caption + "(&" + number + ")    " + hint.
    static QString GuideText(int number);

    // The extra columns of `page` in the dialect's SQL.
    static QString ExtraColumns(const TDBClass& dialect, const TStockPage& page);
    // The query of a page: its product, extra columns and conditions; pages 5 and 6
    // joined to the sales lines; pages with a date field newest first. Every typed
    // value passes through the quoting function.
    static QString PageSql(const TDBClass& dialect, int page, const TStockFilter& filter);

    // The caption of a column read by a page: the dictionary's display name of the
    // field in the page's source table, else the program's own name of a stock
    // column, else the field's name.
    static QString ColumnCaption(TQData* data, int page, const QString& field);
    // The label of the date range: the date field's caption + "从"; empty without one.
    static QString DateLabel(TQData* data, int page);

    // The preset of an entry column in a row whose second column holds `secondColumn`.
    static QString Preset(const TStockEntryColumn& column, const QVariant& secondColumn,
                          const QDateTime& now = QDateTime::currentDateTime());

    // A number as the grid shows it: empty as "0", no needless decimals.
    static QString NumberText(const QVariant& value);

private:
    static QString pageQuery(const TDBClass& dialect, const TStockPage& page, const TStockFilter& filter);
};
