#pragma once
#include <QByteArray>
#include <QString>

class TQData;

// Small utilities shared by every subsystem.
namespace ToolLib {
// The first non-loopback IPv4 address of this machine, or "127.0.0.1".
QString LocalIPAddress();

// Upper-case initials of a name for quick search: ASCII letters are kept (upper-cased),
// other ASCII characters dropped, and each Chinese character gives the first letter
// of its pinyin. Characters of the first level of GB 2312 (pinyin-ordered) take the
// letter of their code range; other Chinese characters (second level, GBK and later)
// are placed among those ranges by the Chinese pinyin collation; anything else
// (full-width signs and letters, symbols, characters without a reading) gives nothing.
QString PinyinInitials(const QString& text);

// A reversible scrambling of short secrets (not encryption): a random seed byte,
// then each UTF-8 byte of the text chained with the previous output and the key,
// all as lower-case hexadecimal. An empty key means the built-in default key.
QString ScrambleText(const QString& text, const QString& key);
// The reverse. A first pair that is not hexadecimal counts as seed 0; decoding ends
// at the first later pair that is not hexadecimal; an odd last digit is ignored.
QString UnscrambleText(const QString& hexText, const QString& key);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
QString Base64Encode(const QByteArray& bytes);
// Only whole groups of four characters are decoded, so an input of three characters
// or fewer gives nothing; characters outside the alphabet give nothing.
QByteArray Base64Decode(const QString& text);

// "%d.%d.%d.%d" version of the program: for an empty file name or the program file
// itself the program's version, for any other file "" (no version information).
QString GetFileVersionText(const QString& file = QString());

// Gives the space of deleted rows back to the system and refreshes the planner's
// statistics: SQLite VACUUM, PostgreSQL VACUUM ANALYZE (both outside a transaction).
// False on failure, logged with "CompactDatabase:"; the database is left unchanged.
bool CompactDatabase(TQData* data);
}  // namespace ToolLib
