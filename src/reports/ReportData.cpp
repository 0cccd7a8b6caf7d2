/*
 * Maps report fields between data-dictionary display names and database field names, and reads one
 * customer's rows for the tables a report uses. TReportDictionary reads each table's dictionary
 * dataset once per caption and caches the (shown, field) pairs; every lookup scans that list.
 * Fetch runs one select per distinct table, built by SelectSql from the customer id and region. It
 * copies every field as text into TReportRows under lower-case table and field names, which Text()
 * then looks up.
 */
#include "ReportData.h"

#include "core/ColumnCatalog.h"
#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"
#include "core/SqlText.h"
#include "core/TableInfo.h"
#include "reports/ReportTemplate.h"

#include <QRegularExpression>

namespace {

bool plainName(const QString& name)
{
    // Only identifier-like names pass, for example "cm_name", but not names with blanks or
    // punctuation.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

QPair<QString, QString> splitField(const QString& text)
{
    // Splits at the first dot: "基本信息.姓名" gives ("基本信息", "姓名"). A text without a dot gives an empty
    // caption and the whole text as the field.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {QString(), text};
    return {text.left(dot), text.mid(dot + 1)};
}

}  // namespace

TReportDictionary::TReportDictionary(TQData* data)
    : FData(data)
{
}

const QList<QPair<QString, QString>>& TReportDictionary::names(const QString& tableCaption)
{
    // Results are cached per caption, empty ones too, so a dictionary change after the first
    // lookup is not seen by this object.
    auto it = FCache.find(tableCaption);
    if (it != FCache.end())
        return *it;
    QList<QPair<QString, QString>> list;
    const QString table = ReportBands::TableOfCaption(tableCaption);
    TTableInfos* infos = FData ? FData->TableInfos() : nullptr;
    if (!table.isEmpty() && infos && FData->TableExists(table)) {
        if (const TTableInfo* info = infos->GetTableInfo(table); info && info->FDictionary
            && info->FDictionary->Active()) {
            const TDataSet* d = info->FDictionary;
            const int display = d->FieldIndex(QStringLiteral("DisplayName"));
            const int field = d->FieldIndex(QStringLiteral("FieldName"));
            // The loop condition also ends the loop at once when either dictionary column is
            // missing.
            for (int row = 0; display >= 0 && field >= 0 && row < d->RecordCount(); ++row) {
                QString shown = d->Value(row, display).toString().trimmed();
                // A display name such as "A.B" keeps only "B", the part after its first dot.
                const qsizetype dot = shown.indexOf(QLatin1Char('.'));
                if (dot >= 0)
                    shown = shown.mid(dot + 1);
                const QString name = d->Value(row, field).toString().trimmed();
                if (!shown.isEmpty() && plainName(name))
                    list.append({shown, name});
            }
        }
    }
    // The returned reference points into the cache and holds only until the hash is next modified.
    return *FCache.insert(tableCaption, list);
}

QStringList TReportDictionary::DisplayNames(const QString& tableCaption)
{
    // Duplicate display names are dropped; each name keeps its first position.
    QStringList shown;
    for (const auto& n : names(tableCaption))
        if (!shown.contains(n.first))
            shown << n.first;
    return shown;
}

QString TReportDictionary::FieldOf(const QString& tableCaption, const QString& displayName)
{
    // When two fields share a display name, the first match wins.
    for (const auto& n : names(tableCaption))
        if (n.first == displayName)
            return n.second;
    return QString();
}

QString TReportDictionary::DisplayOf(const QString& tableCaption, const QString& fieldName)
{
    // Field names compare without regard to case, while display names must match exactly.
    for (const auto& n : names(tableCaption))
        if (n.second.compare(fieldName, Qt::CaseInsensitive) == 0)
            return n.first;
    return QString();
}

QString TReportDictionary::StoredField(const QString& shown)
{
    const auto [caption, display] = splitField(shown);
    const QString field = FieldOf(caption, display);
    // With a dictionary row (姓名, cm_name), "基本信息.姓名" becomes "基本信息.cm_name". An unknown name
    // returns the input unchanged.
    return field.isEmpty() ? shown : caption + QLatin1Char('.') + field;
}

QString TReportDictionary::ShownField(const QString& stored)
{
    const auto [caption, field] = splitField(stored);
    const QString display = DisplayOf(caption, field);
    return display.isEmpty() ? stored : caption + QLatin1Char('.') + display;
}

bool TReportDictionary::Knows(const QString& stored)
{
    const auto [caption, field] = splitField(stored);
    // A text without a dot has an empty caption, which maps to no table, so it is never known.
    return !field.isEmpty() && !DisplayOf(caption, field).isEmpty();
}

QString TReportRows::Text(const QString& table, int row, const QString& field) const
{
    // Table and field are lower-cased to match the keys Fetch stored.
    const QList<TRow> rows = Tables.value(table.toLower());
    if (row < 0 || row >= rows.size())
        return QString();
    return rows.at(row).value(field.toLower());
}

namespace ReportData {

QString SelectSql(const QString& table, const QString& customerId, const QString& region, const TDBClass* dialect)
{
    // Only cm has plain key columns; every other table prefixes them with "f". For table gm, the
    // query filters on fcm_id and fcm_areaname.
    const bool customer = table.compare(QLatin1String("cm"), Qt::CaseInsensitive) == 0;
    const QString prefix = customer ? QString() : QStringLiteral("f");
    const QString name = dialect ? dialect->QuoteName(table.toLower()) : table.toLower();
    return QStringLiteral("select * from ") + name + QStringLiteral(" where ") + prefix
        + QStringLiteral("cm_id=") + SqlText::Quoted(customerId) + QStringLiteral(" and ") + prefix
        + QStringLiteral("cm_areaname=") + SqlText::Quoted(region);
}

bool Fetch(TQData* data, const QStringList& tables, const QString& customerId, const QString& region,
           TReportRows* rows, QString* error)
{
    // Cleared first so that rows of an earlier customer never remain, even when a query fails part
    // way.
    rows->Tables.clear();
    // The tables come from the report's template: only tables the catalogue holds are
    // read, by their quoted names.
    const TColumnCatalog catalog = TColumnCatalog::Of(data);
    for (const QString& name : tables) {
        const QString table = name.toLower();
        // Each table is read once, and a repeated name is skipped. The empty entry inserted next
        // makes an empty, skipped or failed table count as present with zero rows.
        if (rows->Tables.contains(table))
            continue;
        rows->Tables.insert(table, {});
        if (table.isEmpty())
            continue;
        if (!catalog.IsTable(table)) {
            WriteLog(QStringLiteral("ReportData.Fetch: 报表模板中的表不是数据库中的表，已跳过：") + name);
            continue;
        }
        TDataSet dataset(data->adocMain());
        if (!data->Open(SelectSql(table, customerId, region, data->Dialect()), &dataset)) {
            if (error)
                *error = dataset.LastError().isEmpty() ? data->LastError() : dataset.LastError();
            WriteLog(QStringLiteral("ReportData.Fetch: ") + table + QStringLiteral(": ") + (error ? *error : QString()));
            return false;
        }
        dataset.FetchAll();
        QList<TReportRows::TRow> list;
        for (dataset.First(); !dataset.Eof(); dataset.Next()) {
            TReportRows::TRow row;
            for (const QString& field : dataset.FieldNames())
                row.insert(field.toLower(), dataset.AsString(field));
            list << row;
        }
        rows->Tables.insert(table, list);
    }
    return true;
}

}  // namespace ReportData
