// The one owner of a source on the main loop: an idle call, a timeout or a Unix signal. Its
// callback enters C++ through `guarded`, so a failure reaches the error box instead of a C frame,
// and the source is removed when its owner goes, so that no callback ever runs on an object that
// has gone. GLib only: display-free code and its tests use it as the windows do.
//
//     MainLoopSource step_;                 // a member, among the last, like a Connection
//     step_.Idle([this] { return work_a_little(); }, G_PRIORITY_LOW);
//
// The callback returns true to run again and false to end the source. One that throws ends it
// too, after the error box, so that a failure is told once, not at every turn. The callback may
// start the owner anew (with Idle, Timeout or UnixSignal), Remove it, or destroy the owner
// itself, as it runs: the callback, and what it captured, live until it has returned.
#pragma once

#include <chrono>
#include <functional>

#include <glib.h>

namespace zorvik {

class MainLoopSource {
public:
    using Callback = std::function<bool()>;

    MainLoopSource() = default;
    ~MainLoopSource() { Remove(); }
    // The source points at its owner: an owner stays where it was made.
    MainLoopSource(const MainLoopSource&) = delete;
    MainLoopSource& operator=(const MainLoopSource&) = delete;

    // Each starts the owner's source, removing the one it had. `priority` is a GLib priority:
    // G_PRIORITY_DEFAULT_IDLE runs after every pending event and redraw, G_PRIORITY_LOW after
    // everything else that is ready.
    //
    // At every idle moment of the loop.
    void Idle(Callback callback, int priority = G_PRIORITY_DEFAULT_IDLE);
    // `interval` after it is started, and again each `interval` after that.
    void Timeout(std::chrono::milliseconds interval, Callback callback,
                 int priority = G_PRIORITY_DEFAULT);
    // Each time the process receives `signum` (SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGUSR2,
    // SIGWINCH), from the main loop rather than from the signal handler, so the callback may do
    // anything. The signal's default action is suspended while any such source of it exists.
    void UnixSignal(int signum, Callback callback, int priority = G_PRIORITY_DEFAULT);

    // Removes the source, if there is one; its callback does not run again.
    void Remove();
    // Whether a source is attached: started and neither removed nor ended by its callback.
    bool Active() const { return slot_ != nullptr; }

private:
    struct Slot;
    void attach(GSource* source, Callback callback, int priority);
    static gboolean dispatch(gpointer slot);
    static void release(gpointer slot);

    Slot* slot_ = nullptr;
};

} // namespace zorvik
