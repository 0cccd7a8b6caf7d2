/*
 * Holds the fixed band and table-caption tables of the report designer, and reads and writes
 * report templates in an INI-style file. Each template is a section whose keys are item numbers
 * and whose values are the comma texts of single items. TReportFile keeps the whole file as
 * ordered sections of key/value pairs: Reload reads it from disk and Load builds a template from
 * one section. Save re-reads the file, replaces or adds one section and writes everything back.
 * Sections match by name without regard to case.
 */
#include "ReportTemplate.h"

#include "core/CommaText.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

struct TTableEntry {
    const char* Caption;
    const char* Table;
    bool HasData;
};

// Order matters: Caption() maps the bands from Customer onward to these rows by position, and
// TableCaptions lists them in this order. Entries with HasData false are tables whose items print
// their caption alone.
const TTableEntry kTables[] = {
    {"基本信息", "cm", true},
    {"购买记录", "gm", true},
    {"跟踪记录", "follow", true},
    {"健康记录", "health", true},
    {"健康调查", "t_questionnaire", true},
    {"家庭成员", "t_familymember", false},
    {"返利列表", "returnmoney", false},
};

const char* const kStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

const TTableEntry* tableOf(const QString& caption)
{
    for (const TTableEntry& e : kTables)
        if (caption == QString::fromUtf8(e.Caption))
            return &e;
    return nullptr;
}

// A value of the report file: line breaks would end the line, so they become blanks.
QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return text;
}

// An absent or empty value leaves the target as it was, so short comma texts keep the item's
// defaults.
void applyText(const QStringList& v, int i, QString* target)
{
    if (i < v.size() && !v.at(i).isEmpty())
        *target = v.at(i);
}

void applyInt(const QStringList& v, int i, int* target)
{
    if (i >= v.size() || v.at(i).isEmpty())
        return;
    bool ok = false;
    const int n = v.at(i).toInt(&ok);
    // A value that is not a number also leaves the target unchanged.
    if (ok)
        *target = n;
}

// A font takes four values starting at first: name, size, style text and colour.
void applyFont(const QStringList& v, int first, TReportFont* font)
{
    applyText(v, first, &font->Name);
    applyInt(v, first + 1, &font->Size);
    if (first + 2 < v.size() && !v.at(first + 2).isEmpty())
        font->Style = TReportFont::StyleOf(v.at(first + 2));
    // The colour passes through an int so that applyInt can write it.
    int color = font->Color;
    applyInt(v, first + 3, &color);
    font->Color = color;
}

}  // namespace

namespace ReportBands {

QString Caption(int band)
{
    if (band == Title)
        return QStringLiteral("标题");
    // Band Customer takes the first caption of kTables, and each following band the next one.
    if (band >= Customer && band <= LastList)
        return QString::fromUtf8(kTables[band - Customer].Caption);
    return QString();
}

bool IsListBand(int band)
{
    return band >= FirstList && band <= LastList;
}

QStringList TableCaptions()
{
    QStringList captions;
    for (const TTableEntry& e : kTables)
        captions << QString::fromUtf8(e.Caption);
    return captions;
}

QString TableOfCaption(const QString& caption)
{
    const TTableEntry* e = tableOf(caption);
    return e ? QString::fromLatin1(e->Table) : QString();
}

bool HasData(const QString& caption)
{
    const TTableEntry* e = tableOf(caption);
    return e && e->HasData;
}

QString NewFieldText(int band)
{
    // Title items start with an empty field text. Other bands start with their table caption and a
    // dot, such as "基本信息.".
    const QString caption = band == Title ? QString() : Caption(band);
    return caption.isEmpty() ? QString() : caption + QLatin1Char('.');
}

int Snap(int value)
{
    // rounds toward the nearer multiple, ties down, also for negative values
    const int rest = ((value % GridSize) + GridSize) % GridSize;
    const int base = value - rest;
    return rest <= GridSize / 2 ? base : base + GridSize;
}

}  // namespace ReportBands

QString TReportFont::StyleText(int style)
{
    QStringList names;
    // Bit i of the style stands for kStyleNames[i], so 5 gives "fsBold,fsUnderline".
    for (int i = 0; i < 4; ++i)
        if (style & (1 << i))
            names << QLatin1String(kStyleNames[i]);
    return names.join(QLatin1Char(','));
}

int TReportFont::StyleOf(const QString& text)
{
    int style = 0;
    // Parts are trimmed and compared without regard to case, and unknown parts are ignored: "
    // fsbold , x" gives 1.
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        for (int i = 0; i < 4; ++i)
            if (part.trimmed().compare(QLatin1String(kStyleNames[i]), Qt::CaseInsensitive) == 0)
                style |= 1 << i;
    return style;
}

QString TReportItem::TableCaption() const
{
    const qsizetype dot = Field.indexOf(QLatin1Char('.'));
    // Splits at the first dot; a field without a dot has neither a table caption nor a field name.
    return dot < 0 ? QString() : Field.left(dot);
}

QString TReportItem::FieldName() const
{
    const qsizetype dot = Field.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : Field.mid(dot + 1);
}

QString TReportItem::ToCommaText() const
{
    const auto n = [](int v) { return QString::number(v); };
    const auto font = [&](const TReportFont& f) {
        return QStringList{f.Name, n(f.Size), TReportFont::StyleText(f.Style), n(f.Color)};
    };
    // The values come in the order ApplyCommaText reads them: indices 0 to 6, the caption font at
    // 7 to 10, the field font at 11 to 14, and the band at 15.
    QStringList values{oneLine(Caption), oneLine(Field), n(FieldLeft), n(FieldTop), n(FieldWidth), n(CaptionLeft),
                       n(CaptionTop)};
    values << font(CaptionFont) << font(FieldFont) << n(Band);
    // This pass also flattens line breaks in the font names and style texts.
    for (QString& v : values)
        v = oneLine(v);
    return CommaText::Join(values);
}

void TReportItem::ApplyCommaText(const QString& text, TReportItem* item)
{
    // Missing or empty values keep what the given item already holds, which is why Load passes a
    // fresh item.
    const QStringList v = CommaText::Split(text);
    applyText(v, 0, &item->Caption);
    applyText(v, 1, &item->Field);
    applyInt(v, 2, &item->FieldLeft);
    applyInt(v, 3, &item->FieldTop);
    applyInt(v, 4, &item->FieldWidth);
    applyInt(v, 5, &item->CaptionLeft);
    applyInt(v, 6, &item->CaptionTop);
    applyFont(v, 7, &item->CaptionFont);
    applyFont(v, 11, &item->FieldFont);
    applyInt(v, 15, &item->Band);
}

// ---------------------------------------------------------------------------
// the report file

TReportFile::TReportFile(const QString& fileName)
    : FFileName(fileName)
{
    // A missing file gives no sections; an unreadable one also sets FError.
    Reload();
}

QString TReportFile::DefaultFileName()
{
    return QDir(Paths::DataDir()).filePath(QStringLiteral("VEXREPORT.INI"));
}

bool TReportFile::Reload()
{
    FSections.clear();
    FError.clear();
    QFile f(FFileName);
    // A missing file is not an error; it simply holds no templates yet.
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        FError = f.errorString();
        WriteLog(QStringLiteral("TReportFile.Reload: ") + FFileName + QStringLiteral(": ") + FError);
        return false;
    }
    ParseText(TIniFile::DecodeText(f.readAll()));
    return true;
}

void TReportFile::ParseText(const QString& text)
{
    FSections.clear();
    TSection* current = nullptr;
    // Trimming also removes the \r of CRLF line ends.
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // A repeated section header continues the earlier section, so its keys are appended
            // rather than replacing it.
            const int at = indexOf(name);
            if (at >= 0) {
                current = &FSections[at];
            } else {
                FSections.append({name, {}});
                current = &FSections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Keys before any section are dropped, as are lines without "=" and lines with an empty
        // key.
        if (!current || eq <= 0)
            continue;
        current->Keys.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
}

int TReportFile::indexOf(const QString& name) const
{
    for (int i = 0; i < FSections.size(); ++i)
        if (FSections.at(i).Name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList TReportFile::Names() const
{
    QStringList names;
    for (const TSection& s : FSections)
        names << s.Name;
    return names;
}

bool TReportFile::Contains(const QString& name) const
{
    return indexOf(name) >= 0;
}

bool TReportFile::Load(const QString& name, TReportTemplate* result) const
{
    const int at = indexOf(name);
    if (at < 0)
        return false;
    result->Name = FSections.at(at).Name;
    result->Items.clear();
    for (const auto& [key, value] : FSections.at(at).Keys) {
        TReportItem item;
        bool ok = false;
        // A key that is not a number gets -1, which Save then replaces with the next free number.
        item.Number = key.toInt(&ok);
        if (!ok)
            item.Number = -1;
        TReportItem::ApplyCommaText(value, &item);
        // An item whose band is out of range goes to the title band.
        if (item.Band < ReportBands::Title || item.Band > ReportBands::LastList)
            item.Band = ReportBands::Title;
        result->Items << item;
    }
    return true;
}

QString TReportFile::ToText() const
{
    QString text;
    for (const TSection& s : FSections) {
        // Sections are separated by a blank line, and every line ends in CRLF.
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += QLatin1Char('[') + s.Name + QStringLiteral("]\r\n");
        for (const auto& [key, value] : s.Keys)
            text += key + QLatin1Char('=') + value + QStringLiteral("\r\n");
    }
    return text;
}

bool TReportFile::Save(const TReportTemplate& report)
{
    FError.clear();
    const QString name = report.Name.trimmed();
    // The name is written inside brackets on its own line, so a ']' or a line break would spoil
    // the header when the file is read back.
    if (name.isEmpty() || name.contains(QLatin1Char(']')) || name.contains(QLatin1Char('\n'))
        || name.contains(QLatin1Char('\r'))) {
        FError = QStringLiteral("报表模板名称无效：") + name;
        WriteLog(QStringLiteral("TReportFile.Save: invalid name ") + name);
        return false;
    }
    // the file as it is now, so that templates saved elsewhere in the meantime stay
    const QList<TSection> before = FSections;
    // If the file cannot be read, the sections in memory are restored and nothing is written.
    if (!Reload()) {
        FSections = before;
        return false;
    }
    TSection section{name, {}};
    int next = 0;
    for (const TReportItem& item : report.Items) {
        // An item without a number takes the lowest number above all numbers used so far, so items
        // numbered 3, -1, -1 become 3, 4, 5.
        const int number = item.Number >= 0 ? item.Number : next;
        next = qMax(next, number + 1);
        section.Keys.append({QString::number(number), item.ToCommaText()});
    }
    const int at = indexOf(name);
    // An existing section is replaced as a whole in its place; a new one goes last.
    if (at >= 0)
        FSections[at] = section;
    else
        FSections.append(section);

    Paths::EnsureDir(QFileInfo(FFileName).absolutePath());
    // The file is written as UTF-8, and Open, Write and Commit must each succeed.
    TSafeFileWriter writer(FFileName);
    if (!writer.Open() || !writer.Write(ToText().toUtf8()) || !writer.Commit()) {
        FError = writer.ErrorString();
        WriteLog(QStringLiteral("TReportFile.Save: ") + FFileName + QStringLiteral(": ") + FError);
        // After a failed write the sections are re-read, so memory matches the file on disk again.
        Reload();
        return false;
    }
    return true;
}
