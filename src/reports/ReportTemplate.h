#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The bands of a custom report, numbered as the designer numbers its panels:
//   1 "标题"      page header, printed on every page
//   2 "基本信息"  the customer (cm), printed once
//   3 "购买记录", 4 "跟踪记录", 5 "健康记录", 6 "健康调查": the list bands, one row per
//     record of the customer, with their captions as column headings above the rows
//   7 the spare area below the bands, never printed
namespace ReportBands {

constexpr int Title = 1;
constexpr int Customer = 2;
constexpr int FirstList = 3;
constexpr int LastList = 6;
constexpr int Spare = 7;
constexpr int GridSize = 8;

QString Caption(int band);           // "" for band 7 and unknown numbers
bool IsListBand(int band);           // 3 to 6
// The table captions offered for fields, in order: 基本信息, 购买记录, 跟踪记录, 健康记录,
// 健康调查, 家庭成员, 返利列表.
QStringList TableCaptions();
// The table of a caption (lower case: cm, gm, follow, health, t_questionnaire,
// t_familymember, returnmoney); empty for an unknown caption.
QString TableOfCaption(const QString& caption);
// Whether a report reads rows of the caption's table (the first five).
bool HasData(const QString& caption);
// The text a new item's field box starts with on a band: the band's table caption and ".",
// empty on the title band.
QString NewFieldText(int band);

// The nearest multiple of the grid size 8 (a remainder of 4 or less rounds down).
int Snap(int value);

}  // namespace ReportBands

// A font as the report file keeps it.
struct TReportFont {
    enum TStyle { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };
    QString Name;
    int Size = 10;   // points
    int Style = 0;   // TStyle flags
    qint32 Color = 0;  // red in the lowest byte, then green and blue; negative: a system colour

    // "fsBold,fsItalic,…" in the order bold, italic, underline, strike-out; "" for none.
    static QString StyleText(int style);
    static int StyleOf(const QString& text);  // unknown names are ignored
    bool operator==(const TReportFont& other) const = default;
};

// One item of a report: a caption and a data field box on a band.
struct TReportItem {
    int Number = -1;       // its key in the report file
    QString Caption;
    // The data field as the report file keeps it: table caption + "." + field name
    // (for example 基本信息.cm_name); the designer shows the field's display name.
    QString Field;
    int FieldLeft = 0;
    int FieldTop = 0;
    int FieldWidth = 240;
    int CaptionLeft = 0;
    int CaptionTop = 0;
    TReportFont CaptionFont;
    TReportFont FieldFont;
    int Band = ReportBands::Title;

    // The table caption and the field name of Field ("" when it has no ".").
    QString TableCaption() const;
    QString FieldName() const;

    // The 16 values of the report file's line, as comma text.
    QString ToCommaText() const;
    // Applies a line of the report file to `item`: empty or missing values, and numbers
    // that do not read, leave what the item has.
    static void ApplyCommaText(const QString& text, TReportItem* item);

    bool operator==(const TReportItem& other) const = default;
};

// A template: its items in the order of their numbers.
struct TReportTemplate {
    QString Name;
    QList<TReportItem> Items;
};

// The report file "VEXREPORT.INI": one section per template, named by the template's
// name, one key per item (the item's number), its value the item's comma text. Section
// names are matched without regard to case. Each save writes the whole file at once
// (temporary file beside it, renamed when complete); the other templates stay as read.
class TReportFile {
public:
    explicit TReportFile(const QString& fileName);
    // "VEXREPORT.INI" in the data folder.
    static QString DefaultFileName();

    QString FileName() const { return FFileName; }
    // Reads the file again; false with Error() when it exists but cannot be read.
    bool Reload();
    QStringList Names() const;  // the templates, in file order
    bool Contains(const QString& name) const;
    // False when there is no such template.
    bool Load(const QString& name, TReportTemplate* result) const;
    // Replaces (or adds) the template's section with its items, keyed by their numbers.
    // A name with "]" or a line break, or an empty one, is refused.
    bool Save(const TReportTemplate& report);
    QString Error() const { return FError; }

    // The text of the file for its sections (what Save writes).
    QString ToText() const;
    // Reads sections from a text (comments and lines without "=" are skipped).
    void ParseText(const QString& text);

private:
    struct TSection {
        QString Name;
        QList<QPair<QString, QString>> Keys;
    };
    int indexOf(const QString& name) const;
    QString FFileName;
    QList<TSection> FSections;
    QString FError;
};
