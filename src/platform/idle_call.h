// One call that waits for the main loop to have nothing more urgent to do: scheduling it again
// while it waits does not add a second call, and it runs at most once for all the requests made
// before it.
#pragma once

#include <functional>

#include <glib.h>

#include "platform/main_loop_source.h"

namespace zorvik {

class IdleCall {
public:
    // `priority` is a GLib priority; G_PRIORITY_DEFAULT_IDLE runs after every pending event and
    // redraw. With `wait_for_events` the call also waits while the display has events queued
    // that the toolkit has not read yet, so that a run of them (keys held down) ends before it.
    IdleCall(std::function<void()> call, int priority = G_PRIORITY_DEFAULT_IDLE,
             bool wait_for_events = false);
    IdleCall(const IdleCall&) = delete;
    IdleCall& operator=(const IdleCall&) = delete;

    void Schedule();
    void Cancel();
    bool Pending() const { return source_.Active(); }

private:
    bool on_idle();

    std::function<void()> call_;
    int priority_;
    bool wait_for_events_;
    MainLoopSource source_;
};

} // namespace zorvik
