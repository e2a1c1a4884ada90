// A GTK module that tells a benchmark when a program's first window has been drawn and when the
// program has gone idle after it, loaded through GTK_MODULES into the real program and into the
// floor program alike, so that neither needs code of its own for it. It writes
// "drawn <ns>" and "idle <ns>" lines (CLOCK_MONOTONIC nanoseconds) to the file descriptor
// named by ZORVIK_PROBE_FD. With ZORVIK_PROBE_EXIT set ("drawn" or "idle") it ends the program
// at that moment, so that a profiler sees exactly the start-up, e.g. with
// ZORVIK_PROBE_FD=2 ZORVIK_PROBE_EXIT=drawn GTK_MODULES=<the module> valgrind --tool=callgrind.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include <gtk/gtk.h>

namespace {

int probe_fd = -1;
const char* exit_at = nullptr;
bool expose_seen = false;

long long now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

void report(const char* what) {
    char line[64];
    int n = std::snprintf(line, sizeof line, "%s %lld\n", what, now_ns());
    if (n > 0 && write(probe_fd, line, std::size_t(n)) < 0) {
        // The benchmark has gone; nothing to tell anyone.
    }
    if (exit_at && std::strcmp(exit_at, what) == 0) std::exit(0);
}

// The lowest priority of all: it runs only when nothing else is waiting.
gboolean report_idle(gpointer) {
    report("idle");
    return FALSE;
}

// Runs right after the paint pass that drew the exposed window: the pass runs at
// GDK_PRIORITY_REDRAW, and this just below it.
gboolean report_drawn(gpointer) {
    gdk_flush(); // the drawing has reached the X server
    report("drawn");
    g_idle_add_full(G_PRIORITY_LOW + 100, report_idle, nullptr, nullptr);
    return FALSE;
}

void on_event(GdkEvent* event, gpointer) {
    gtk_main_do_event(event);
    if (expose_seen || event->type != GDK_EXPOSE) return;
    GdkWindow* top = gdk_window_get_toplevel(event->expose.window);
    if (gdk_window_get_window_type(top) != GDK_WINDOW_TOPLEVEL || !gdk_window_is_viewable(top))
        return;
    expose_seen = true;
    g_idle_add_full(GDK_PRIORITY_REDRAW + 1, report_drawn, nullptr, nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
    const char* fd = std::getenv("ZORVIK_PROBE_FD");
    if (!fd) return;
    probe_fd = std::atoi(fd);
    exit_at = std::getenv("ZORVIK_PROBE_EXIT");
    gdk_event_handler_set(on_event, nullptr, nullptr);
}
