// A GTK module that tells a benchmark when a program's first window has been drawn and when the
// program has gone idle after it, loaded through GTK_MODULES into the real program and into the
// floor program alike, so that neither needs code of its own for it. It writes
// "drawn <ns>" and "idle <ns>" lines (CLOCK_MONOTONIC nanoseconds) to the file descriptor
// named by ZORVIK_PROBE_FD. With ZORVIK_PROBE_EXIT set ("drawn" or "idle") it ends the program
// at that moment, so that a profiler sees exactly the start-up, e.g. with
// ZORVIK_PROBE_FD=2 ZORVIK_PROBE_EXIT=drawn GTK_MODULES=<the module> valgrind --tool=callgrind.
// With ZORVIK_PROBE_SEARCH set to a word, the program is first made to search for it as a user
// would (Ctrl+F, the word, Return), and "idle" comes once the search window's status bar tells
// the search's end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <unistd.h>

namespace {

int probe_fd = -1;
const char* exit_at = nullptr;
const char* search_word = nullptr;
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

void press(GtkWidget* widget, guint key, GdkModifierType modifiers) {
    GdkWindow* window = gtk_widget_get_window(widget);
    gdk_test_simulate_key(window, -1, -1, key, modifiers, GDK_KEY_PRESS);
    gdk_test_simulate_key(window, -1, -1, key, modifiers, GDK_KEY_RELEASE);
}

GtkWidget* shown_window(const char* title) {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
            (!title || g_strcmp0(gtk_window_get_title(GTK_WINDOW(w->data)), title) == 0))
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

GtkWidget* child_of_type(GtkWidget* widget, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c && !found; c = c->next)
            found = child_of_type(GTK_WIDGET(c->data), type);
        g_list_free(children);
    }
    return found;
}

// Every 10 ms: the search window open, the word typed and Return pressed, then the search's
// end in its status bar.
gboolean search_step(gpointer) {
    static bool typed = false;
    GtkWidget* window = shown_window("検索");
    if (!window) return TRUE;
    if (!typed) {
        GtkWidget* entry = child_of_type(window, GTK_TYPE_ENTRY);
        if (!entry || gtk_window_get_focus(GTK_WINDOW(window)) != entry) return TRUE;
        gtk_entry_set_text(GTK_ENTRY(entry), search_word);
        press(entry, GDK_Return, GdkModifierType(0));
        typed = true;
        return TRUE;
    }
    GtkWidget* bar = child_of_type(window, GTK_TYPE_STATUSBAR);
    GtkWidget* label =
        bar ? child_of_type(gtk_statusbar_get_message_area(GTK_STATUSBAR(bar)), GTK_TYPE_LABEL)
            : nullptr;
    const char* text = label ? gtk_label_get_text(GTK_LABEL(label)) : "";
    if (!g_str_has_suffix(text, " 日")) return TRUE;
    g_idle_add_full(G_PRIORITY_LOW + 100, report_idle, nullptr, nullptr);
    return FALSE;
}

gboolean start_search(gpointer) {
    if (GtkWidget* main = shown_window(nullptr)) press(main, GDK_f, GDK_CONTROL_MASK);
    g_timeout_add(10, search_step, nullptr);
    return FALSE;
}

// Runs right after the paint pass that drew the exposed window: the pass runs at
// GDK_PRIORITY_REDRAW, and this just below it.
gboolean report_drawn(gpointer) {
    gdk_flush(); // the drawing has reached the X server
    report("drawn");
    g_idle_add_full(G_PRIORITY_LOW + 100, search_word ? start_search : report_idle, nullptr,
                    nullptr);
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
    search_word = std::getenv("ZORVIK_PROBE_SEARCH");
    gdk_event_handler_set(on_event, nullptr, nullptr);
}
