#pragma once
#include <QDate>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class TDBClass;

// What kind of value a box of the query panel holds, by its data type word.
enum class TQueryBoxKind {
    Text,    // "combo", "memo" and every other word: compared as a quoted text
    Number,  // "int", "numeric", "autoinc": compared as a number
    Check,   // "check": compared as 1 or 0
    Date,    // "date": a date box with a tick
};

// Where the panel puts one input box and its label.
struct TQueryBoxPlace {
    int Index = 0;  // position in FieldName
    QRect Box;
    QRect Label;
    QString Caption;  // the display name, or the field name when it has none
    TQueryBoxKind Kind = TQueryBoxKind::Text;
};

// Where the panel puts everything, in pixels of its client area.
struct TQueryPanelLayout {
    QList<TQueryBoxPlace> Boxes;  // in box order; separator positions have none
    QList<QRect> Separators;      // horizontal lines between groups of boxes
    QList<QRect> Buttons;         // one per entry of Buttons, in order
    int Height = 0;               // the client height that shows everything
};

// The window-free part of the query panel: its lists and measures, the places of its
// boxes, labels, separator lines and buttons, and the filter made from what the boxes
// hold.
//
// Boxes are laid out in lines of ColCount. A line whose field names are all empty and
// which lies wholly inside the list separates two groups: it shows as one horizontal
// line (none when the line before is a separator too). The buttons go on in the same
// grid after the boxes.
//
// The filter is one comparison per filled box, joined by " AND ". The comparison
// keyword of a box is one of "=", ">=", "<=", "like" (starts with), "like%" (contains),
// matched without regard to case; anything else is "=". Text is quoted by the one
// quoting function. A number box is taken only when it holds a plain decimal number
// and a check box only when it holds a yes/no word; a date box only a date, written
// as the engine's date literal. A box that holds anything else is left out of the
// filter (LeftOut() names it), so what the user typed never becomes SQL text.
class TQueryPanelModel {
public:
    // --- the published lists and measures ---
    int ColCount = 0;  // read as 1 when below 1
    QStringList FieldName;
    QStringList DisplayName;
    QStringList DataType;
    QStringList Condition;
    QStringList Value;
    QStringList Buttons;
    int CaptionWidth = 56;

    int FieldWidth() const { return FFieldWidth; }
    void SetFieldWidth(int width) { FFieldWidth = NormalFieldWidth(width); }
    int FieldHeight() const { return FFieldHeight; }
    void SetFieldHeight(int height) { FFieldHeight = NormalFieldHeight(height); }
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int width) { FBorderWidth = NormalBorderWidth(width); }

    static int NormalColCount(int count) { return count < 1 ? 1 : count; }
    static int NormalFieldWidth(int width) { return width < 50 ? 50 : width; }
    static int NormalFieldHeight(int height) { return height < 15 ? 15 : height; }
    static int NormalBorderWidth(int width) { return width < 0 ? 0 : width; }

    // Fixed sizes of the parts.
    static constexpr int BoxHeight = 21;
    static constexpr int ButtonWidth = 75;
    static constexpr int ButtonHeight = 21;
    static constexpr int SeparatorMargin = 11;  // at each end of a separator line
    static constexpr int SeparatorHeight = 2;
    static constexpr int SeparatorGap = 6;      // the room a separator line takes

    // --- vocabularies ---
    // The comparison keywords by position: "=", ">=", "<=", "like", "like%".
    static const QStringList& Keywords();
    // Position of a keyword (any case, blanks around it ignored); 0 when unlisted or empty.
    static int KeywordIndex(const QString& keyword);
    // The data type words the panel knows: int, numeric, date, check, autoinc, combo, memo.
    static const QStringList& DataTypeWords();
    static TQueryBoxKind KindOf(const QString& dataType);
    TQueryBoxKind Kind(int index) const { return KindOf(DataType.value(index)); }

    // --- building ---
    // Lower-cases FieldName and DataType and brings DisplayName, DataType, Condition
    // and Value to the length of FieldName (empty entries appended, extra ones dropped).
    void Normalise();
    // The label of box `index`: its display name, else its field name.
    QString Caption(int index) const;
    // True when position `index` lies on a separator line.
    bool IsSeparator(int index) const;
    // The places of everything for a client area `clientWidth` wide (after Normalise()).
    TQueryPanelLayout Layout(int clientWidth) const;

    // --- date boxes ---
    // A date box's date from a value: the value when it reads as a date, else `today`.
    static QDate DateOf(const QString& value, const QDate& today = QDate::currentDate());
    // The date a text names ("yyyy-MM-dd", also one-digit month and day and "/" or "."
    // between the parts, with a time after it); invalid when it names none.
    static QDate ParseDate(const QString& text);
    // What a date box holds as text: "yyyy-MM-dd" when ticked (or without a tick box), else nothing.
    static QString DateBoxText(const QDate& date, bool ticked);

    // --- the filter ---
    // The filter of `boxTexts` (one text per box, in box order; a date box's as
    // DateBoxText gives it). The texts become the new Value. `dialect` gives the
    // engine's date literal, its case-insensitive LIKE and its text cast; without one
    // the standard forms are written.
    QString GetWhere(const QStringList& boxTexts, const TDBClass* dialect);
    // The boxes left out of the last GetWhere because their text was no value of their
    // type (or their field name no column name).
    QList<int> LeftOut() const { return FLeftOut; }

    // One comparison: field + keyword + value, or empty when the value does not fit
    // the kind of box.
    static QString Comparison(const QString& field, TQueryBoxKind kind, const QString& keyword, const QString& text,
                              const TDBClass* dialect);
    // The text of a plain decimal number ("12", "-3.5", "+.5"; blanks around it
    // dropped); empty when the text is anything else.
    static QString NumberText(const QString& text);

private:
    int FFieldWidth = 114;
    int FFieldHeight = 21;
    int FBorderWidth = 3;
    QList<int> FLeftOut;
};
