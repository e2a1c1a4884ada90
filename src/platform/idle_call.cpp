#include "platform/idle_call.h"

#include <gdk/gdk.h>

namespace zorvik {

IdleCall::IdleCall(std::function<void()> call, int priority, bool wait_for_events)
    : call_(std::move(call)), priority_(priority), wait_for_events_(wait_for_events) {}

void IdleCall::Schedule() {
    if (!source_.Active()) source_.Idle([this] { return on_idle(); }, priority_);
}

void IdleCall::Cancel() {
    source_.Remove();
}

bool IdleCall::on_idle() {
    if (wait_for_events_ && gdk_events_pending()) return true;
    // The source ends here: the call may schedule anew, or end the object, as it runs.
    source_.Remove();
    call_();
    return false;
}

} // namespace zorvik
