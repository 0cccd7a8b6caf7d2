/*
 * Keeps one process-wide progress handler and passes each start step to it, while recording the
 * run's start time and the last value.
 */
#include "Splash.h"

#include <QDateTime>

namespace Splash {

namespace {
THandler& handler()
{
    static THandler h;
    return h;
}
int gLastValue = 0;
qint64 gStartTime = 0;
}  // namespace

void SetHandler(THandler h)
{
    handler() = std::move(h);
}

void SplashProgress(const QString& text, int value)
{
    if (value < 1)
        gStartTime = QDateTime::currentMSecsSinceEpoch();
    if (handler()) {
        // This is recorded only while a handler is registered; otherwise the previous value stays.
        gLastValue = value;
        handler()(text, value);
    }
}

int LastProgressValue()
{
    return gLastValue;
}

qint64 StartTimeMSecs()
{
    return gStartTime;
}

}  // namespace Splash
