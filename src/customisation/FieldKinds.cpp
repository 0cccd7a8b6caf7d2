#include "customisation/FieldKinds.h"

#include "core/DBClass.h"
#include "core/SqlText.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace FieldKinds {

namespace {

bool isKind(const TNewColumn& c, const char* word)
{
    return c.DataType.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isTextKind(const TNewColumn& c)
{
    return isKind(c, "string") || isKind(c, "memo");
}

QDate parseDate(const QString& text)
{
    const QString t = text.trimmed();
    // Formats are tried in order and the first valid date wins. A single-digit month or day fails
    // yyyy-MM-dd and matches yyyy-M-d, and eight digits with no separator match only yyyyMMdd.
    for (const char* format : {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d", "yyyy.M.d", "yyyyMMdd"}) {
        const QDate d = QDate::fromString(t, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    // Last, a full ISO date-time is accepted and its time part dropped.
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    return dt.isValid() ? dt.date() : QDate();
}

}  // namespace

QList<TColumnKind> All()
{
    // This order is the order the dialog shows. Only the first entry, with an empty DataType, is
    // marked as not for new columns.
    return {
        {QStringLiteral("只读"), QString(), false},
        {QStringLiteral("文本"), QStringLiteral("string"), true},
        {QStringLiteral("整数"), QStringLiteral("int"), true},
        {QStringLiteral("数字"), QStringLiteral("numeric"), true},
        {QStringLiteral("逻辑"), QStringLiteral("check"), true},
        {QStringLiteral("下拉"), QStringLiteral("combo"), true},
        {QStringLiteral("颜色"), QStringLiteral("color"), true},
        {QStringLiteral("日期"), QStringLiteral("date"), true},
        {QStringLiteral("多行文本"), QStringLiteral("memo"), true},
    };
}

QStringList Captions()
{
    QStringList out;
    for (const TColumnKind& k : All())
        out << k.Caption;
    return out;
}

QString DataTypeOf(const QString& caption)
{
    for (const TColumnKind& k : All())
        if (k.Caption == caption)
            return k.DataType;
    return QString();
}

QString CaptionOf(const QString& dataType)
{
    for (const TColumnKind& k : All())
        if (k.DataType.compare(dataType.trimmed(), Qt::CaseInsensitive) == 0)
            return k.Caption;
    // An unknown word is returned unchanged, so it is shown as stored.
    return dataType;
}

bool IsPlainName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

QString NewColumnName(const QString& table, const QStringList& taken)
{
    // The loop has no bound but always ends. n never exceeds one more than the number of taken
    // names.
    for (int n = 1;; ++n) {
        const QString name = table + QStringLiteral("_NEW_COLUMN_") + QString::number(n);
        if (!taken.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

QString ColumnType(const TNewColumn& c, const TDBClass* dialect)
{
    if (isTextKind(c))
        return QStringLiteral("varchar(%1)").arg(qBound(1, c.Length, 8000));
    // Colour values are stored as plain integers.
    if (isKind(c, "int") || isKind(c, "color"))
        return QStringLiteral("integer");
    if (isKind(c, "numeric"))
        return QStringLiteral("numeric(%1,%2)").arg(qBound(1, c.Length, 38)).arg(qBound(0, c.Scale, 4));
    if (isKind(c, "check"))
        return dialect ? dialect->TypeName(TDataType::dtBoolean) : QStringLiteral("SMALLINT");
    if (isKind(c, "combo"))
        return QStringLiteral("varchar(50)");
    if (isKind(c, "date"))
        return dialect ? dialect->TypeName(TDataType::dtDateTime) : QStringLiteral("TIMESTAMP(0)");
    return QString();
}

QString DefaultLiteral(const TNewColumn& c)
{
    const QString value = c.Default.trimmed();
    if (c.Default.isEmpty())
        return QString();
    // Text, memo and combo defaults are quoted exactly as entered, untrimmed.
    if (isTextKind(c) || isKind(c, "combo"))
        return SqlText::Quoted(c.Default);
    if (isKind(c, "date")) {
        const QDate d = parseDate(value);
        return d.isValid() ? SqlText::Quoted(d.toString(QStringLiteral("yyyy-MM-dd"))) : QString();
    }
    if (isKind(c, "int") || isKind(c, "color")) {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        return ok ? QString::number(n) : QString();
    }
    if (isKind(c, "check"))
        return value == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
    if (isKind(c, "numeric")) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // 17 significant digits write the parsed double so that it reads back as the same value.
        return ok ? QString::number(d, 'g', 17) : QString();
    }
    return QString();
}

QString CheckDefault(const TNewColumn& c)
{
    // Text kinds accept any default, including none with NotNull set.
    if (isTextKind(c))
        return QString();
    const QString value = c.Default.trimmed();
    if (c.NotNull && value.isEmpty())
        return QStringLiteral("错误：如果不可以为空，必须设定缺省值");
    // A combo needs a chosen list even when there is no default.
    if (isKind(c, "combo") && c.ListCode <= 0)
        return QStringLiteral("错误：请选择一个分类");
    if (value.isEmpty())
        return QString();
    bool ok = false;
    if (isKind(c, "int")) {
        value.toLongLong(&ok);
        return ok ? QString() : QStringLiteral("错误：缺省值应该是合法的整数");
    }
    if (isKind(c, "numeric")) {
        value.toDouble(&ok);
        return ok ? QString() : QStringLiteral("错误：缺省值应该是合法的数字");
    }
    if (isKind(c, "check"))
        return (value == QLatin1String("0") || value == QLatin1String("1")) ? QString()
                                                                             : QStringLiteral("错误：缺省值只能为0或1");
    if (isKind(c, "date"))
        return parseDate(value).isValid() ? QString() : QStringLiteral("错误：缺省值应该是合法的日期");
    return QString();
}

}  // namespace FieldKinds
