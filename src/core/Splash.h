#pragma once
#include <QString>
#include <functional>

// Progress of the start: the start window registers a handler; without one the
// calls only keep the bookkeeping (start time, last value).
namespace Splash {
using THandler = std::function<void(const QString& text, int value)>;
void SetHandler(THandler handler);
// Shows a step of the start. A value below 1 records the start time of the run.
void SplashProgress(const QString& text, int value);
int LastProgressValue();
qint64 StartTimeMSecs();
}  // namespace Splash
