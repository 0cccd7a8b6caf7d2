#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

// The window-free rules of the SMS gateway client: which numbers are accepted, how a
// numbers text is cleaned and cut into batches, how many segments a message takes,
// and how the gateway's time values and error pages read.
namespace SmsRules {

// Accept switches: which kinds of numbers are sent to.
enum TAccept { AcceptGroupA = 2, AcceptGroupB = 4, AcceptLandline = 8, AcceptAll = 14 };

// 11 characters, first "1", and greater than "13" in text order.
bool IsMobile(const QString& number);
// A mobile not greater than "134" in text order (130 to 133), or beginning 156 or 153.
bool IsGroupB(const QString& number);
// 11 or 12 characters beginning "0".
bool IsLandline(const QString& number);
bool Accepted(const QString& number, int switches);

// Every character that is not a digit separates numbers; the numbers are sorted in
// text order (a number given twice stays twice) and kept when accepted or beginning "0".
QStringList DealMobiles(const QString& numbers, int switches);
// Consecutive slices of at most `size` numbers.
QList<QStringList> Batches(const QStringList& numbers, int size);
// Segments of 65 UTF-16 units: (length - 1) div 65 + 1.
int Segments(const QString& message);

// A time of a response: a date-time in the program's format is taken as it is, 14
// digits read as yyyyMMddHHmmss, anything else gives `now`.
QDateTime ParseTime(const QString& text, const QDateTime& now = QDateTime::currentDateTime());
// yyyyMMddHHmmss, the time form of the gateway's requests.
QString GatewayTime(const QDateTime& time);
// The text of an error page: while it holds ">", the part before its first "<" is
// kept and everything up to and including that ">" dropped; no ">" keeps it whole.
QString StripMarkup(const QString& text);

}  // namespace SmsRules
