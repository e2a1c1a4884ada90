// The start-up floor: the least a GTK 2 diary window can do. It opens the diary, runs the month
// query once through the SQLite C API, and shows a window with a drawn month calendar, four
// buttons, a text view and a status bar, laid out as the program's main window is.
// Usage: zorvik_floor_app DIARY_FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <gtk/gtk.h>
#include <sqlite3.h>

#include "diary.h"

namespace {

// Data moves one way here: load_month fills these four values once, and draw_month reads them
// again at every expose without touching the database. main therefore has to call load_month
// before it enters the main loop, or the calendar would be drawn for month 0. All of it runs on
// the one GTK thread, so the values need no lock. A failed open or prepare ends the process with
// status 1 before a window exists.
unsigned marked = 0; // bit d for day d of the month
int year = 0, month = 0, today = 0;

void load_month(const char* path) {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    today = local.tm_mday;
    sqlite3* db = nullptr;
    // SQLITE_OPEN_CREATE means that a missing file is not an error at this point.
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", path);
        std::exit(1);
    }
    // A plain BEGIN is deferred: the read lock is first taken when the query below steps, not
    // here.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    zorvik::MonthRange range = zorvik::month_range(year, month);
    std::string sql = zorvik::statements::month_query(range.first_day, range.next_month);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const char* date = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // For "2026-12-05" the text from offset 8 is "05", so bit 5 is set; a second entry on that
        // day sets the same bit again. The length test keeps the offset inside the string, and the
        // remainder brings a number like 45 down to bit 13, within the 32 bits.
        if (date && std::strlen(date) >= 10) marked |= 1u << (std::atoi(date + 8) % 32);
    }
    sqlite3_finalize(stmt);
    // Like the program, the connection stays open with its transaction for the whole run.
}

// Centres the text in the given box, in the colour last set on cr, so callers choose the colour
// first. Text wider than the box sticks out equally on both sides.
void show_text(cairo_t* cr, PangoLayout* layout, const char* text, double x, double y, double w,
               double h) {
    pango_layout_set_text(layout, text, -1);
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    cairo_move_to(cr, x + (w - tw) / 2, y + (h - th) / 2);
    pango_cairo_show_layout(cr, layout);
}

gboolean draw_month(GtkWidget* widget, GdkEventExpose* event, gpointer) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    cairo_t* cr = gdk_cairo_create(event->window);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // Nine rows: the title, the weekday names, six weeks and the line for today.
    double cw = a.width / 7.0, rh = a.height / 9.0;
    cairo_set_source_rgb(cr, 1, 1, 225 / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    char text[40];
    std::snprintf(text, sizeof text, "%d / %d", month, year);
    show_text(cr, layout, text, 0, 0, a.width, rh);
    for (int c = 0; c < 7; ++c)
        show_text(cr, layout, days[c], c * cw, rh, cw, rh);
    std::tm first{};
    first.tm_year = year - 1900;
    first.tm_mon = month - 1;
    first.tm_mday = 1;
    // mktime works out tm_wday from the date; without it the field stays 0 and every month would
    // start on Sunday.
    std::mktime(&first);
    for (int cell = 0; cell < 42; ++cell) {
        // If the 1st is a Tuesday, tm_wday is 2: cells 0 and 1 give -1 and 0 and are skipped, and
        // cell 2 gives day 1.
        int day = cell - first.tm_wday + 1;
        if (day < 1 || day > 31) continue;
        std::snprintf(text, sizeof text, "%d", day);
        if (marked & (1u << day))
            cairo_set_source_rgb(cr, 166 / 255.0, 202 / 255.0, 240 / 255.0);
        else
            cairo_set_source_rgb(cr, 0, 0, 0);
        // Cell 9 lands in column 2 of row 3, as the integer division 9 / 7 adds one week to the
        // two heading rows.
        show_text(cr, layout, text, cell % 7 * cw, (2 + cell / 7) * rh, cw, rh);
    }
    // The last day drawn may have left the marked colour set.
    cairo_set_source_rgb(cr, 0, 0, 0);
    std::snprintf(text, sizeof text, "Today is %d-%02d-%02d", year, month, today);
    show_text(cr, layout, text, 0, 8 * rh, a.width, rh);
    g_object_unref(layout);
    cairo_destroy(cr);
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    // gtk_init removes the toolkit's own options from argv, so the count is checked only
    // afterwards.
    gtk_init(&argc, &argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIARY_FILE\n", argv[0]);
        return 2;
    }
    load_month(argv[1]);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 680, 300);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* outer = gtk_vbox_new(FALSE, 0);
    GtkWidget* row = gtk_hbox_new(FALSE, 0);
    GtkWidget* calendar = gtk_drawing_area_new();
    gtk_widget_set_size_request(calendar, 256, 120);
    g_signal_connect(calendar, "expose-event", G_CALLBACK(draw_month), nullptr);
    // Packed without expanding, the calendar keeps its requested width while its height follows
    // the row.
    gtk_box_pack_start(GTK_BOX(row), calendar, FALSE, FALSE, 0);

    GtkWidget* right = gtk_vbox_new(FALSE, 0);
    GtkWidget* bar = gtk_fixed_new();
    gtk_widget_set_size_request(bar, -1, 39);
    const char* captions[] = {"登録", "削除", "変更", "一覧表示"};
    const int xs[] = {32, 120, 208, 384};
    for (int i = 0; i < 4; ++i) {
        GtkWidget* button = gtk_button_new_with_label(captions[i]);
        gtk_widget_set_size_request(button, 75, 25);
        gtk_fixed_put(GTK_FIXED(bar), button, xs[i], 8);
    }
    gtk_box_pack_start(GTK_BOX(right), bar, FALSE, FALSE, 0);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "\n", 1);
    gtk_container_add(GTK_CONTAINER(scroll), view);
    gtk_box_pack_start(GTK_BOX(right), scroll, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row), right, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(outer), row, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(outer), gtk_statusbar_new(), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), outer);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
