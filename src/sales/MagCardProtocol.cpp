/*
 * Holds the reader logic that needs no port: the byte commands for each track setting, the check
 * code written after a card number, turning a received block into a card read, the receive buffer
 * that splits the stream into card blocks and command answers, and the port settings. Each
 * complete block found by TMagCardBuffer::Receive goes through ProcessCard, which takes its
 * sentinel from Commands and checks the number with CheckCodeMatches.
 */
#include "MagCardProtocol.h"

#include "core/IniFile.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {

constexpr char ESC = 27;
constexpr char FS = 28;
constexpr char STX = 2;

QByteArray esc(const char* text)
{
    return QByteArray(1, ESC) + text;
}

QString latin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

}  // namespace

namespace MagCard {

// All five reading settings share one end marker and one reset. The read-only setting has no read,
// answer or reset command and is only listened to.
TMagCardCommands Commands(TTrackType track)
{
    const QByteArray end = QByteArray("?") + FS;
    const QByteArray reset = esc("0");
    switch (track) {
    case TTrackType::Track1:
        return {esc("r"), {}, end, esc("s"), esc("Dr"), reset};
    case TTrackType::Track2:
        return {esc("]"), {}, end, esc("s"), esc("r"), reset};
    case TTrackType::Track3:
        return {esc("T]"), {}, end, esc("sA"), esc("Tr"), reset};
    case TTrackType::Track1_2:
        return {esc("D]"), QByteArray(1, STX), end, esc("s"), esc("Dr"), reset};
    case TTrackType::Track2_3:
        return {esc("B]"), QByteArray("A"), end, esc("s"), esc("Br"), reset};
    case TTrackType::TrackReadOnly:
        return {{}, {}, QByteArray("?"), QByteArray(1, STX) + ";", {}, {}};
    }
    return {};
}

QString CardCheckCode(const QString& cardNo)
{
    // Each byte is XORed into the high byte and shifted out bit by bit. The 16-bit result is cut
    // to its last four decimal digits and zero-padded, so 0x0041 (65) gives "0065" and 12345 gives
    // "2345".
    quint16 crc = 0xFFFF;
    for (const char byte : cardNo.toUtf8()) {
        crc ^= quint16(quint8(byte)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return QStringLiteral("%1").arg(crc % 10000, 4, 10, QLatin1Char('0'));
}

QString CardTrackData(const QString& cardNo)
{
    return cardNo + QLatin1Char('=') + CardCheckCode(cardNo);
}

bool CheckCodeMatches(const QString& cardNo, const QString& cleaned)
{
    // An empty number never matches, so a block with no digits before "=" yields no card number.
    if (cardNo.isEmpty())
        return false;
    const QString expected = CardTrackData(cardNo);
    return cleaned.startsWith(expected);
}

TCardRead ProcessCard(const QString& block, TTrackType track)
{
    QString text = block;
    const QString sentinel = latin1(Commands(track).StartSentinel);
    // Only the first sentinel is replaced, and the blank it becomes is then dropped by the digit
    // filter.
    if (!sentinel.isEmpty())
        if (const qsizetype at = text.indexOf(sentinel); at >= 0)
            text.replace(at, sentinel.size(), QStringLiteral(" "));
    QString cleaned;
    // Example: "ab12=34x5" cleans to "12=345", and number "12" is kept only if that text starts
    // with "12=" plus the check code of "12".
    for (const QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('='))
            cleaned += c;
    TCardRead read;
    read.Value = cleaned;
    const qsizetype equals = cleaned.indexOf(QLatin1Char('='));
    read.CardNo = equals >= 0 ? cleaned.left(equals) : cleaned;
    if (!CheckCodeMatches(read.CardNo, cleaned))
        read.CardNo.clear();
    return read;
}

bool IsTestCard(const QString& cardNo, const QString& value)
{
    // Compared as text: "000123" lies in the range and "002000" does not. An empty cardNo means no
    // number passed its check.
    return cardNo.isEmpty() && value.size() == 6 && value >= QLatin1String("000001") && value <= QLatin1String("001960");
}

QString NumberToFind(const QString& cardNo, const QString& value)
{
    return IsTestCard(cardNo, value) ? value : cardNo;
}

}  // namespace MagCard

// The end test runs first and empties the buffer, so an answer is seen only when no card ended in
// the same piece. A lone "?" or CR also ends a block, so where the end marker begins with "?", the
// card is taken as soon as "?" arrives.
TMagCardBuffer::TEvents TMagCardBuffer::Receive(const QString& text)
{
    const TMagCardCommands commands = MagCard::Commands(FTrack);
    const QString prefix = latin1(commands.BlockPrefix);
    if (!prefix.isEmpty() && text.startsWith(prefix))
        FBuffer = text;
    else
        FBuffer += text;
    TEvents events;
    if (FBuffer.contains(latin1(commands.EndMarker)) || FBuffer.contains(QLatin1Char('\r'))
        || FBuffer.contains(QLatin1Char('?'))) {
        events.CardRead = true;
        events.Card = MagCard::ProcessCard(FBuffer, FTrack);
        FBuffer.clear();
    }
    const QString answer = latin1(commands.AnswerMarker);
    if (!answer.isEmpty() && FBuffer.contains(answer)) {
        events.Answered = true;
        events.Status = FBuffer.endsWith(QLatin1Char('p'));
    }
    return events;
}

TMagCardSettings TMagCardSettings::Read(const TIniFile& ini)
{
    TMagCardSettings settings;
    // "ttyS0, ttyUSB0;x" gives three entries; an empty or blank setting falls back to the
    // machine's serial devices.
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    settings.Ports = ini.ReadString(QStringLiteral("WINDOWS"), QStringLiteral("MagCardPorts"))
                         .split(separators, Qt::SkipEmptyParts);
    if (settings.Ports.isEmpty())
        settings.Ports = MachinePorts();
    const int baud = ini.ReadInteger(QStringLiteral("WINDOWS"), QStringLiteral("MagCardBaud"), 9600);
    settings.BaudRate = baud > 0 ? baud : 9600;
    return settings;
}

QStringList TMagCardSettings::MachinePorts(const QString& devDir)
{
    const QDir dir(devDir);
    // QDir::System is needed because device nodes are not regular files.
    QStringList names = dir.entryList({QStringLiteral("ttyS*"), QStringLiteral("ttyUSB*")}, QDir::System | QDir::Files);
    // ttyS2 before ttyS10: by the name without its number, then by the number.
    const auto split = [](const QString& name) {
        // Splits off the trailing digits: "ttyS10" becomes ("ttyS", 10) and sorts after ("ttyS",
        // 2); a name without digits gets 0.
        qsizetype digits = name.size();
        while (digits > 0 && name.at(digits - 1).isDigit())
            --digits;
        return std::pair(name.left(digits), name.mid(digits).toLongLong());
    };
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return split(a) < split(b); });
    QStringList ports;
    for (const QString& name : names)
        ports << dir.filePath(name);
    return ports;
}
