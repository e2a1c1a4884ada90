#include "platform/timer.h"

#include "platform/guarded.h"

namespace zorvik {

void TTimer::SetEnabled(bool value) {
    stop();
    if (!value) return;
    source_ = Interval == 0 ? g_idle_add(&TTimer::tick, this)
                            : g_timeout_add(Interval, &TTimer::tick, this);
}

void TTimer::stop() {
    if (source_) g_source_remove(source_);
    source_ = 0;
}

gboolean TTimer::tick(gpointer self) {
    auto* timer = static_cast<TTimer*>(self);
    guint source = timer->source_;
    bool ok = guarded([&] {
        if (timer->OnTimer) timer->OnTimer(timer);
        return true;
    });
    // The handler may have disabled the timer, or enabled it anew (a source of its own).
    if (timer->source_ != source) return FALSE;
    if (ok) return TRUE;
    timer->source_ = 0;
    return FALSE;
}

} // namespace zorvik
