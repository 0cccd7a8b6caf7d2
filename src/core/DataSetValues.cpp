/*
 * Implements the value rules of TDataSetValues: type-kind tests on QMetaType ids, text forms for
 * display and binding, readings of any value as a date, number or boolean, equality, money and sum
 * texts, length checks in code points, and conversion of a value given for a field into the type
 * the field keeps. The helpers build on one another. ToDateTime falls back to ParseDateText,
 * SameValue to ToDateTime and FormatValue, LengthRefusal measures FormatValue(Bindable(value)),
 * and ConvertForField dispatches to three anonymous-namespace converters by the field's type kind.
 * NULL is tested throughout with IsNull, so invalid and null QVariants behave alike.
 */
#include "DataSetValues.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

bool TDataSetValues::IsIntegerType(int typeId)
{
    // Char, SChar and UChar count as integers, so such values compare and convert as numbers
    // rather than as characters.
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool TDataSetValues::TextToBool(const QString& text, bool* ok)
{
    // The text is trimmed and lower-cased before matching, so " Yes " and "T" are accepted; the
    // Chinese words are unaffected by lower-casing.
    const QString t = text.trimmed().toLower();
    *ok = true;
    if (t == QLatin1String("1") || t == QLatin1String("t") || t == QLatin1String("true") || t == QLatin1String("y")
        || t == QLatin1String("yes") || t == QStringLiteral("是"))
        return true;
    if (t == QLatin1String("0") || t == QLatin1String("f") || t == QLatin1String("false") || t == QLatin1String("n")
        || t == QLatin1String("no") || t == QStringLiteral("否"))
        return false;
    *ok = false;
    return false;
}

QString TDataSetValues::FormatValue(const QVariant& value)
{
    if (IsNull(value))
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Milliseconds appear only when nonzero: a time of 12:30:05.250 ends in "12:30:05.250",
        // one of 12:30:05.000 in "12:30:05".
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        // The C locale keeps "." as the decimal separator whatever the user's locale, and the
        // shortest precision prints the fewest digits that read back to the same double, so 0.1
        // becomes "0.1".
        return QLocale::c().toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QByteArray:
        // Byte values are read as UTF-8 text.
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

QDateTime TDataSetValues::ParseDateText(const QString& text)
{
    // Captures 1–3 are year, month and day; 4–6 are hour, minute and the optional second; 7 holds
    // the fraction digits. The regex checks only the layout, not the ranges.
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[\sT]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:[.,](\d+))?)?)?$)"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return QDateTime();
    // QDate rejects days that do not exist, such as a 31st in a 30-day month.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return QDateTime();
    // A date without a time stands for the start of that day.
    if (m.capturedLength(4) == 0)
        return date.startOfDay();
    int msec = 0;
    if (m.capturedLength(7) > 0)
        msec = qMin(qRound((QStringLiteral("0.") + m.captured(7)).toDouble() * 1000.0), 999);
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec);
    // QTime rejects hours past 23 and minutes or seconds past 59.
    if (!time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

QDateTime TDataSetValues::ToDateTime(const QVariant& value)
{
    if (IsNull(value))
        return QDateTime();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return value.toDate().startOfDay();
    default:
        // Any other type, numbers included, is read through its string form, so only date-like
        // texts give a valid result.
        return ParseDateText(value.toString());
    }
}

int TDataSetValues::ToInteger(const QVariant& value)
{
    if (IsNull(value))
        return 0;
    const int type = value.metaType().id();
    // Integer types go through toInt, and floats are rounded to the nearest integer, so 2.5 gives
    // 3.
    if (IsIntegerType(type))
        return value.toInt();
    if (IsFloatType(type))
        return qRound(value.toDouble());
    if (type == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    // Text is tried as an integer first, then as a decimal to round: "  42 " gives 42, "3.6" gives
    // 4, "abc" gives 0.
    const QString text = value.toString().trimmed();
    bool ok = false;
    const int i = text.toInt(&ok);
    if (ok)
        return i;
    const double d = text.toDouble(&ok);
    return ok ? qRound(d) : 0;
}

double TDataSetValues::ToFloat(const QVariant& value)
{
    if (IsNull(value))
        return 0.0;
    // Bool is tested first because it is not among the number type ids.
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (IsNumberType(value.metaType().id()))
        return value.toDouble();
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

bool TDataSetValues::ToBoolean(const QVariant& value)
{
    if (IsNull(value))
        return false;
    const int type = value.metaType().id();
    if (type == QMetaType::Bool)
        return value.toBool();
    // Any nonzero number is true; text goes through TextToBool, so text it does not know reads as
    // false.
    if (IsNumberType(type))
        return value.toDouble() != 0.0;
    bool ok = false;
    return TextToBool(value.toString(), &ok);
}

bool TDataSetValues::SameValue(const QVariant& a, const QVariant& b, Qt::CaseSensitivity cs)
{
    const bool an = IsNull(a);
    const bool bn = IsNull(b);
    // With a NULL on either side, the values are equal only when both are NULL.
    if (an || bn)
        return an && bn;
    const int ta = a.metaType().id();
    const int tb = b.metaType().id();
    if (IsNumberType(ta) && IsNumberType(tb)) {
        // Two integers compare as 64-bit integers, keeping large values exact; a mixed pair
        // compares as doubles, so 2 equals 2.0.
        if (IsIntegerType(ta) && IsIntegerType(tb))
            return a.toLongLong() == b.toLongLong();
        return a.toDouble() == b.toDouble();
    }
    // When either side is a date, both are read as dates, so a QDate equals the text of the same
    // day; if either reading fails, the comparison falls back to text.
    if (IsDateType(ta) || IsDateType(tb)) {
        const QDateTime da = ToDateTime(a);
        const QDateTime db = ToDateTime(b);
        if (da.isValid() && db.isValid())
            return da == db;
    }
    return FormatValue(a).compare(FormatValue(b), cs) == 0;
}

bool TDataSetValues::IsMoneyField(const QString& field)
{
    // The unanchored words match anywhere in the name ("unit_price", "MoneyTotal"), while cm_sum
    // must be the whole trimmed name; case is ignored.
    static const QRegularExpression money(QStringLiteral("money|price|prize|^cm_sum$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return money.match(field.trimmed()).hasMatch();
}

QString TDataSetValues::MoneyText(double value)
{
    const QString text = QString::number(value, 'f', 2);
    // A tiny negative such as -0.001 formats as "-0.00" and is shown as "0.00".
    return text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text;
}

QString TDataSetValues::SumText(double value)
{
    QString text = QString::number(value, 'f', 2);
    // Trailing zeros and then a bare point are removed: 12.50 gives "12.5", 3.00 gives "3", and
    // -0.001 goes through "-0" to "0".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QVariant TDataSetValues::Bindable(const QVariant& value)
{
    if (IsNull(value))
        return QVariant();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: {
        // Stored to the second: both engines keep whole seconds.
        const QDateTime dt = value.toDateTime();
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Dates use FormatValue's "yyyy-MM-dd"; times also lose their milliseconds.
    case QMetaType::QDate:
        return FormatValue(value);
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return value;
    }
}

int TDataSetValues::Characters(const QString& text)
{
    int chars = 0;
    // A surrogate pair counts once: the index skips the low half while the character count grows
    // by one per pass.
    for (int i = 0; i < text.size(); ++i, ++chars)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return chars;
}

QString TDataSetValues::LengthRefusal(const QVariant& value, int length, const QString& caption)
{
    if (length <= 0 || IsNull(value))
        return QString();
    // The value is measured as it would be written, so a date-time counts as its 19-character ISO
    // text.
    const QString text = FormatValue(Bindable(value));
    if (text.size() <= length)
        return QString();  // fewer UTF-16 units than the length: fewer characters too
    const int chars = Characters(text);
    if (chars <= length)
        return QString();
    QString trimmed = text;
    // Only trailing blanks are ignored, so "abc  " fits a length of 3 and "abcd" does not; the
    // message still reports the untrimmed count.
    while (trimmed.endsWith(QLatin1Char(' ')))
        trimmed.chop(1);
    if (Characters(trimmed) <= length)
        return QString();
    return QStringLiteral("“%1”的内容太长：最多只能有 %2 个字，现在有 %3 个字。").arg(caption).arg(length).arg(chars);
}

namespace {

bool convertNumber(int type, const QString& name, const QVariant& in, bool text, QVariant* out, QString* error)
{
    // A boolean becomes 1 or 0 for any number field.
    if (in.metaType().id() == QMetaType::Bool) {
        *out = in.toBool() ? 1 : 0;
        return true;
    }
    // A value that is not text is kept as given, with its own numeric type.
    if (!text) {
        *out = in;
        return true;
    }
    const QString t = in.toString().trimmed();
    // Blank text means NULL.
    if (t.isEmpty()) {
        *out = QVariant();
        return true;
    }
    bool ok = false;
    if (TDataSetValues::IsIntegerType(type)) {
        const qint64 i = t.toLongLong(&ok);
        if (ok) {
            *out = i;
            return true;
        }
        const double d = t.toDouble(&ok);
        // Decimal text holding a whole number is accepted for integer fields: "12.0" gives 12,
        // while "12.5" is refused.
        if (ok && d == static_cast<double>(static_cast<qint64>(d))) {
            *out = static_cast<qint64>(d);
            return true;
        }
        *error = QStringLiteral("“%1”不是字段 %2 的有效整数。").arg(t, name);
        return false;
    }
    const double d = t.toDouble(&ok);
    if (!ok) {
        *error = QStringLiteral("“%1”不是字段 %2 的有效数值。").arg(t, name);
        return false;
    }
    *out = d;
    return true;
}

bool convertBool(const QString& name, const QVariant& in, QVariant* out, QString* error)
{
    const int given = in.metaType().id();
    // A number becomes a boolean through QVariant's conversion, so any nonzero value is true.
    if (given == QMetaType::Bool || TDataSetValues::IsNumberType(given)) {
        *out = in.toBool();
        return true;
    }
    const QString t = in.toString().trimmed();
    if (t.isEmpty()) {
        *out = QVariant();
        return true;
    }
    bool ok = false;
    const bool b = TDataSetValues::TextToBool(t, &ok);
    if (!ok) {
        *error = QStringLiteral("“%1”不是字段 %2 的有效逻辑值。").arg(t, name);
        return false;
    }
    *out = b;
    return true;
}

bool convertDate(int type, const QString& name, const QVariant& in, bool text, QVariant* out, QString* error)
{
    // Blank text clears a date or time field rather than being refused.
    if (text && in.toString().trimmed().isEmpty()) {
        *out = QVariant();
        return true;
    }
    const int given = in.metaType().id();
    if (type == QMetaType::QTime) {
        // A time field takes a QTime, the time part of a QDateTime, or ISO time text such as
        // "08:30" or "08:30:15.250".
        const QTime t = given == QMetaType::QTime ? in.toTime()
            : given == QMetaType::QDateTime     ? in.toDateTime().time()
                                                : QTime::fromString(in.toString().trimmed(), Qt::ISODateWithMs);
        if (!t.isValid()) {
            *error = QStringLiteral("“%1”不是字段 %2 的有效时间。").arg(in.toString(), name);
            return false;
        }
        *out = t;
        return true;
    }
    const QDateTime dt = TDataSetValues::ToDateTime(in);
    if (!dt.isValid()) {
        *error = QStringLiteral("“%1”不是字段 %2 的有效日期。").arg(in.toString(), name);
        return false;
    }
    *out = type == QMetaType::QDate ? QVariant(dt.date()) : QVariant(dt);
    return true;
}

}  // namespace

bool TDataSetValues::ConvertForField(const QMetaType& fieldType, const QString& fieldName, const QVariant& in,
                                     QVariant* out, QString* error)
{
    // A null QString also counts as NULL, on top of IsNull's test; an empty but non-null text is
    // left for each converter to treat as blank.
    if (IsNull(in) || (in.metaType().id() == QMetaType::QString && in.toString().isNull())) {
        *out = QVariant();
        return true;
    }
    const int type = fieldType.id();
    const int given = in.metaType().id();
    // QByteArray counts as text, so byte strings of digits are parsed like strings.
    const bool text = given == QMetaType::QString || given == QMetaType::QByteArray;
    if (IsNumberType(type))
        return convertNumber(type, fieldName, in, text, out, error);
    if (type == QMetaType::Bool)
        return convertBool(fieldName, in, out, error);
    if (IsDateType(type) || type == QMetaType::QTime)
        return convertDate(type, fieldName, in, text, out, error);
    if (type == QMetaType::QString && (IsDateType(given) || given == QMetaType::QTime)) {
        // Text columns (SQLite dates among them) keep dates as ISO text, to the second.
        *out = Bindable(in);
        return true;
    }
    *out = in;
    return true;
}
