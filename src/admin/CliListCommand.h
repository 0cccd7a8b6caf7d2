#pragma once
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVariant>

class TQData;
class TDataSet;

// `norvale-cli list` and `norvale-cli find`: the rows the main window would show for a
// table view and a region, or for the quick-find bar — the same SQL builders and the
// same scope — written as tab-separated text, CSV or .xlsx.
class TCliListCommand {
public:
    struct TListOptions {
        QString Table = QStringLiteral("cm");
        QString Region;          // empty: the user's own region
        bool SubRegions = false;  // "包含下级资料"
        QString Where;           // a condition, as the query builder would pass it
        QString Order;           // ORDER BY text
        QString Out;             // file; empty: standard output as TSV
    };
    struct TFindOptions {
        QString Table = QStringLiteral("cm");
        QString Name, Tel, WorkUnit, Type, Card;
        QString Region;
        bool WholeDb = false;  // "全程检索"
        bool Prefix = false;   // "精确查询" off
        bool Fuzzy = false;    // "模糊查询"
        QString Out;
    };

    // Parse the command's own arguments; an empty result means success, else the message.
    static QString ParseList(const QStringList& args, TListOptions* options);
    static QString ParseFind(const QStringList& args, TFindOptions* options);

    // Run on a logged-in data module (its user context and scope apply). The rows land
    // in `list`. False with *error (a message for the user).
    static bool RunList(TQData* data, const TListOptions& options, TDataSet* list, QString* error);
    static bool RunFind(TQData* data, const TFindOptions& options, TDataSet* list, QString* error);

    // Writes the rows: the first line holds the column names. `file` ending in .csv
    // gives CSV (UTF-8 with BOM), .xlsx a workbook, anything else tab-separated text;
    // with no file, tab-separated text goes to `out`.
    static bool Write(TDataSet* list, const QString& file, QIODevice* out, QString* error);

    // A value as one cell of a tab-separated line (tabs and line breaks escaped).
    static QString CellText(const QVariant& value);

    // A condition that stays inside the parentheses it is put in: brackets balance
    // outside string literals, and it holds no ";" or "--" there. A condition that
    // could close the bracket would get around the region and scope filters.
    static bool IsSelfContainedCondition(const QString& condition);

    static QString UsageText();
};
