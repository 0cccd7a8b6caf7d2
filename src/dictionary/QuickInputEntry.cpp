/*
 * Helpers of the quick entry: trimming the input order, placing the window and collecting the
 * entered values.
 */
#include "dictionary/QuickInputEntry.h"

#include "core/DataSet.h"

namespace QuickInputEntry {

QStringList InputOrderWithoutBlankLines(const QStringList& inputOrder)
{
    QStringList out;
    // Cells are taken three at a time. Example: {"a","","", "","","", "b"} gives {"a","","","b"};
    // a short last group is kept unless all blank.
    for (int i = 0; i < inputOrder.size(); i += 3) {
        const QStringList line = inputOrder.mid(i, 3);
        bool blank = true;
        for (const QString& cell : line)
            blank = blank && cell.trimmed().isEmpty();
        if (!blank)
            out << line;
    }
    return out;
}

QRect WindowGeometry(const QSize& screen, int formHeight)
{
    return QRect(screen.width() / 2 - 320, screen.height() / 2 - 240, 640, formHeight + 80);
}

QList<QPair<QString, QVariant>> EnteredFields(const TDataSet& record, const QString& autoIncField)
{
    QList<QPair<QString, QVariant>> fields;
    for (const QString& field : record.FieldNames()) {
        // The customer fields and the auto-increment field are skipped, since the values are added
        // for each selected customer.
        if (field.compare(QLatin1String("fcm_areaname"), Qt::CaseInsensitive) == 0
            || field.compare(QLatin1String("fcm_id"), Qt::CaseInsensitive) == 0
            || (!autoIncField.isEmpty() && field.compare(autoIncField, Qt::CaseInsensitive) == 0))
            continue;
        const QVariant value = record.Value(field);
        if (value.isNull() || !value.isValid())
            continue;
        fields << qMakePair(field, value);
    }
    return fields;
}

}  // namespace QuickInputEntry
