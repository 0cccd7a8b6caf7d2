#pragma once
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

// Conversions of database values: to and from QVariant and text, and the reading of
// date texts. TDataSet keeps its values with these rules; windows and rules that read
// dates typed by users use the same parser.
//
// NULL is an invalid or null QVariant; the dataset keeps it as one invalid QVariant.
class TDataSetValues {
public:
    static bool IsNull(const QVariant& value) { return !value.isValid() || value.isNull(); }
    // NULL as the dataset keeps it: one invalid QVariant, whatever the column type.
    static QVariant Normalised(const QVariant& value) { return IsNull(value) ? QVariant() : value; }

    // Kinds of QMetaType ids.
    static bool IsIntegerType(int typeId);
    static bool IsFloatType(int typeId) { return typeId == QMetaType::Double || typeId == QMetaType::Float; }
    static bool IsNumberType(int typeId) { return IsIntegerType(typeId) || IsFloatType(typeId); }
    static bool IsDateType(int typeId) { return typeId == QMetaType::QDateTime || typeId == QMetaType::QDate; }

    // "1", "T", "Y", "true", "yes", "是" (any case, blanks around) are true; "0", "F",
    // "N", "false", "no", "否" false; *ok is false for any other text.
    static bool TextToBool(const QString& text, bool* ok);

    // Text of a value: dates "yyyy-MM-dd HH:mm:ss" (".zzz" when there are
    // milliseconds) or "yyyy-MM-dd", times "HH:mm:ss", numbers without exponent,
    // booleans "1"/"0", NULL "".
    static QString FormatValue(const QVariant& value);
    // Money columns (amounts and prices: cm_sum and the columns named …money…,
    // …price…, …prize…) are shown with two decimals in grids and footers.
    static bool IsMoneyField(const QString& field);
    static QString MoneyText(double value);
    // A sum as footers show it: at most two decimals, no trailing zeros.
    static QString SumText(double value);

    // Date texts as the program writes them and users type them: "yyyy-M-d" with "-",
    // "/" or "." between the parts (4-digit year, 1- or 2-digit month and day), blanks
    // around, optionally followed (after blanks or a "T") by a time "H:m", "H:m:s" or
    // "H:m:s" with a fraction of a second after "." or ",". Invalid when the text is no
    // date or names no real day or time.
    static QDateTime ParseDateText(const QString& text);
    // Reads QDateTime, QDate and date texts (ParseDateText); invalid for NULL or non-dates.
    static QDateTime ToDateTime(const QVariant& value);

    // Number and boolean readings of any value (NULL and non-numbers 0 / false).
    static int ToInteger(const QVariant& value);
    static double ToFloat(const QVariant& value);
    static bool ToBoolean(const QVariant& value);

    // Equality of two values: NULL equals only NULL, numbers compare numerically, dates
    // as dates, anything else by FormatValue() text with cs.
    static bool SameValue(const QVariant& a, const QVariant& b, Qt::CaseSensitivity cs);

    // A value as it is bound to a statement: dates and times as their ISO text (both
    // engines store it unchanged), NULL as an invalid QVariant, others as they are.
    static QVariant Bindable(const QVariant& value);

    // Characters (code points) of a text, as both engines count a varchar's length: a
    // Chinese character is one, a character outside the BMP (a surrogate pair) too.
    static int Characters(const QString& text);
    // The one check of a value against the length of its column, made before anything
    // writes it (posts, the import, commands), as SQLite does not enforce lengths at all:
    // empty when the value fits a column of `length` characters (0 or less: no limit),
    // else the message naming the field by `caption`. NULL fits; so does a text whose
    // characters beyond the length are all blanks (PostgreSQL drops them).
    static QString LengthRefusal(const QVariant& value, int length, const QString& caption);

    // A value given for a field of type `type` as the field keeps it: text for a number,
    // date, time or boolean field is read (blank text → NULL), dates for text fields
    // become ISO text. False with `error` (naming `fieldName`) when the text is no
    // such value.
    static bool ConvertForField(const QMetaType& type, const QString& fieldName, const QVariant& in, QVariant* out,
                                QString* error);
};
