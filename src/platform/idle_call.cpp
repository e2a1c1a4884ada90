#include "platform/idle_call.h"

#include <gdk/gdk.h>

#include "platform/guarded.h"

namespace zorvik {

IdleCall::IdleCall(std::function<void()> call, int priority, bool wait_for_events)
    : call_(std::move(call)), priority_(priority), wait_for_events_(wait_for_events) {}

void IdleCall::Schedule() {
    if (source_ == 0) source_ = g_idle_add_full(priority_, &IdleCall::on_idle, this, nullptr);
}

void IdleCall::Cancel() {
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
}

bool IdleCall::RunNow() {
    if (source_ == 0) return false;
    Cancel();
    call_();
    return true;
}

gboolean IdleCall::on_idle(gpointer data) {
    auto* self = static_cast<IdleCall*>(data);
    if (self->wait_for_events_ && gdk_events_pending()) return TRUE;
    // The source ends here: the call may schedule anew, or end the object, as it runs.
    self->source_ = 0;
    guarded([&] { self->call_(); });
    return FALSE;
}

} // namespace zorvik
