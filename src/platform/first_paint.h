// Work that waits until a window is on the screen: start-up's own work (today's entry, the
// window icons, the day's copy of the diary) comes after the first paint, so that the window
// shows as soon as it can and nothing of that work is in its way.
#pragma once

#include <functional>

#include <gtk/gtk.h>

#include "platform/connection.h"

namespace zorvik {

class AfterFirstPaint {
public:
    AfterFirstPaint() = default;
    AfterFirstPaint(const AfterFirstPaint&) = delete;
    AfterFirstPaint& operator=(const AfterFirstPaint&) = delete;

    // Calls `work` once, right after `window` (a toplevel) has first been painted, from inside
    // the paint's handler: `work` schedules what is to follow on the main loop (an IdleCall, a
    // MainLoopSource), whose idle priorities run after the rest of the window has drawn. A window
    // already on the screen calls it at once. Starting again forgets the earlier work.
    void Start(GtkWidget* window, std::function<void()> work);
    // Forgets the work when it has not been called yet.
    void Cancel() { painted_.disconnect(); }
    // Whether the work is still waiting for the paint.
    bool Waiting() const { return painted_.connected(); }

private:
    gboolean on_expose(GtkWidget*, GdkEventExpose*);

    std::function<void()> work_;
    Connection painted_;
};

} // namespace zorvik
