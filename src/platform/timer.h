// A timer on the main loop: its handler runs `Interval` milliseconds after it is enabled, or at
// the loop's next idle moment when the interval is 0, and again each time until it is disabled.
// A handler that fails disables it, so that a failure is reported once, not at every tick.
#pragma once

#include "platform/main_loop_source.h"
#include "platform/object.h"

namespace zorvik {

class TTimer : public TObject {
public:
    TTimer() = default;

    unsigned Interval = 1000;
    TNotifyEvent OnTimer;

    bool Enabled() const { return source_.Active(); }
    // Enabling an enabled timer starts its interval again.
    void SetEnabled(bool value);

private:
    MainLoopSource source_;
};

} // namespace zorvik
