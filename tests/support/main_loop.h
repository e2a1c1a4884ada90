// Running the toolkit's main loop from a test or benchmark until a condition holds, and the
// program's own start-up up to a drawn main window.
#pragma once

#include <chrono>
#include <functional>

#include <gtk/gtk.h>

#include "startup.h"
#include "unit1.h"

namespace zorvik::test {

// Runs the main loop until `condition` holds or `timeout` passes; returns whether it held.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        else {
            gdk_flush();
            g_usleep(2000);
        }
    }
    return true;
}

// The program's start-up, switches set and the diary's folder claimed, up to a drawn main
// window; returns whether both windows were created and the main one became viewable in time.
// The day's copy of the diary runs only with a `backup` to run it.
inline bool start_windows(DiaryBackup* backup = nullptr) {
    configure_application();
    if (claim_diary_folder() != StartClaim::Own) return false;
    if (!create_windows(backup)) return false;
    Form1->Show();
    // A minute: far longer than a loaded machine takes, so that only a window that never shows
    // fails here.
    return wait_until(
        [] {
            GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(Form1->window()));
            return w && gdk_window_is_viewable(w);
        },
        std::chrono::seconds(60));
}

} // namespace zorvik::test
