/*
 * Gathers the texts printed on envelopes. The dictionary rows of a TTableInfo map display names to
 * field names for the envelope dialog. Records reads the chosen fields from the bookmarked rows of
 * a dataset. ResultRecords reads columns of a Qt model, found by their header titles.
 */
#include "Envelope.h"

#include "core/TableInfo.h"

#include <QAbstractItemModel>
#include <QCollator>

namespace {

// (display name, field name) of every dictionary row of the table
QList<QPair<QString, QString>> dictionaryNames(const TTableInfo& info)
{
    // Rows with an empty display name are skipped; duplicates and empty field names are kept here.
    QList<QPair<QString, QString>> names;
    const TDataSet* d = info.FDictionary;
    if (!d || !d->Active())
        return names;
    const int display = d->FieldIndex(QStringLiteral("DisplayName"));
    const int field = d->FieldIndex(QStringLiteral("FieldName"));
    // A dictionary without either column yields an empty list.
    if (display < 0 || field < 0)
        return names;
    for (int row = 0; row < d->RecordCount(); ++row) {
        const QString shown = d->Value(row, display).toString().trimmed();
        if (!shown.isEmpty())
            names.append({shown, d->Value(row, field).toString().trimmed()});
    }
    return names;
}

QString valueOf(const TDataSet& list, const QString& field)
{
    // An empty or unknown field name gives an empty text, not an error.
    return field.isEmpty() || !list.HasField(field) ? QString() : list.AsString(field);
}

int columnOf(const QAbstractItemModel& model, const QString& title)
{
    if (title.isEmpty())
        return -1;
    // Titles match without regard to case; the first matching column wins.
    for (int c = 0; c < model.columnCount(); ++c)
        if (model.headerData(c, Qt::Horizontal).toString().compare(title, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

}  // namespace

namespace Envelope {

QStringList DisplayNames(const TTableInfo& info)
{
    QStringList names;
    // The first occurrence of a display name is kept; later duplicates are dropped before sorting.
    for (const auto& n : dictionaryNames(info))
        if (!names.contains(n.first))
            names << n.first;
    // The names are sorted by Chinese-locale collation rather than by code point.
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return names;
}

QString FieldOfDisplayName(const TTableInfo& info, const QString& displayName)
{
    if (displayName.isEmpty())
        return QString();
    // The first dictionary row with this display name decides the field.
    for (const auto& n : dictionaryNames(info))
        if (n.first == displayName)
            return n.second;
    return QString();
}

TEnvelopeFields DefaultDisplayNames(const TTableInfo& info)
{
    return {info.Caption(QStringLiteral("cm_post")), info.Caption(QStringLiteral("cm_address")),
            info.Caption(QStringLiteral("cm_work_unit")), info.Caption(QStringLiteral("cm_name"))};
}

QList<TEnvelopeRecord> Records(TDataSet& list, const QList<TDataSet::TBookmark>& bookmarks,
                               const TEnvelopeFields& fields)
{
    QList<TEnvelopeRecord> records;
    if (!list.Active())
        return records;
    // The cursor moves over every bookmark, so the current row is saved here and restored after
    // the loop.
    const TDataSet::TBookmark current = list.GetBookmark();
    for (const TDataSet::TBookmark b : bookmarks) {
        // Bookmarks that cannot be reached are skipped, so there may be fewer records than
        // bookmarks.
        if (!list.GotoBookmark(b))
            continue;
        TEnvelopeRecord r;
        r.Code = valueOf(list, fields.Code);
        r.Address = valueOf(list, fields.Address);
        r.WorkUnit = valueOf(list, fields.WorkUnit);
        // The suffix is added even when the name is empty.
        r.Name = valueOf(list, fields.Name) + QStringLiteral(" 收");
        // The sex is always read from cm_sex, whatever fields were chosen.
        r.Sex = valueOf(list, QStringLiteral("cm_sex"));
        records << r;
    }
    list.GotoBookmark(current);
    return records;
}

QList<TEnvelopeRecord> ResultRecords(const QAbstractItemModel& model, const QString& nameColumn,
                                     const QString& addressColumn, const QString& postColumn)
{
    const int name = columnOf(model, nameColumn);
    const int address = columnOf(model, addressColumn);
    const int post = columnOf(model, postColumn);
    // A column not found (-1) gives empty text for every row.
    const auto text = [&](int row, int column) {
        return column < 0 ? QString() : model.data(model.index(row, column)).toString();
    };
    QList<TEnvelopeRecord> records;
    for (int row = 0; row < model.rowCount(); ++row) {
        TEnvelopeRecord r;
        r.Code = text(row, post);
        r.Address = text(row, address);
        r.Name = text(row, name);
        records << r;
    }
    return records;
}

}  // namespace Envelope
