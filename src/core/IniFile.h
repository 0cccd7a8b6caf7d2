#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

// An INI file in the Windows format, with section and key names matched without
// regard to case. Unknown sections and keys, comments and the original spelling of
// names are kept when the file is written back. A malformed line is skipped; the
// keys that can be read are kept. Text is UTF-8 (a GB18030 file is read too, and is
// written back as UTF-8). Every write reads the file first, so two objects on the
// same file do not undo each other's writes.
class TIniFile {
public:
    explicit TIniFile(const QString& fileName);
    QString FileName() const { return FFileName; }

    bool Reload();  // false when the file does not exist or cannot be read
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSection(const QString& section) const;  // key names
    QStringList Sections() const;

    // Writes go to the file at once (the file and its folder are created by the first write).
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);
    bool DeleteKey(const QString& section, const QString& key);
    bool EraseSection(const QString& section);  // every section of that name with its keys

    // Text of an INI or CSV file: a byte order mark decides; otherwise valid UTF-8 is
    // UTF-8 and anything else is GB18030. `encoding` receives "UTF-8", "UTF-16LE", … .
    static QString DecodeText(const QByteArray& data, QString* encoding = nullptr);

private:
    struct Line {
        QString Text;     // original text for comments, blanks, malformed lines
        QString Section;  // section header name (original spelling) when IsSection
        QString Key;      // key (original spelling) when IsKey
        QString Value;
        bool IsSection = false;
        bool IsKey = false;
    };
    enum class TLoad { Loaded, Missing, Failed };
    TLoad load();
    bool save() const;
    int findKey(const QString& section, const QString& key) const;
    static Line parseLine(const QString& text);
    QString FFileName;
    QList<Line> FLines;
    QString FLineBreak = QStringLiteral("\n");  // "\r\n" when the file was written that way
};
