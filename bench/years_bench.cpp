// The window of the same day in other years on a century of entries: how soon its list follows
// a click on a day, what it adds to the click itself, and opening it until it is drawn with its
// rows.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>

#include "diary.h"
#include "diary_store.h"
#include "platform/calendar_grid.h"
#include "platform/date_time.h"
#include "support/bench_support.h"
#include "unit1.h"
#include "unit5.h"

using namespace zorvik;
using namespace zorvik::bench;

namespace {

GtkWidget* calendar() {
    return Form1->Calendar1->widget();
}

// The floor of a click: the day lookup run to its end, its text into a text view.
void floor_lookup(FloorDb& db, FloorTextView& view, const std::string& day) {
    std::string text;
    db.each_row(statements::day_lookup(day), [&](sqlite3_stmt* stmt) {
        if (!text.empty()) return;
        text.assign(static_cast<const char*>(sqlite3_column_blob(stmt, 2)),
                    std::size_t(sqlite3_column_bytes(stmt, 2)));
    });
    view.set_text(text);
}

// The days of the month before this one, all with an entry in every year of the diary.
struct ClickedMonth {
    int year, month;
    GtkAllocation area;
};

ClickedMonth last_month() {
    DateParts t = decode_date(std::trunc(now()));
    ClickedMonth shown{t.month == 1 ? t.year - 1 : t.year, t.month == 1 ? 12 : t.month - 1, {}};
    Form1->Calendar1->SetDate(encode_date(shown.year, shown.month, 15));
    pump();
    gtk_widget_get_allocation(calendar(), &shown.area);
    return shown;
}

// A click on day `day` of the month: its own time, press and release.
double click_day(const ClickedMonth& shown, int day) {
    TDateTime date = encode_date(shown.year, shown.month, day);
    auto cell = calendar::day_cell_rect(shown.area.width, shown.area.height,
                                        calendar::cell_of_date(shown.year, shown.month, date));
    double x = cell.x + cell.width / 2.0, y = cell.y + cell.height / 2.0;
    return timed([&] {
        send_button(calendar(), GDK_BUTTON_PRESS, x, y);
        send_button(calendar(), GDK_BUTTON_RELEASE, x, y);
    });
}

// Ctrl+T in the main window, as the toolkit hands the key on.
void press_key_ctrl_t() {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window =
        GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(Form1->window()))));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = GDK_KEY_t;
    event->key.state = GDK_CONTROL_MASK;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

void open_window() {
    Form1->open_years_window();
    wait_until([] { return !Form5->ReadPending(); });
    pump();
}

// From the click until the list holds the new day's other years, beside the click's floor.
void BM_YearsFollowClick(benchmark::State& state) {
    app();
    ClickedMonth shown = last_month();
    open_window();
    FloorDb db(app().dir().file("Vekta.db"));
    GtkAllocation memo;
    gtk_widget_get_allocation(Form1->Memo1->widget(), &memo);
    FloorTextView view(memo.width, memo.height,
                       gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(Form1->Memo1->widget())));
    Paired paired;
    std::size_t rows = 0;
    int i = 0;
    for (auto _ : state) {
        int day = 1 + i % 28;
        auto program = [&] {
            double start = now_ms();
            click_day(shown, day);
            wait_until([&] {
                return !Form5->ReadPending() && decode_date(Form5->ListedDay()).day == day;
            });
            return now_ms() - start;
        };
        auto floor = [&] {
            return timed([&] {
                floor_lookup(db, view, day_text(encode_date(shown.year, shown.month, day)));
            });
        };
        state.SetIterationTime(paired.take_turns(i, program, floor) / 1e3);
        if (!check_no_errors(state)) return;
        rows = std::max(rows, Form5->Entries().size());
        pump(std::chrono::milliseconds(50));
        ++i;
    }
    Form5->Hide();
    pump();
    // Within 20 ms of the click's floor.
    paired.report(state, 0);
    state.counters["margin_ms"] = 20;
    state.counters["limit"] = state.counters["floor_ms"] + 20;
    state.counters["rows"] = double(rows);
}

// The click's own time with the window open, beside the same click with it closed: the list
// is read after the day has been shown, so the click waits on it no more than 2 ms.
void BM_YearsClickWait(benchmark::State& state) {
    app();
    ClickedMonth shown = last_month();
    Paired paired;
    double worst = 0, floor_worst = 0;
    int i = 0;
    for (auto _ : state) {
        int day = 1 + i % 28;
        auto click = [&](bool open) {
            if (open)
                open_window();
            else
                Form5->Hide();
            pump();
            double ms = click_day(shown, day);
            // What the click left to read afterwards, untimed.
            wait_until([] { return !Form5->ReadPending(); });
            pump(std::chrono::milliseconds(50));
            return ms;
        };
        double p = 0, f = 0;
        state.SetIterationTime(
            paired.take_turns(
                i, [&] { return p = click(true); }, [&] { return f = click(false); }) /
            1e3);
        if (!check_no_errors(state)) return;
        worst = std::max(worst, p);
        floor_worst = std::max(floor_worst, f);
        ++i;
    }
    Form5->Hide();
    pump();
    paired.report(state, 0);
    state.counters["margin_ms"] = 2;
    state.counters["limit"] = state.counters["floor_ms"] + 2;
    state.counters["worst_ms"] = worst;
    state.counters["floor_worst_ms"] = floor_worst;
}

// A bare window with a list of `rows` rows of two texts, shown until drawn.
double floor_window(int rows) {
    return timed([&] {
        GtkListStore* store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
        for (int r = 0; r < rows; ++r) {
            GtkTreeIter iter;
            gtk_list_store_append(store, &iter);
            gtk_list_store_set(store, &iter, 0, "2020-12-18 (金)", 1, "朝は雨、昼から晴れた", -1);
        }
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 480, 400);
        GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
        GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        g_object_unref(store);
        for (int c = 0; c < 2; ++c)
            gtk_tree_view_insert_column_with_attributes(
                GTK_TREE_VIEW(view), -1, c ? "内容" : "日付", gtk_cell_renderer_text_new(), "text",
                c, nullptr);
        gtk_container_add(GTK_CONTAINER(scroll), view);
        gtk_container_add(GTK_CONTAINER(window), scroll);
        gtk_widget_show_all(window);
        wait_until([&] {
            GdkWindow* w = gtk_widget_get_window(view);
            return w && gdk_window_is_viewable(w);
        });
        gdk_window_process_all_updates();
        gdk_flush();
        gtk_widget_destroy(window);
    });
}

// Ctrl+T until the window is drawn with its rows, a day whose list is not read yet.
void BM_YearsWindowOpen(benchmark::State& state) {
    app();
    Paired paired;
    std::size_t rows = 0;
    int i = 0;
    for (auto _ : state) {
        Form1->Calendar1->SetDate(std::trunc(now()) - 1 - i % 28);
        Form1->RunPendingLoad();
        pump();
        auto program = [&] {
            double ms = timed([&] {
                press_key_ctrl_t();
                GtkWidget* list = Form5->ListView1->widget();
                wait_until([&] {
                    GdkWindow* w = gtk_widget_get_window(list);
                    return w && gdk_window_is_viewable(w);
                });
                gdk_window_process_all_updates();
                gdk_flush();
            });
            rows = std::max(rows, Form5->Entries().size());
            Form5->Hide();
            pump();
            return ms;
        };
        auto floor = [&] { return floor_window(100); };
        state.SetIterationTime(paired.take_turns(i, program, floor) / 1e3);
        if (!check_no_errors(state)) return;
        ++i;
    }
    paired.report(state, 0);
    state.counters["limit"] = 100;
    state.counters["rows"] = double(rows);
}

} // namespace

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv, true, [] {
        register_case("years_follow_click", BM_YearsFollowClick, 41);
        register_case("years_click_wait", BM_YearsClickWait, 41);
        register_case("years_window_open", BM_YearsWindowOpen, 21);
    });
}
