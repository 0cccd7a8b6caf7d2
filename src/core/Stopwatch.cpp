/*
 * Keeps one process-wide elapsed clock: StartTimer() restarts it, and ElapsedSeconds() turns the
 * milliseconds since then into seconds text.
 */
#include "Stopwatch.h"

#include <QElapsedTimer>

namespace {
QElapsedTimer& operationClock()
{
    // A function-local static, so the clock exists from its first use and is shared by both
    // functions.
    static QElapsedTimer t;
    return t;
}
}  // namespace

void StartTimer()
{
    operationClock().start();
}

QString ElapsedSeconds()
{
    // An unstarted QElapsedTimer is invalid, so this gives 0.0; 12500 ms gives 12.5, which is
    // formatted as "12.50".
    const double seconds = operationClock().isValid() ? static_cast<double>(operationClock().elapsed()) / 1000.0 : 0.0;
    return QString::asprintf("%3.2f", seconds);
}
