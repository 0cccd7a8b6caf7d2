/*
 * Small shared helpers: the machine's IPv4 address, quick-search initials of Chinese names, a
 * reversible hexadecimal scrambling of short secrets, Base64 wrappers, the program's version text
 * and database compaction. PinyinInitials first places a character by its two-byte GB18030 code in
 * the pinyin-ordered range table, and otherwise asks a collation object, built once, that compares
 * the character with the first character of each range. ScrambleText and UnscrambleText share one
 * chaining rule and key cycle, so text comes back only with the key it was scrambled with.
 * CompactDatabase runs the dialect's compaction statement on the connection's temporary query.
 */
#include "ToolLib.h"

#include "DataSet.h"
#include "Log.h"
#include "QData.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace ToolLib {

QString LocalIPAddress()
{
    const auto addresses = QNetworkInterface::allAddresses();
    // The first match in the order QNetworkInterface lists addresses wins; IPv6 and loopback
    // addresses are skipped.
    for (const QHostAddress& a : addresses)
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    return QStringLiteral("127.0.0.1");
}

// ---------------------------------------------------------------------------
// pinyin initials

namespace {

struct TInitialRange {
    quint16 First;  // GB 2312 code of the first character with this initial
    char Letter;
};

// The first level of GB 2312 is ordered by pinyin; each entry is the code of the first
// character of an initial. The level ends at D7F9.
constexpr std::array<TInitialRange, 23> kInitialRanges{{
    {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
    {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
    {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
    {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'},
}};
constexpr quint16 kFirstLevelEnd = 0xD7F9;

QString gbCharacter(quint16 code)
{
    QStringDecoder decoder("GB18030");
    // The lead byte is the high half of the code, so it goes first.
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    return decoder.decode(QByteArrayView(bytes, 2));
}

// Places Chinese characters outside the first level by the pinyin collation, using
// the first characters of the ranges as boundaries.
class TPinyinCollation {
public:
    TPinyinCollation()
        : FCollator(QLocale(QLocale::Chinese, QLocale::China))
    {
        for (const TInitialRange& r : kInitialRanges)
            FBoundaries << gbCharacter(r.First);
        FLast = gbCharacter(kFirstLevelEnd);
        // Without a pinyin collation (no ICU) the order says nothing.
        FUsable = FBoundaries.size() == int(kInitialRanges.size()) && FCollator.compare(FBoundaries[0], FBoundaries[1]) < 0
            && FCollator.compare(FBoundaries[1], FBoundaries.last()) < 0 && FCollator.compare(FBoundaries.last(), FLast) < 0
            && FCollator.compare(QStringLiteral("鑫"), FBoundaries[20]) > 0
            && FCollator.compare(QStringLiteral("鑫"), FBoundaries[21]) < 0;
    }

    QChar Initial(const QString& character) const
    {
        if (!FUsable || FCollator.compare(character, FLast) > 0)
            return QChar();  // no pinyin reading: sorted after every reading
        // Scans from the last boundary down and returns the letter of the first boundary the
        // character does not sort before; a character between boundaries 3 and 4 gets the letter
        // of entry 3, and one before boundary 1 gets 'A'.
        for (int i = FBoundaries.size() - 1; i > 0; --i)
            if (FCollator.compare(character, FBoundaries[i]) >= 0)
                return QLatin1Char(kInitialRanges[i].Letter);
        return QLatin1Char('A');
    }

private:
    QCollator FCollator;
    QStringList FBoundaries;
    QString FLast;
    bool FUsable = false;
};

const TPinyinCollation& pinyinCollation()
{
    // A function-local static is built on first use, with thread-safe initialisation, so the
    // collator and the boundary characters are made only once.
    static const TPinyinCollation c;
    return c;
}

}  // namespace

QString PinyinInitials(const QString& text)
{
    QString result;
    QStringEncoder encoder("GB18030");
    const QList<uint> codePoints = text.toUcs4();
    for (const uint cp : codePoints) {
        // ASCII letters are upper-cased; digits, spaces and punctuation give nothing.
        if (cp < 128) {
            const char c = static_cast<char>(cp);
            if (c >= 'a' && c <= 'z')
                result += QLatin1Char(static_cast<char>(c - 'a' + 'A'));
            else if (c >= 'A' && c <= 'Z')
                result += QLatin1Char(c);
            continue;
        }
        const QString character = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
        const QByteArray gb = encoder.encode(character);
        // Only two-byte codes can fall inside the table; four-byte GB18030 codes and unencodable
        // characters go to the collation check below.
        if (gb.size() == 2) {
            const quint16 code = static_cast<quint16>((static_cast<uchar>(gb[0]) << 8) | static_cast<uchar>(gb[1]));
            if (code >= kInitialRanges.front().First && code <= kFirstLevelEnd) {
                char letter = kInitialRanges.front().Letter;
                // The table is ascending, so the last entry whose start is at or below the code
                // wins; a code equal to the second entry's start gets that entry's letter.
                for (const TInitialRange& r : kInitialRanges)
                    if (code >= r.First)
                        letter = r.Letter;
                result += QLatin1Char(letter);
                continue;
            }
        }
        // Only Han letters reach the collation; full-width signs and other scripts add nothing.
        if (QChar::script(cp) == QChar::Script_Han && QChar::isLetter(cp)) {
            const QChar letter = pinyinCollation().Initial(character);
            if (!letter.isNull())
                result += letter;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// scrambling

namespace {

const QByteArray& defaultScrambleKey()
{
    static const QByteArray key("XingLan#CRM");  // eleven characters
    return key;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The value of the two hexadecimal digits at `at`, or -1.
int hexPair(const QString& text, qsizetype at)
{
    const int hi = hexDigit(text.at(at));
    const int lo = hexDigit(text.at(at + 1));
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

}  // namespace

QString ScrambleText(const QString& text, const QString& key)
{
    const QByteArray k = key.isEmpty() ? defaultScrambleKey() : key.toUtf8();
    const QByteArray bytes = text.toUtf8();
    // The random seed is written as the first hex pair and starts the chain, so scrambling the
    // same text twice gives different output.
    int a = static_cast<int>(QRandomGenerator::global()->bounded(256));
    QString out = QString::asprintf("%02x", a);
    for (int i = 0; i < bytes.size(); ++i) {
        const int b = static_cast<uchar>(bytes[i]);
        const int kb = static_cast<uchar>(k[i % k.size()]);
        // Worked example: seed a = 0x10, byte 'A' = 0x41, key byte 0x05: (16 + 65) % 255 = 81 =
        // 0x51, XOR 0x05 = 0x54, written as "54" and used as the next a.
        a = ((a + b) % 255) ^ kb;
        out += QString::asprintf("%02x", a);
    }
    return out;
}

QString UnscrambleText(const QString& hexText, const QString& key)
{
    const QByteArray k = key.isEmpty() ? defaultScrambleKey() : key.toUtf8();
    if (hexText.size() < 2)
        return QString();
    // Sets the chain start to the seed pair.
    int a = qMax(0, hexPair(hexText, 0));
    QByteArray bytes;
    // i counts decoded bytes, so the key byte index matches the byte index ScrambleText used.
    for (qsizetype at = 2, i = 0; at + 1 < hexText.size(); at += 2, ++i) {
        const int v = hexPair(hexText, at);
        if (v < 0)
            break;
        // XOR with the same key byte gives back (a + b) % 255; in the example 0x54 XOR 0x05 = 81,
        // and 81 - 16 = 65, the original 'A'.
        const int c = v ^ static_cast<uchar>(k[i % k.size()]);
        // Scrambling added modulo 255; taking the difference modulo 255 gives every
        // byte back, NUL included (only 255, never part of UTF-8, would be lost).
        bytes += static_cast<char>((c - a + 255) % 255);
        // The chain continues from the scrambled value, as it did when scrambling.
        a = v;
    }
    return QString::fromUtf8(bytes);
}

// ---------------------------------------------------------------------------
// Base64

QString Base64Encode(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray Base64Decode(const QString& text)
{
    // Rounds the length down to a multiple of four; ten characters decode only the first eight.
    const qsizetype whole = text.size() - text.size() % 4;
    if (whole < 4)
        return QByteArray();
    const auto r = QByteArray::fromBase64Encoding(text.left(whole).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // AbortOnBase64DecodingErrors makes any character outside the alphabet fail the whole decode,
    // giving an empty array.
    return r ? r.decoded : QByteArray();
}

// ---------------------------------------------------------------------------
// version and compaction

QString GetFileVersionText(const QString& file)
{
    if (file.isEmpty())
        return Log::ProgramVersion();
    // applicationFilePath needs a QCoreApplication instance, so without one only an empty file
    // name yields a version.
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (!program.isEmpty() && QFileInfo(file).canonicalFilePath() == QFileInfo(program).canonicalFilePath())
        return Log::ProgramVersion();
    return QString();
}

bool CompactDatabase(TQData* data)
{
    // Every prerequisite is checked before use, since each is dereferenced below.
    if (!data || !data->Connected() || !data->Query_Temp() || !data->Dialect()) {
        WriteLog(QStringLiteral("CompactDatabase:没有连接数据库"));
        return false;
    }
    // The statement text comes from the connection's dialect, so each database engine gets its own
    // compaction command.
    const QString sql = data->Dialect()->CompactSql();
    TDataSet* q = data->Query_Temp();
    q->Close();
    q->SetSQL(sql);
    // The failure text of the query is logged with the same prefix as the connection failure.
    if (!q->ExecSQL()) {
        WriteLog(QStringLiteral("CompactDatabase:") + q->LastError());
        return false;
    }
    return true;
}

}  // namespace ToolLib
