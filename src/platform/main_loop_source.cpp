#include "platform/main_loop_source.h"

#include <utility>

#include <glib-unix.h>

#include "platform/guarded.h"

namespace zorvik {

// What the source's callback data points at. The source owns it (it goes in `release`), so that
// it outlives a callback that removes the source or destroys the owner as it runs: the loop
// holds the callback data until the dispatch has returned.
struct MainLoopSource::Slot {
    MainLoopSource* owner;
    Callback callback;
    GSource* source;
};

void MainLoopSource::Idle(Callback callback, int priority) {
    attach(g_idle_source_new(), std::move(callback), priority);
}

void MainLoopSource::Timeout(std::chrono::milliseconds interval, Callback callback, int priority) {
    guint ms = interval.count() <= 0 ? 0u : guint(interval.count());
    attach(g_timeout_source_new(ms), std::move(callback), priority);
}

void MainLoopSource::UnixSignal(int signum, Callback callback, int priority) {
    attach(g_unix_signal_source_new(signum), std::move(callback), priority);
}

void MainLoopSource::attach(GSource* source, Callback callback, int priority) {
    Remove();
    auto* slot = new Slot{this, std::move(callback), source};
    g_source_set_priority(source, priority);
    g_source_set_callback(source, &MainLoopSource::dispatch, slot, &MainLoopSource::release);
    g_source_attach(source, nullptr);
    // The loop's reference keeps the source until it is destroyed.
    g_source_unref(source);
    slot_ = slot;
}

void MainLoopSource::Remove() {
    Slot* slot = std::exchange(slot_, nullptr);
    if (!slot) return;
    slot->owner = nullptr;
    // May free the slot at once, or, from inside its callback, once that has returned.
    g_source_destroy(slot->source);
}

gboolean MainLoopSource::dispatch(gpointer data) {
    auto* slot = static_cast<Slot*>(data);
    bool again = guarded([slot] { return slot->callback(); });
    // Removed, started anew or destroyed by its own callback: this source has no owner left.
    if (!slot->owner) return FALSE;
    if (again) return TRUE;
    slot->owner->slot_ = nullptr;
    slot->owner = nullptr;
    return FALSE;
}

void MainLoopSource::release(gpointer data) {
    auto* slot = static_cast<Slot*>(data);
    // Only a source that something else destroyed still has an owner pointing at it.
    if (slot->owner) slot->owner->slot_ = nullptr;
    delete slot;
}

} // namespace zorvik
