#pragma once
#include <QString>

namespace Log {

// `text` with every control character written as an escape, for the logs: CR, LF and
// TAB as \r \n \t, the other C0 characters, DEL and the C1 characters as \xHH, the
// line and paragraph separators as \u2028 and \u2029; everything else unchanged. The
// daily log (WriteLog), the machine's system log (WriteSyslog) and the syslog table
// (SystemLog::Add) all write through it, so that one entry is one line and a typed
// login name or any other text from outside can never start a line of its own.
QString Escaped(const QString& text);

}  // namespace Log
