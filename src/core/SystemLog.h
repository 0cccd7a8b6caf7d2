#pragma once
#include <QString>

class TQData;
enum class TOpMode;

namespace SystemLog {

// Inserts one row into the system log table syslog (the page "系统日志"): the region,
// the login name, the server's time, the operation, this workstation's address and
// the name of `mode`. The texts are written escaped (Log::Escaped) and cut to their
// columns. TQData::AddLog writes the logged-in user's rows through it; the login
// writes the attempts that did not log in (the name typed, before anyone is logged
// in). Errors go to the daily log.
void Add(TQData& data, const QString& loginName, const QString& region, const QString& operation, TOpMode mode);

}  // namespace SystemLog
