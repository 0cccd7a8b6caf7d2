/*
 * Loads, for each table of a list, the dictionary fields a user may fill, and finds which table
 * page and field a preset text points to. Load runs the DictionarySql query once per table and
 * keeps only the tables that return rows. It stops at the first failed read, leaving its text in
 * LastError. Find searches only what Load or SetTables left in FTables.
 */
#include "SelectFieldChoices.h"

#include "core/DBClass.h"
#include "core/DataSet.h"
#include "core/Log.h"
#include "core/QData.h"

QString TSelectFieldChoices::DictionarySql(const TDBClass* dialect)
{
    const QStringList pattern{QStringLiteral("'%'"), QStringLiteral("FieldName"), QStringLiteral("'%'")};
    // The LIKE pattern is '%' + FieldName + '%', joined with the dialect's concatenation, or with
    // || when there is no dialect. A field therefore qualifies when its name occurs anywhere in
    // the table's input-order text.
    const QString like = dialect ? dialect->ConcatExpr(pattern) : pattern.join(QStringLiteral(" || "));
    return QStringLiteral("select FieldName, DisplayName from Dictionary where TableName=?"
                          " AND (exists(select * from TableInfo where TableName=? and InputOrder like ")
        + like + QStringLiteral(")) AND DataType<>'' AND DataType<>'readonly' order by DisplayName");
}

bool TSelectFieldChoices::Load(TQData* data, const QStringList& tables, const QStringList& captions)
{
    // Earlier results are cleared first. A failed Load keeps the tables read before the failure.
    FTables.clear();
    FError.clear();
    if (!data || !data->Connected()) {
        FError = QStringLiteral("没有连接数据库。");
        return false;
    }
    const QString sql = DictionarySql(data->Dialect());
    for (int i = 0; i < tables.size(); ++i) {
        TDataSet rows(data->adocMain());
        rows.SetSQL(sql);
        // Both placeholders take the table name.
        rows.SetParams({tables[i], tables[i]});
        if (!rows.Open()) {
            FError = rows.LastError();
            WriteLog(QStringLiteral("TForm_SelectField.FormCreate: ") + FError + QStringLiteral("\r\n") + sql);
            return false;
        }
        TTable table;
        // Index keeps the position in the argument list, because tables without fields get no page
        // and later pages shift.
        table.Index = i;
        table.Name = tables[i];
        // When a table has no caption of its own, its name is used.
        table.Caption = captions.value(i, tables[i]);
        rows.FetchAll();
        for (int r = 0; r < rows.RecordCount(); ++r)
            table.Fields << TField{rows.Value(r, 0).toString().toLower(), rows.Value(r, 1).toString()};
        if (!table.Fields.isEmpty())
            FTables << table;
    }
    return true;
}

TSelectFieldChoices::TMatch TSelectFieldChoices::Find(const QString& text) const
{
    const auto findIn = [this](int page, const QString& caption) {
        const QList<TField>& fields = FTables[page].Fields;
        for (int f = 0; f < fields.size(); ++f)
            if (fields[f].Caption == caption)
                return TMatch{page, f};
        return TMatch();
    };
    // Only a blank after at least one character splits the text: "客户 姓名" looks for 姓名 in the table
    // captioned 客户. Once a table caption matches, the answer comes from that table alone, found or
    // not.
    const int blank = text.indexOf(QLatin1Char(' '));
    if (blank > 0) {
        const QString tableCaption = text.left(blank);
        for (int p = 0; p < FTables.size(); ++p)
            if (FTables[p].Caption == tableCaption)
                return findIn(p, text.mid(blank + 1));
    }
    // Otherwise the whole text, blanks included, is looked up as a field caption in each table in
    // order, and the first hit wins.
    for (int p = 0; p < FTables.size(); ++p)
        if (const TMatch match = findIn(p, text); match.Found())
            return match;
    return TMatch();
}
