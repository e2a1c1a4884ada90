// The one owner of a source on the main loop. Its callback enters C++ through `guarded`, and
// the source goes with its owner, so that no callback runs on an object that has gone. The
// callback returns true to run again; one that throws ends the source too, so that a failure
// is told once. It may restart, Remove or destroy the owner as it runs: it and its captures
// live until it has returned.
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

    // Each replaces the owner's source. G_PRIORITY_DEFAULT_IDLE runs after every pending event and
    // redraw, G_PRIORITY_LOW after everything else that is ready.
    void Idle(Callback callback, int priority = G_PRIORITY_DEFAULT_IDLE);
    void Timeout(std::chrono::milliseconds interval, Callback callback,
                 int priority = G_PRIORITY_DEFAULT);
    // Runs from the main loop, not the signal handler, so the callback may do anything. The
    // signal's default action is suspended while any such source of it exists.
    void UnixSignal(int signum, Callback callback, int priority = G_PRIORITY_DEFAULT);

    void Remove();
    bool Active() const { return slot_ != nullptr; }

private:
    struct Slot;
    void attach(GSource* source, Callback callback, int priority);
    static gboolean dispatch(gpointer slot);
    static void release(gpointer slot);

    Slot* slot_ = nullptr;
};

} // namespace zorvik
