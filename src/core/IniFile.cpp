/*
 * Reads and writes INI files in the Windows format while keeping every line of the file as it was
 * read. load() decodes the file (DecodeText) and splits it into Line records with parseLine; each
 * record keeps its original Text, and section headers and key lines also get their parsed names.
 * The reads search these records in memory with findKey, so they only see what the last load saw.
 * Each write first reloads the file, changes or inserts records, and then save() writes every
 * record's Text back as UTF-8, using the line break the file was read with.
 */
#include "IniFile.h"
#include "Log.h"
#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

namespace {

// Section and key names match whatever their case: "Setup" finds "[SETUP]".
bool sameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// A ']' inside the name would end the header early when the file is read back, and a line break
// would split the entry, so such names are refused.
bool validSection(const QString& section)
{
    return !section.isEmpty() && !hasLineBreak(section) && !section.contains(QLatin1Char(']'));
}

// Each refused form would be read back as something else: a leading '[' as a section header, a
// leading ';' or '#' as a comment, and an '=' would split the key. An empty key would make a line
// that parseLine passes over.
bool validKey(const QString& key)
{
    if (key.isEmpty() || hasLineBreak(key) || key.contains(QLatin1Char('=')))
        return false;
    const QChar first = key.at(0);
    return first != QLatin1Char('[') && first != QLatin1Char(';') && first != QLatin1Char('#');
}

// A value wrapped in a pair of quotes is read without them, as Windows does.
QString unquote(const QString& value)
{
    // Both ends must carry the same quote character: "'a'" reads as a, while "'a\"" and a lone
    // "\"" stay as they are.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// Accepts decimal, "0x" hex and "$" hex, with blanks around the number: " 0x1F " gives 31 and
// "$10" gives 16. On failure *result is left untouched, so callers can preset their default.
bool parseInteger(const QString& text, int* result)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    bool ok = false;
    int v = 0;
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = s.mid(2).toInt(&ok, 16);
    else if (s.startsWith(QLatin1Char('$')))
        v = s.mid(1).toInt(&ok, 16);
    else
        v = s.toInt(&ok, 10);
    if (ok)
        *result = v;
    return ok;
}

}  // namespace

// The file is read once here. Later reads use these records until Reload or a write loads the file
// again.
TIniFile::TIniFile(const QString& fileName)
    : FFileName(fileName)
{
    load();
}

QString TIniFile::DecodeText(const QByteArray& data, QString* encoding)
{
    auto report = [encoding](const QString& name) {
        if (encoding)
            *encoding = name;
    };
    // A byte order mark decides on its own, and the encoding it names is reported.
    if (const auto bom = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*bom);
        QString text = decoder.decode(data);
        report(QString::fromLatin1(QStringConverter::nameForEncoding(*bom)));
        return text;
    }
    // A stateless decoder flags every invalid sequence, so hasError() tells whether the bytes as a
    // whole are valid UTF-8.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError()) {
        report(QStringLiteral("UTF-8"));
        return text;
    }
    // GB18030 comes from the platform's codecs and may be missing. In that case the warning is
    // logged once per process and the UTF-8 text is kept.
    QStringDecoder gb18030("GB18030", QStringConverter::Flag::Stateless);
    if (gb18030.isValid()) {
        QString gbText = gb18030.decode(data);
        if (!gb18030.hasError()) {
            report(QStringLiteral("GB18030"));
            return gbText;
        }
    } else {
        static bool warned = false;
        if (!warned) {
            warned = true;
            WriteLog(QStringLiteral("TIniFile.DecodeText: GB18030 is not available; text read as UTF-8"));
        }
    }
    // Neither decodes cleanly: UTF-8 with replacement characters keeps the readable part.
    report(QStringLiteral("UTF-8"));
    return text;
}

// Every line keeps its untrimmed Text, so comments, blank lines and malformed lines are written
// back unchanged. Only the flags tell which lines count as sections or keys.
TIniFile::Line TIniFile::parseLine(const QString& text)
{
    Line line;
    line.Text = text;
    const QString t = text.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return line;
    if (t.startsWith(QLatin1Char('['))) {
        // Anything after the closing ']' on a header line is ignored.
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close < 0)
            return line;  // malformed
        const QString name = t.mid(1, close - 1).trimmed();
        if (name.isEmpty())
            return line;  // malformed
        line.Section = name;
        line.IsSection = true;
        return line;
    }
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    // An '=' in the first column leaves no key, so the line is kept as plain text only.
    if (eq <= 0)
        return line;  // malformed: no key
    const QString key = t.left(eq).trimmed();
    if (key.isEmpty())
        return line;
    line.Key = key;
    // The value is stored trimmed but still quoted; unquote runs only when it is read.
    line.Value = t.mid(eq + 1).trimmed();
    line.IsKey = true;
    return line;
}

TIniFile::TLoad TIniFile::load()
{
    // The records are cleared first, so a missing or unreadable file leaves an empty file in
    // memory.
    FLines.clear();
    QFile f(FFileName);
    if (!f.exists())
        return TLoad::Missing;
    if (!f.open(QIODevice::ReadOnly)) {
        WriteLog(QStringLiteral("TIniFile.Load: ") + FFileName + QStringLiteral(": ") + f.errorString());
        return TLoad::Failed;
    }
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        WriteLog(QStringLiteral("TIniFile.Load: ") + FFileName + QStringLiteral(": ") + f.errorString());
        return TLoad::Failed;
    }
    QString text = DecodeText(data);
    // A single "\r\n" anywhere makes save() write CRLF after every line.
    FLineBreak = text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // Only one final newline is dropped, so save(), which adds a break after each line, gives back
    // the same text: "a=1\n" becomes one record and is written as "a=1\n".
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.isEmpty())
        return TLoad::Loaded;
    const QStringList rows = text.split(QLatin1Char('\n'));
    FLines.reserve(rows.size());
    // Splitting on '\n' and then cutting a trailing '\r' reads LF, CRLF and mixed files alike.
    for (QString row : rows) {
        if (row.endsWith(QLatin1Char('\r')))
            row.chop(1);
        FLines.append(parseLine(row));
    }
    return TLoad::Loaded;
}

bool TIniFile::Reload()
{
    return load() == TLoad::Loaded;
}

bool TIniFile::save() const
{
    const QFileInfo info(FFileName);
    // The folder is created before the first write of a file in a folder that does not exist yet.
    if (!QDir().mkpath(info.absolutePath())) {
        WriteLog(QStringLiteral("TIniFile.Save: ") + FFileName + QStringLiteral(": cannot create the folder"));
        return false;
    }
    QString text;
    for (const Line& line : FLines)
        text += line.Text + FLineBreak;
    // TSafeFileWriter needs Open, Write and Commit in that order. Any step that fails stops the
    // chain, and its ErrorString is what gets logged.
    TSafeFileWriter f(FFileName);
    if (!f.Open() || !f.Write(text.toUtf8()) || !f.Commit()) {
        WriteLog(QStringLiteral("TIniFile.Save: ") + FFileName + QStringLiteral(": ") + f.ErrorString());
        return false;
    }
    return true;
}

// Returns the index of the first matching key among all sections of that name, because a repeated
// header switches inSection back on. Keys that come before the first header never match.
int TIniFile::findKey(const QString& section, const QString& key) const
{
    const QString s = section.trimmed();
    const QString k = key.trimmed();
    bool inSection = false;
    for (int i = 0; i < FLines.size(); ++i) {
        const Line& line = FLines.at(i);
        if (line.IsSection)
            inSection = sameName(line.Section, s);
        else if (inSection && line.IsKey && sameName(line.Key, k))
            return i;
    }
    return -1;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const int i = findKey(section, key);
    return i < 0 ? defaultValue : unquote(FLines.at(i).Value);
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    const int i = findKey(section, key);
    int v = defaultValue;
    if (i < 0 || !parseInteger(unquote(FLines.at(i).Value), &v))
        return defaultValue;
    return v;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    const int i = findKey(section, key);
    if (i < 0)
        return defaultValue;
    // A number decides first ("2" is true, "0" is false), then the words true/yes/on and
    // false/no/off in any case. Anything else gives the default.
    const QString s = unquote(FLines.at(i).Value).trimmed();
    int v = 0;
    if (parseInteger(s, &v))
        return v != 0;
    for (const char* t : {"true", "yes", "on"})
        if (sameName(s, QLatin1String(t)))
            return true;
    for (const char* f : {"false", "no", "off"})
        if (sameName(s, QLatin1String(f)))
            return false;
    return defaultValue;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    return findKey(section, key) >= 0;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    const QString s = section.trimmed();
    QStringList keys;
    QSet<QString> seen;
    bool inSection = false;
    for (const Line& line : FLines) {
        if (line.IsSection)
            inSection = sameName(line.Section, s);
        else if (inSection && line.IsKey) {
            // Keys are made unique by case folding across repeated sections, and the first
            // spelling seen is kept.
            const QString folded = line.Key.toCaseFolded();
            if (!seen.contains(folded)) {
                seen.insert(folded);
                keys << line.Key;
            }
        }
    }
    return keys;
}

// Repeated headers are listed once, with their first spelling.
QStringList TIniFile::Sections() const
{
    QStringList names;
    QSet<QString> seen;
    for (const Line& line : FLines) {
        if (!line.IsSection)
            continue;
        const QString folded = line.Section.toCaseFolded();
        if (!seen.contains(folded)) {
            seen.insert(folded);
            names << line.Section;
        }
    }
    return names;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString s = section.trimmed();
    const QString k = key.trimmed();
    // Invalid entries are refused before the file is touched, and the refusal is logged.
    if (!validSection(s) || !validKey(k) || hasLineBreak(value)) {
        WriteLog(QStringLiteral("TIniFile.WriteString: invalid entry [") + s + QStringLiteral("] ") + k
                 + QStringLiteral(" in ") + FFileName);
        return false;
    }
    // Reading the file again picks up changes that other TIniFile objects or processes made since
    // the last load. A missing file counts as empty, so the first write creates it.
    if (load() == TLoad::Failed)
        return false;

    const int existing = findKey(s, k);
    if (existing >= 0) {
        Line& line = FLines[existing];
        // Keep the spelling of the key and the blanks around "=".
        const qsizetype eq = line.Text.indexOf(QLatin1Char('='));
        qsizetype valueStart = eq + 1;
        while (valueStart < line.Text.size() && line.Text.at(valueStart).isSpace())
            ++valueStart;
        line.Text = line.Text.left(valueStart) + value;
        line.Value = value.trimmed();
        return save();
    }

    // New key: after the last key of the first section of that name, or a new section at the end.
    int header = -1;
    for (int i = 0; i < FLines.size(); ++i) {
        if (FLines.at(i).IsSection && sameName(FLines.at(i).Section, s)) {
            header = i;
            break;
        }
    }
    Line line = parseLine(k + QLatin1Char('=') + value);
    if (header >= 0) {
        int at = header + 1;
        for (int i = header + 1; i < FLines.size() && !FLines.at(i).IsSection; ++i)
            if (FLines.at(i).IsKey)
                at = i + 1;
        FLines.insert(at, line);
    } else {
        // A blank line separates the new section from a previous last line that has text.
        if (!FLines.isEmpty() && !FLines.constLast().Text.trimmed().isEmpty())
            FLines.append(parseLine(QString()));
        FLines.append(parseLine(QLatin1Char('[') + s + QLatin1Char(']')));
        FLines.append(line);
    }
    return save();
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::DeleteKey(const QString& section, const QString& key)
{
    const TLoad state = load();
    if (state == TLoad::Failed)
        return false;
    bool removed = false;
    // findKey runs again after each removal, so every occurrence of the key is deleted, in every
    // section of that name.
    for (int i = findKey(section, key); i >= 0; i = findKey(section, key)) {
        FLines.removeAt(i);
        removed = true;
    }
    // When nothing was removed, nothing is written and the call still succeeds; this includes a
    // missing file.
    return removed ? save() : true;
}

bool TIniFile::EraseSection(const QString& section)
{
    const TLoad state = load();
    if (state == TLoad::Failed)
        return false;
    const QString s = section.trimmed();
    bool removed = false;
    bool inSection = false;
    QList<Line> kept;
    kept.reserve(FLines.size());
    // Every line from a header of that name up to the next header with another name is dropped,
    // including comments and blank lines.
    for (const Line& line : FLines) {
        if (line.IsSection)
            inSection = sameName(line.Section, s);
        if (inSection)
            removed = true;
        else
            kept.append(line);
    }
    if (!removed)
        return true;
    FLines = kept;
    return save();
}
