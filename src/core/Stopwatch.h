#pragma once
#include <QString>

// The time of a long operation: StartTimer() before it starts, ElapsedSeconds() in its
// completion message ("统计成功。耗时：" + ElapsedSeconds()). One clock for the process,
// started when the data module is created.
void StartTimer();
// Seconds since StartTimer() with two decimals, at least three characters ("0.25",
// "12.50"); "0.00" when the clock was never started.
QString ElapsedSeconds();
