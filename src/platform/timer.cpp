#include "platform/timer.h"

namespace zorvik {

void TTimer::SetEnabled(bool value) {
    source_.Remove();
    if (!value) return;
    // The handler may disable the timer, or enable it anew, as it runs; one that fails ends it.
    auto tick = [this] {
        if (OnTimer) OnTimer(this);
        return true;
    };
    if (Interval == 0)
        source_.Idle(tick);
    else
        source_.Timeout(std::chrono::milliseconds(Interval), tick);
}

} // namespace zorvik
