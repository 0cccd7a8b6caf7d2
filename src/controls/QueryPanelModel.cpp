/*
 * Implements the window-free half of the query panel: vocabularies that map condition and
 * data-type words to keyword positions and box kinds, a layout pass that turns the lists and
 * measures into pixel rectangles, helpers for date boxes, and the filter builder. GetWhere is the
 * way in for filtering: it calls Normalise so every list is as long as FieldName, stores each box
 * text back into Value, and hands each filled, non-separator box to Comparison. Comparison checks
 * the column name and the text against the box kind before writing anything. Layout reads the same
 * lists and is meant to run after Normalise.
 */
#include "controls/QueryPanelModel.h"

#include "core/DBClass.h"
#include "core/SqlText.h"

#include <QRegularExpression>

namespace {

// A label ends this many pixels short of its box: with CaptionWidth 56 a label is 53 wide and
// stops 3 pixels before the box's left edge.
constexpr int kLabelGap = 3;     // between a label's text and its box
constexpr int kLabelHeight = 17;

// Positions in Keywords(); KeywordIndex returns these, with kwEqual also standing for any unlisted
// word.
enum TKeyword { kwEqual, kwNotBefore, kwNotAfter, kwStartsWith, kwContains };

// A column as the filter may name it: a plain name, or a table and a name.
bool IsColumnName(const QString& name)
{
    // Anchored at both ends and case-insensitive, so "qty" and "orders.qty" pass while a name with
    // a space, quote, bracket or second dot fails and its box is left out.
    static const QRegularExpression column(QStringLiteral("^[a-z_][a-z0-9_]*(\\.[a-z_][a-z0-9_]*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return column.match(name).hasMatch();
}

// "1"/"0" of a yes/no word; empty for anything else.
QString CheckText(const QString& text)
{
    // Matched after trimming and lower-casing, so " YES " gives "1"; "-1" also counts as yes.
    static const QStringList yes{QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("true"),
                                 QStringLiteral("yes"), QStringLiteral("y"), QStringLiteral("是")};
    static const QStringList no{QStringLiteral("0"), QStringLiteral("false"), QStringLiteral("no"),
                                QStringLiteral("n"), QStringLiteral("否")};
    const QString v = text.trimmed().toLower();
    if (yes.contains(v))
        return QStringLiteral("1");
    if (no.contains(v))
        return QStringLiteral("0");
    return QString();
}

}  // namespace

// ---------------------------------------------------------------------------
// vocabularies

const QStringList& TQueryPanelModel::Keywords()
{
    static const QStringList words{QStringLiteral("="), QStringLiteral(">="), QStringLiteral("<="),
                                   QStringLiteral("like"), QStringLiteral("like%")};
    return words;
}

int TQueryPanelModel::KeywordIndex(const QString& keyword)
{
    // Trimmed and lower-cased before the lookup, so " LIKE% " gives 4 (contains) and "<>" or an
    // empty text gives 0.
    const qsizetype i = Keywords().indexOf(keyword.trimmed().toLower());
    return i < 0 ? kwEqual : int(i);
}

const QStringList& TQueryPanelModel::DataTypeWords()
{
    static const QStringList words{QStringLiteral("int"),   QStringLiteral("numeric"), QStringLiteral("date"),
                                   QStringLiteral("check"), QStringLiteral("autoinc"), QStringLiteral("combo"),
                                   QStringLiteral("memo")};
    return words;
}

TQueryBoxKind TQueryPanelModel::KindOf(const QString& dataType)
{
    const QString word = dataType.trimmed().toLower();
    // Any word not handled here, "combo" and "memo" included, falls through to Text.
    if (word == QLatin1String("int") || word == QLatin1String("numeric") || word == QLatin1String("autoinc"))
        return TQueryBoxKind::Number;
    if (word == QLatin1String("check"))
        return TQueryBoxKind::Check;
    if (word == QLatin1String("date"))
        return TQueryBoxKind::Date;
    return TQueryBoxKind::Text;
}

// ---------------------------------------------------------------------------
// building

void TQueryPanelModel::Normalise()
{
    // FieldName fixes the length the other four lists are padded or cut to, so the at() and []
    // indexing in GetWhere stays in range; Buttons is left as it is.
    const qsizetype n = FieldName.size();
    for (QString& name : FieldName)
        name = name.toLower();
    for (QString& type : DataType)
        type = type.toLower();
    for (QStringList* list : {&DataType, &DisplayName, &Condition, &Value}) {
        while (list->size() < n)
            list->append(QString());
        while (list->size() > n)
            list->removeLast();
    }
}

QString TQueryPanelModel::Caption(int index) const
{
    const QString display = DisplayName.value(index);
    return display.isEmpty() ? FieldName.value(index) : display;
}

bool TQueryPanelModel::IsSeparator(int index) const
{
    // Checks the whole line holding `index`: with 3 columns and 7 names, index 6 starts a line
    // that would need names up to position 8, so an incomplete last line is never a separator,
    // even when empty.
    const int cols = NormalColCount(ColCount);
    const int start = index - index % cols;
    // A negative index gives false, which Layout relies on when it asks about the line above the
    // first line.
    if (index < 0 || start + cols > FieldName.size())
        return false;
    for (int i = start; i < start + cols; ++i)
        if (!FieldName.at(i).isEmpty())
            return false;
    return true;
}

TQueryPanelLayout TQueryPanelModel::Layout(int clientWidth) const
{
    TQueryPanelLayout layout;
    const int cols = NormalColCount(ColCount);
    const int pitch = FFieldWidth + CaptionWidth;
    // y starts one line-step above the border so the first step lands it at twice the border: with
    // border 3 and height 21, y goes from -18 to 6.
    int y = FBorderWidth - FFieldHeight;
    int bottom = 0;
    // Columns repeat every FieldWidth + CaptionWidth pixels, the label taking the left part: with
    // defaults, position 1 of a 2-column grid puts its box at 170 + 56 + 3 = 229 and its label at
    // 173.
    const auto boxX = [&](int position) { return position % cols * pitch + CaptionWidth + FBorderWidth; };

    const int n = int(FieldName.size());
    for (int i = 0; i < n; ++i) {
        if (IsSeparator(i)) {
            // Only the first position of a separator line draws, and only when the line above is
            // not one too, so a run of empty lines gives a single rule; it sits where the next
            // line of boxes would start, and the boxes after it come SeparatorGap lower.
            if (i % cols == 0 && !IsSeparator(i - cols)) {
                const QRect line(SeparatorMargin, FFieldHeight + y + FBorderWidth,
                                 qMax(0, clientWidth - 2 * SeparatorMargin), SeparatorHeight);
                layout.Separators << line;
                bottom = qMax(bottom, line.bottom() + 1);
                y += SeparatorGap;
            }
            continue;
        }
        // A new line of boxes starts at each multiple of cols; separator positions skip this, so
        // an empty line takes no line height of its own.
        if (i % cols == 0)
            y += FFieldHeight + FBorderWidth;
        TQueryBoxPlace place;
        place.Index = i;
        const int x = boxX(i);
        place.Box = QRect(x, y, FFieldWidth, BoxHeight);
        place.Label = QRect(x - CaptionWidth, y + 2, qMax(0, CaptionWidth - kLabelGap), kLabelHeight);
        place.Caption = Caption(i);
        place.Kind = Kind(i);
        layout.Boxes << place;
        bottom = qMax(bottom, place.Box.bottom() + 1);
    }
    // Buttons continue the grid after the last field position: with 5 fields in 3 columns, button
    // 0 takes position 5 (third column of line two) and button 1 wraps to a new line at position
    // 6.
    for (int j = 0; j < Buttons.size(); ++j) {
        const int position = n + j;
        if (position % cols == 0)
            y += FFieldHeight + FBorderWidth;
        const QRect button(boxX(position), y, ButtonWidth, ButtonHeight);
        layout.Buttons << button;
        bottom = qMax(bottom, button.bottom() + 1);
    }
    // The border is added below the lowest rectangle; with no fields and no buttons Height is just
    // the border width.
    layout.Height = bottom + FBorderWidth;
    return layout;
}

// ---------------------------------------------------------------------------
// date boxes

QDate TQueryPanelModel::ParseDate(const QString& text)
{
    // The year has four digits and comes first; a time part is accepted and ignored. Parts out of
    // range, such as month 13, give an invalid QDate, which callers treat as no date.
    static const QRegularExpression date(
        QStringLiteral("^\\s*(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T]\\d{1,2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?)?\\s*$"));
    const QRegularExpressionMatch m = date.match(text);
    if (!m.hasMatch())
        return QDate();
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

QDate TQueryPanelModel::DateOf(const QString& value, const QDate& today)
{
    const QDate d = ParseDate(value);
    return d.isValid() ? d : today;
}

QString TQueryPanelModel::DateBoxText(const QDate& date, bool ticked)
{
    // An unticked box or an invalid date gives the empty text, which GetWhere skips without
    // listing the box in LeftOut.
    return ticked && date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// ---------------------------------------------------------------------------
// the filter

QString TQueryPanelModel::NumberText(const QString& text)
{
    // ASCII digits only: \d would take the digits of every script.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    // Only the trimmed text is tested: "5.", "+.5" and "-3" pass, "1e3", "1,000" and "0x10" fail.
    const QString v = text.trimmed();
    return number.match(v).hasMatch() ? v : QString();
}

QString TQueryPanelModel::Comparison(const QString& field, TQueryBoxKind kind, const QString& keyword,
                                     const QString& text, const TDBClass* dialect)
{
    if (!IsColumnName(field))
        return QString();
    const int k = KeywordIndex(keyword);
    QString v = text;
    // A date box's text is parsed again and rewritten as yyyy-MM-dd, so only the parsed date,
    // never the typed text, reaches the filter.
    if (kind == TQueryBoxKind::Date) {
        const QDate d = ParseDate(text);
        if (!d.isValid())
            return QString();
        // "up to a day" takes in the whole day: the comparison is with the day after it.
        v = (k == kwNotAfter ? d.addDays(1) : d).toString(QStringLiteral("yyyy-MM-dd"));
    }

    // LIKE comparisons skip the kind checks below: the text becomes a pattern ("ab" with like%
    // gives "%ab%") and enters the filter only through SqlText::Quoted. Without a dialect, plain
    // LIKE is written and the column is not cast.
    if (k == kwStartsWith || k == kwContains) {
        const QString pattern = k == kwStartsWith ? v + QLatin1Char('%') : QLatin1Char('%') + v + QLatin1Char('%');
        const QString like = dialect ? dialect->CaseInsensitiveLike() : QStringLiteral("LIKE");
        // Numbers and dates are matched by their text on every engine.
        const QString column = kind == TQueryBoxKind::Text || !dialect ? field : dialect->CastToText(field);
        return column + QLatin1Char(' ') + like + QLatin1Char(' ') + SqlText::Quoted(pattern);
    }

    QString value;
    switch (kind) {
    case TQueryBoxKind::Date:
        value = dialect ? dialect->DateLiteral(v) : SqlText::Quoted(v);
        break;
    case TQueryBoxKind::Number:
        value = NumberText(v);
        break;
    case TQueryBoxKind::Check:
        value = CheckText(v);
        if (!value.isEmpty())
            value = SqlText::Quoted(value);  // a quoted 1/0 fits integer, boolean and text columns alike
        break;
    case TQueryBoxKind::Text:
        value = SqlText::Quoted(v);
        break;
    }
    if (value.isEmpty())
        return QString();
    // No blank goes between field and keyword: field "qty", keyword ">=", text " 5 " gives "qty>=
    // 5".
    return field + Keywords().at(k) + QLatin1Char(' ') + value;
}

QString TQueryPanelModel::GetWhere(const QStringList& boxTexts, const TDBClass* dialect)
{
    // Normalise first so Value[i] and Condition.at(i) exist for every field; box texts missing
    // from boxTexts read as empty.
    Normalise();
    FLeftOut.clear();
    QStringList parts;
    for (int i = 0; i < FieldName.size(); ++i) {
        const QString text = boxTexts.value(i);
        // Every position, separators and rejected boxes included, has its text stored, so Value
        // mirrors the boxes after each call.
        Value[i] = text;
        // Empty boxes are neither filtered nor listed in LeftOut.
        if (text.isEmpty() || IsSeparator(i))
            continue;
        const QString comparison = Comparison(FieldName.at(i), Kind(i), Condition.at(i), text, dialect);
        if (comparison.isEmpty())
            FLeftOut << i;
        else
            parts << comparison;
    }
    // With no usable box the result is the empty string.
    return parts.join(QStringLiteral(" AND "));
}
