#pragma once
#include <QString>
#include <functional>

// The daily log: "Error" + yyyymmdd of the program start + ".Log" in the data folder.
// WriteLog never throws and never shows anything; a log that cannot be written loses the entry.
// Every entry is one line: the control characters of the message are written escaped
// (Log::Escaped, LogText.h), so no text from outside can start a line of its own.
void WriteLog(const QString& message, const QString& file = QString());

namespace Log {
QString DailyLogFile();                  // fixed at the first call of the run
void SetDailyLogFile(const QString& f);  // tests
constexpr qint64 MaxLogSize = 51200000;  // an entry to a file this large starts it anew
QString ProgramVersion();                // "%d.%d.%d.%d"

// The system log of the machine (syslog(3), ident "norvale", facility LOG_AUTHPRIV),
// for what the administrator of the machine must see: refused logins and the like.
enum class TSyslogLevel { Notice, Warning };
using TSyslogSink = std::function<void(TSyslogLevel level, const QString& message)>;
// Sends one message. Control characters (a line break in a typed login name) are
// escaped (Log::Escaped), so one call is one line of the system log. Never throws.
void WriteSyslog(TSyslogLevel level, const QString& message);
// Where WriteSyslog sends to (tests); an empty sink restores syslog(3).
void SetSyslogSink(TSyslogSink sink);
}  // namespace Log
