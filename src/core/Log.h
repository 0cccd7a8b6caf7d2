#pragma once
#include <QString>

// The daily log: "Error" + yyyymmdd of the program start + ".Log" in the data folder.
// WriteLog never throws and never shows anything; a log that cannot be written loses the entry.
void WriteLog(const QString& message, const QString& file = QString());

namespace Log {
QString DailyLogFile();                  // fixed at the first call of the run
void SetDailyLogFile(const QString& f);  // tests
constexpr qint64 MaxLogSize = 51200000;  // an entry to a file this large starts it anew
QString ProgramVersion();                // "%d.%d.%d.%d"
}  // namespace Log
