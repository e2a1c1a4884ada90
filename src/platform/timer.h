// A timer on the main loop: its handler runs `Interval` milliseconds after it is enabled, or at
// the loop's next idle moment when the interval is 0, and again each time until it is disabled.
// A handler that fails disables it, so that a failure is reported once, not at every tick.
#pragma once

#include <glib.h>

#include "platform/object.h"

namespace zorvik {

class TTimer : public TObject {
public:
    TTimer() = default;
    ~TTimer() override { stop(); }

    unsigned Interval = 1000;
    TNotifyEvent OnTimer;

    bool Enabled() const { return source_ != 0; }
    // Enabling an enabled timer starts its interval again.
    void SetEnabled(bool value);

private:
    static gboolean tick(gpointer self);
    void stop();
    guint source_ = 0;
};

} // namespace zorvik
