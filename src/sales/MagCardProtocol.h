#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// The magnetic card reader's side that needs no port: its command table, the rules by
// which received text becomes a card, and the check code cards carry.
//
// A member card holds its number, "=" and a four-digit check code (CardCheckCode) on
// the track read. A card read whose code does not match gives an empty number.

// Which track(s) the reader reads.
enum class TTrackType { Track1, Track2, Track3, Track1_2, Track2_3, TrackReadOnly };

// The byte strings of the reader for one track setting (ESC = 27, FS = 28, STX = 2);
// empty where the setting has none.
struct TMagCardCommands {
    QByteArray Read;           // makes the reader wait for a card
    QByteArray StartSentinel;  // replaced by a blank before a card is cleaned
    QByteArray EndMarker;      // ends the data of a card
    QByteArray BlockPrefix;    // begins the data of a card
    QByteArray AnswerMarker;   // begins the reader's answer to a command
    QByteArray Reset;          // returns the reader to its idle state
};

namespace MagCard {

TMagCardCommands Commands(TTrackType track);

// The check code of a card number: CRC-16/CCITT-FALSE (polynomial 0x1021, initial
// value 0xFFFF, no reflection, no final XOR) over the number's characters as UTF-8,
// taken modulo 10000 and written as four digits with leading zeros. Keyless: whoever
// writes cards computes the same ("123456789" → "0673"; `norvale-cli card code`).
QString CardCheckCode(const QString& cardNo);
// What a card carries on its track: number + "=" + check code.
QString CardTrackData(const QString& cardNo);
// True when `cleaned` (digits and "=" only) holds cardNo, "=" and cardNo's check code
// (further digits after the code are allowed).
bool CheckCodeMatches(const QString& cardNo, const QString& cleaned);

// A processed card: the number when its check code matched (empty otherwise) and the
// cleaned data (digits and "=" only).
struct TCardRead {
    QString CardNo;
    QString Value;
};
// Turns the text of one card block into a card read: the first start sentinel becomes
// a blank, everything but digits and "=" is dropped, the number is the text before the
// first "=" (all of it without one), and must carry its check code.
TCardRead ProcessCard(const QString& block, TTrackType track);

// The main window's test cards: a card without a valid number whose data is just six
// characters from "000001" to "001960" (in text order) stands for that number. The
// number to look up for a read; empty when there is none.
QString NumberToFind(const QString& cardNo, const QString& value);
bool IsTestCard(const QString& cardNo, const QString& value);

}  // namespace MagCard

// The receive buffer of a reader. Text arrives in pieces; Receive() says what the
// piece completed:
//   - text beginning with the block prefix starts the buffer anew, other text is
//     appended;
//   - a buffer holding the end marker, a CR or "?" is a card: it is processed and the
//     buffer emptied;
//   - a buffer holding the answer marker is the answer to a command: successful when
//     its last character is "p".
class TMagCardBuffer {
public:
    explicit TMagCardBuffer(TTrackType track = TTrackType::Track2) : FTrack(track) {}

    struct TEvents {
        bool CardRead = false;
        MagCard::TCardRead Card;
        bool Answered = false;
        bool Status = false;
    };
    TEvents Receive(const QString& text);

    TTrackType Track() const { return FTrack; }
    void SetTrack(TTrackType track) { FTrack = track; }
    QString Buffer() const { return FBuffer; }
    void Clear() { FBuffer.clear(); }

private:
    TTrackType FTrack;
    QString FBuffer;
};

class TIniFile;

// Where the reader is looked for, from Norvale.INI [WINDOWS]:
//   MagCardPorts  serial devices, separated by ",", ";" or blanks
//                 (default: every /dev/ttyS* and /dev/ttyUSB* of the machine)
//   MagCardBaud   speed in bit/s (default 9600; 8 data bits, no parity, 1 stop bit)
struct TMagCardSettings {
    QStringList Ports;
    int BaudRate = 9600;

    static TMagCardSettings Read(const TIniFile& ini);
    // The serial devices of the machine: ttyS* and ttyUSB* in `devDir`, in name order
    // (ttyS2 before ttyS10).
    static QStringList MachinePorts(const QString& devDir = QStringLiteral("/dev"));
};
