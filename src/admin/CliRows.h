#pragma once
#include "core/SchemaUpkeep.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class QCommandLineParser;
class TCliContext;
class TQData;
class TDataSet;
class TListFilter;
class TTableInfo;
class TTableInfos;

// What `list` and `find` share: the record table they read, looked up as the main
// window numbers its views, and the rows they write. CellText serves `sql` as well.
class TCliRows {
public:
    struct TView {
        std::unique_ptr<TSchemaUpkeep> Upkeep;  // keeps a table list built for the command alive
        TTableInfos* Infos = nullptr;
        TTableInfo* Info = nullptr;
        int Index = -1;  // the view of the table in the main window
    };
    // Looks up the record table `table` for the user logged in on `context`, after the
    // user's query right; false after printing the reason.
    static bool OpenView(TCliContext& context, const QString& table, TView* view);
    // Logs in (no administrator needed), checks the region named (may be empty) and
    // opens the view of `table`: the exit code of the first step that fails, else 0.
    static int LogInToView(TCliContext& context, const QString& region, const QString& table, TView* view);

    // --- the structured filter (--field NAME --op OP --value V …, --sort NAME[:asc|desc]) ---
    static void AddFilterOptions(QCommandLineParser& parser, bool withSort);
    // The filter of a view: the columns of its table and, for a detail table, the
    // customer's. Reads the conditions in the order given (each --field starts one;
    // --op, 等于 when left out, and --value belong to the last --field) and the sort
    // keys; false after printing the reason.
    static bool ReadFilter(TCliContext& context, const QCommandLineParser& parser, TView& view, const QString& table,
                           TListFilter* filter);
    // True for a user who may hand SQL text to a list (SYS or SYS.OTHER.ADM).
    static bool MayWriteSql(TCliContext& context);
    // The rows' condition and order: the SQL text of --where and --order (for
    // administrators only) joined with the structured filter. `order` may be nullptr
    // for a command that sorts nothing. False after printing the reason.
    static bool ReadCondition(TCliContext& context, const QCommandLineParser& parser, TView& view, const QString& table,
                              QString* where, QString* order);

    // The names of a comma-separated option value, trimmed, empty ones left out.
    static QStringList Names(const QString& list);

    // --- the customers of a command that acts on them (send an SMS, a mail) ---
    // --table, --region, --sub-regions and the structured filter.
    static void AddCustomerOptions(QCommandLineParser& parser);
    // Logs in and reads `columns` (of cm) of every customer those options select, within
    // the user's scope and with no row cap; nullptr after printing the reason.
    static std::unique_ptr<TDataSet> ReadCustomers(TCliContext& context, const QCommandLineParser& parser,
                                                   const QString& columns);

    // Writes the rows: the first line holds the column names. `file` ending in .csv
    // gives CSV (UTF-8 with BOM), .xlsx a workbook, anything else tab-separated text;
    // with no file, tab-separated text goes to `out`. A file is written through
    // TSafeFileWriter: whole or not at all, never over an open database's files.
    static bool Write(TDataSet* list, const QString& file, QIODevice* out, QString* error);
    // Writes the rows to `file` or the output of `context` and says how many went to a
    // file; false after printing the error. A file is an export: it needs the export
    // right on the view's table (MayExport) and is entered in the system log
    // ("导出[" + table caption + "]数据" + count + "条。文件：" + path, opExport).
    static bool Deliver(TCliContext& context, TDataSet* list, const QString& file, const TView& view);
    // Administrators, and users with SYS.EXCEL.<table> (ExportLog::MayExport).
    static bool MayExport(TQData* data, const QString& table);
    // MayExport for the user logged in on `context`; false after printing the refusal.
    static bool CheckExport(TCliContext& context, const QString& table);

    // A value as one cell of a tab-separated line (tabs and line breaks escaped).
    static QString CellText(const QVariant& value);
};
