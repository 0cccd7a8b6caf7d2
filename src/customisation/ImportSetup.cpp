/*
 * Holds the static data and helpers the import wizard shares: the field lists for typing and
 * duplicate checks, the mode captions and hints, the staff list read from the employee table, the
 * summary text, and the grid rows to delete after a run. Field names become captions through the
 * cm table info when it exists, falling back to the field name itself. Mode values are used as
 * indexes into ModeCaptions, so the caption order has to match the engine's mode values.
 */
#include "ImportSetup.h"

#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/QData.h"
#include "core/TableInfo.h"

#include <algorithm>

QStringList TImportSetup::TypingFields()
{
    return {QStringLiteral("cm_name"), QStringLiteral("cm_identity"), QStringLiteral("cm_sex"),
            QStringLiteral("cm_birtdate"), QStringLiteral("cm_tel"), QStringLiteral("cm_address"),
            QStringLiteral("cm_post"), QStringLiteral("memo")};
}

QStringList TImportSetup::DedupFields()
{
    return {QStringLiteral("cm_name"), QStringLiteral("cm_tel"), QStringLiteral("cm_work_tel"),
            QStringLiteral("cm_address"), QStringLiteral("cm_identity")};
}

QStringList TImportSetup::DefaultDedupFields()
{
    return {QStringLiteral("cm_name"), QStringLiteral("cm_tel")};
}

QStringList TImportSetup::DedupCaptions(TQData* data)
{
    // Without data or table infos, the info is null and every caption is the raw field name.
    TTableInfo* info = data && data->TableInfos() ? data->TableInfos()->GetTableInfo(QStringLiteral("cm")) : nullptr;
    QStringList captions;
    for (const QString& field : DedupFields()) {
        const QString caption = info ? info->Caption(field) : QString();
        // A field without a caption shows its field name.
        captions << (caption.isEmpty() ? field : caption);
    }
    return captions;
}

QStringList TImportSetup::ModeCaptions()
{
    return {QStringLiteral("直接增加"), QStringLiteral("不增加"), QStringLiteral("追加购买等信息")};
}

QString TImportSetup::ModeHint(int mode)
{
    switch (mode) {
    case TImportEngine::ModeAdd:
        return QStringLiteral("不进行查重，直接增加。");
    case TImportEngine::ModeSkip:
        return QStringLiteral("进行查重，如有重复记录即不增加");
    // The default covers ModeAppend and any other value.
    default:
        return QStringLiteral("仅当存在一条重复记录时，不增加基本资料，但增加购买、跟踪等附加信息。");
    }
}

QStringList TImportSetup::StaffEntries(TQData* data)
{
    QStringList entries;
    // With no connection or dialect the list is empty rather than a failed query.
    if (!data || !data->Connected() || !data->Dialect())
        return entries;
    const TDBClass* dialect = data->Dialect();
    // IfExpr builds the database dialect's conditional: a blank leadcus_code becomes '001', and a
    // blank emp_name falls back to emp_code, so every entry has both parts.
    const QString number = dialect->IfExpr(QStringLiteral("leadcus_code is null or leadcus_code=''"),
                                           QStringLiteral("'001'"), QStringLiteral("leadcus_code"));
    const QString name = dialect->IfExpr(QStringLiteral("emp_name is null or emp_name=''"), QStringLiteral("emp_code"),
                                         QStringLiteral("emp_name"));
    TDataSet rows(data->adocMain());
    // If the query cannot be opened, the list is returned empty.
    if (!data->Open(data->EmpInfoSql(number + QStringLiteral(" as fnumber, ") + name + QStringLiteral(" as fname"),
                                     QString())
                        + QStringLiteral(" order by fnumber, fname"),
                    &rows))
        return entries;
    // All records are fetched first so RecordCount covers the whole result.
    rows.FetchAll();
    for (int r = 0; r < rows.RecordCount(); ++r)
        entries << rows.Value(r, 0).toString().trimmed() + QLatin1Char('-') + rows.Value(r, 1).toString();
    return entries;
}

QString TImportSetup::StaffName(const QString& entry)
{
    const int dash = entry.indexOf(QLatin1Char('-'));
    // For example, "001-abc" gives "abc"; an entry without a dash gives an empty name.
    return dash < 0 ? QString() : entry.mid(dash + 1);
}

QString TImportSetup::SummaryText(const TSummary& summary)
{
    QStringList lines{QStringLiteral("导入设置")};
    if (summary.FileName.isEmpty())
        lines << QStringLiteral("批量录入入数据");
    else
        lines << QStringLiteral("文件") << summary.FileName;
    // With no fields checked, or in add mode, no check is done, so only the "no check" line
    // appears.
    if (summary.DedupCaptions.isEmpty() || summary.Mode == TImportEngine::ModeAdd) {
        lines << QStringLiteral("不查重");
    } else {
        lines << QStringLiteral("查重字段：") + summary.DedupCaptions.join(QStringLiteral("、"));
        // value() gives an empty caption for a mode outside the caption list.
        lines << QStringLiteral("重复记录：") + ModeCaptions().value(summary.Mode);
    }
    lines << summary.Options;
    lines << QStringLiteral("从第 %1 条数据开始导入").arg(summary.StartRow);
    lines << QStringLiteral("导入地区：") + summary.RegionCaption;
    lines << QStringLiteral("专员号：") + summary.StaffEntry;
    // Lines are joined with "\r\n"; the summary page turns these into "\n".
    return lines.join(QStringLiteral("\r\n"));
}

QList<int> TImportSetup::RowsToRemove(const TImportEngine::TResult& result, int startRow, bool imported,
                                      bool duplicates)
{
    QList<int> rows;
    // Grid row startRow is model row startRow - 1, at least 1 so the header row is never chosen;
    // startRow 2 gives model row 1.
    const int first = std::max(1, startRow - 1);
    // Walking backwards yields descending rows, so removing them one by one does not shift the
    // rows still to remove; for example, results Success, Duplicate, Success with startRow 2 and
    // imported only give rows 3 and 1.
    for (int i = int(result.RowResults.size()) - 1; i >= 0; --i) {
        const int state = result.RowResults[i];
        if ((imported && state == TImportEngine::RowSuccess) || (duplicates && state == TImportEngine::RowDuplicate))
            rows << first + i;
    }
    return rows;
}
