// The main window's costly moments on a century of entries: clicking a day, which looks the
// day up and loads its text into the editor, changing the month, which loads the month's marks
// and draws them, and registering a day's entry, which looks the day up first. Each beside the
// bare engine doing the same queries. And a key typed into a 1 MB entry while its draft is
// written, beside the same key with drafts off.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <gdk/gdkkeysyms.h>

#include "diary.h"
#include "diary_draft.h"
#include "diary_index.h"
#include "diary_store.h"
#include "platform/calendar_grid.h"
#include "platform/date_time.h"
#include "support/bench_support.h"
#include "unit1.h"
#include "window_probe.h"

using namespace zorvik;
using namespace zorvik::bench;

namespace {

// The floor of a click: the day lookup run to its end, the first row's text into a text view.
std::string floor_lookup(FloorDb& db, FloorTextView& view, const std::string& day) {
    std::string text;
    bool first = true;
    db.each_row(statements::day_lookup(day), [&](sqlite3_stmt* stmt) {
        if (!first) return;
        first = false;
        text.assign(static_cast<const char*>(sqlite3_column_blob(stmt, 2)),
                    std::size_t(sqlite3_column_bytes(stmt, 2)));
    });
    view.set_text(text);
    return text;
}

// The floor of a month change: the month query, each row's day of month kept.
std::vector<int> floor_month(FloorDb& db, TDateTime date) {
    DateParts d = decode_date(date);
    char first[32], next[32];
    std::snprintf(first, sizeof first, "%d-%02d-01", d.year, d.month);
    std::snprintf(next, sizeof next, "%d-%02d-01", d.month == 12 ? d.year + 1 : d.year,
                  d.month == 12 ? 1 : d.month + 1);
    std::vector<int> days;
    db.each_row(statements::month_query(first, next), [&](sqlite3_stmt* stmt) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        days.push_back(text && std::strlen(text) >= 10 ? std::atoi(text + 8) : 0);
    });
    return days;
}

// The floor of a register: the day lookup run to its end, then the insert, committed.
void floor_register(FloorDb& db, const std::string& day, const std::string& text) {
    bool found = false;
    db.each_row(statements::day_lookup(day), [&](sqlite3_stmt*) { found = true; });
    if (found) throw std::runtime_error("the floor's day has an entry");
    db.each_row("INSERT INTO MyDb(date, diary) VALUES('" + day + "', '" + text + "')",
                [](sqlite3_stmt*) {});
}

// A register ends by loading the marks of the calendar's month again, a second scan of the
// table: the floor does the same after its insert. Without that reload, the lookup and the
// insert alone, is reported beside it.
void BM_Register(benchmark::State& state) {
    app();
    FloorDb db(app().dir().file("Vekta.db"));
    // Days far past the seeded century, none with an entry: one for the program, one for the
    // floor in each sample.
    const TDateTime first = encode_date(2300, 1, 1);
    const std::string text = "a new entry";
    Paired paired;
    std::vector<double> without_marks;
    int i = 0;
    for (auto _ : state) {
        TDateTime day = first + 2 * i, floor_day = day + 1;
        auto program = [&] {
            Form1->Calendar1->SetDate(day);
            Form1->RunPendingLoad();
            Form1->Memo1->SetText(text + "\n");
            return timed([&] { gtk_button_clicked(GTK_BUTTON(Form1->InsertBtn->widget())); });
        };
        auto floor = [&] {
            double bare = timed([&] { floor_register(db, day_text(floor_day), text + "\n"); });
            without_marks.push_back(bare);
            return bare + timed([&] { floor_month(db, floor_day); });
        };
        state.SetIterationTime(paired.take_turns(i, program, floor) / 1e3);
        if (!check_no_errors(state)) return;
        if (Form1->Unsaved() || Form1->StatusBar1->SimpleText() != messages::registered) {
            fail(state, "the entry was not registered");
            return;
        }
        pump(std::chrono::milliseconds(50));
        ++i;
    }
    paired.report(state, 1.5);
    double bare = median(without_marks);
    state.counters["floor_without_marks_ms"] = bare;
    state.counters["ratio_without_marks"] = bare > 0 ? state.counters["program_ms"] / bare : 0;
}

double& longest_gap() {
    static double longest = 0;
    return longest;
}

GtkWidget* calendar() {
    return Form1->Calendar1->widget();
}

void BM_ClickDay(benchmark::State& state) {
    app();
    // A month whose every day has an entry: the one before this.
    TDateTime today = std::trunc(now());
    DateParts t = decode_date(today);
    TDateTime shown =
        encode_date(t.month == 1 ? t.year - 1 : t.year, t.month == 1 ? 12 : t.month - 1, 15);
    Form1->Calendar1->SetDate(shown);
    pump();
    DateParts s = decode_date(shown);
    FloorDb db(app().dir().file("Vekta.db"));
    FloorDb unindexed(unindexed_diary());
    GtkAllocation memo;
    gtk_widget_get_allocation(Form1->Memo1->widget(), &memo);
    FloorTextView view(memo.width, memo.height,
                       gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(Form1->Memo1->widget())));
    GtkAllocation area;
    gtk_widget_get_allocation(calendar(), &area);
    Paired paired;
    int i = 0;
    for (auto _ : state) {
        TDateTime day = encode_date(s.year, s.month, 1 + i % 28);
        auto cell = calendar::day_cell_rect(area.width, area.height,
                                            calendar::cell_of_date(s.year, s.month, day));
        double x = cell.x + cell.width / 2.0, y = cell.y + cell.height / 2.0;
        std::string expected;
        auto program = [&] {
            return timed([&] {
                send_button(calendar(), GDK_BUTTON_PRESS, x, y);
                send_button(calendar(), GDK_BUTTON_RELEASE, x, y);
            });
        };
        auto floor = [&] {
            return timed([&] { expected = floor_lookup(db, view, day_text(day)); });
        };
        state.SetIterationTime(paired.take_turns(i, program, floor) / 1e3);
        if (!check_no_errors(state)) return;
        std::string unindexed_text;
        paired.unindexed(
            timed([&] { unindexed_text = floor_lookup(unindexed, view, day_text(day)); }));
        if (day_text(Form1->Calendar1->Date()) != day_text(day) || unindexed_text != expected ||
            buffer_text(Form1->Memo1->buffer()) != loaded_editor_text(expected)) {
            fail(state, "the editor does not hold the day's entry");
            return;
        }
        pump(std::chrono::milliseconds(50));
        ++i;
    }
    // At least 20 times as fast as the same lookup without the index.
    paired.report(state, 1.5, "ms", 1.0 / 20);
}

void BM_MonthChange(benchmark::State& state) {
    app();
    Form1->Calendar1->SetDate(now());
    pump();
    FloorDb db(app().dir().file("Vekta.db"));
    FloorDb unindexed(unindexed_diary());
    Paired paired;
    int i = 0;
    for (auto _ : state) {
        // Back and forth between this month and the one before, both full of entries.
        guint key = i % 2 ? GDK_KEY_Page_Down : GDK_KEY_Page_Up;
        TDateTime target = *calendar::step_months(Form1->Calendar1->Date(), i % 2 ? 1 : -1);
        std::vector<int> expected;
        auto program = [&] { return timed([&] { send_key(calendar(), key); }); };
        auto floor = [&] { return timed([&] { expected = floor_month(db, target); }); };
        state.SetIterationTime(paired.take_turns(i, program, floor) / 1e3);
        if (!check_no_errors(state)) return;
        std::vector<int> unindexed_days;
        paired.unindexed(timed([&] { unindexed_days = floor_month(unindexed, target); }));
        std::vector<int> marks(WindowProbe::mark_days(*Form1).begin(),
                               WindowProbe::mark_days(*Form1).begin() +
                                   WindowProbe::mark_count(*Form1));
        if (decode_date(Form1->Calendar1->Date()).month != decode_date(target).month ||
            marks != expected || unindexed_days != expected) {
            fail(state, "the marks are not the month's days");
            return;
        }
        pump(std::chrono::milliseconds(50));
        ++i;
    }
    paired.report(state, 1.5, "ms", 1.0 / 20);
}

// The index built behind the window, as at the first start on a diary that lacks it: the
// build's time (the longest that a write may wait for it, once in the diary's life) against
// the engine's CREATE INDEX alone on a copy, the longest main-loop step meanwhile (reported),
// and what the index adds to the file.
void BM_IndexBuild(benchmark::State& state) {
    app();
    const std::string diary = app().dir().file("Vekta.db");
    TempDir floor_dir;
    const std::string floor_copy = floor_dir.file("Vekta.db");
    std::filesystem::copy_file(unindexed_diary(), floor_copy);
    write_back(floor_copy);
    Paired paired;
    double longest = 0;
    int i = 0;
    for (auto _ : state) {
        auto program = [&] {
            drop_index(diary);
            write_back(diary);
            // The longest wait of a source of the highest priority, every millisecond.
            double last = now_ms(), gap = 0;
            guint meter = g_timeout_add_full(
                G_PRIORITY_HIGH, 1,
                [](gpointer data) -> gboolean {
                    auto* times = static_cast<double*>(data);
                    double at = now_ms();
                    times[1] = std::max(times[1], at - times[0]);
                    times[0] = at;
                    return TRUE;
                },
                new double[2]{last, gap},
                [](gpointer data) {
                    auto* times = static_cast<double*>(data);
                    longest_gap() = std::max(longest_gap(), times[1]);
                    delete[] times;
                });
            WindowProbe::start_index_build(*Form1);
            while (WindowProbe::index_job_running(*Form1))
                gtk_main_iteration_do(TRUE);
            g_source_remove(meter);
            const auto& built = Form1->Store->IndexBuilt();
            if (!built || built->outcome != IndexOutcome::Built)
                throw std::runtime_error("the index was not built");
            return built->ms;
        };
        auto floor = [&] {
            drop_index(floor_copy);
            write_back(floor_copy);
            FloorDb db(floor_copy);
            return timed([&] { db.each_row(statements::create_index, [](sqlite3_stmt*) {}); });
        };
        try {
            state.SetIterationTime(paired.take_turns(i, program, floor) / 1e3);
        } catch (const std::exception& e) {
            fail(state, e.what());
            return;
        }
        if (!check_no_errors(state)) return;
        ++i;
    }
    longest = longest_gap();
    paired.report(state, 1.5);
    state.counters["longest_step_ms"] = longest;
    // The index's pages, which dropping it leaves free, against the rest of the file.
    FloorDb copy(unindexed_diary());
    double free_pages = 0, pages = 0;
    copy.each_row("PRAGMA freelist_count",
                  [&](sqlite3_stmt* stmt) { free_pages = sqlite3_column_double(stmt, 0); });
    copy.each_row("PRAGMA page_count",
                  [&](sqlite3_stmt* stmt) { pages = sqlite3_column_double(stmt, 0); });
    state.counters["growth_percent"] = 100 * free_pages / (pages - free_pages);
}

// An entry of 1 MB in lines of at most 100 characters.
std::string megabyte_entry() {
    std::string text;
    const std::string line = std::string(59, 'a') + " 雨のち晴れ、白い雲が流れていった。\n";
    while (text.size() < (1u << 20))
        text += line;
    return text;
}

// A key sent through the X server into the editor, which holds a 1 MB entry of unsaved text,
// until the editor's buffer holds it. With drafts on, the draft's timer fires just as the key
// arrives: the key waits for what the write does on the main loop, and is taken while the
// draft's thread writes the megabyte to the disk. The floor is the same key with drafts off.
void BM_KeystrokeWithDrafts(benchmark::State& state) {
    app();
    GtkWidget* view = Form1->Memo1->widget();
    GtkTextBuffer* buffer = Form1->Memo1->buffer();
    Form1->Calendar1->SetDate(encode_date(2400, 1, 1));
    Form1->RunPendingLoad();
    Form1->Memo1->SetText(megabyte_entry());
    gtk_window_present(Form1->window());
    gtk_widget_grab_focus(view);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_place_cursor(buffer, &end);
    // Until the toolkit has laid out the whole text, which it does in the background for
    // seconds: with drafts or without, a key would wait for those steps.
    auto until_idle = [](std::chrono::milliseconds budget) {
        wait_until([] { return !gtk_events_pending(); }, budget);
    };
    until_idle(std::chrono::seconds(120));
    std::unique_ptr<DraftFile>& draft = WindowProbe::draft_file(*Form1);
    std::unique_ptr<DraftFile> drafts_off;
    auto key = [&](bool drafts) {
        if (!drafts) drafts_off = std::move(draft);
        int before = gtk_text_buffer_get_char_count(buffer);
        GdkWindow* window = gtk_text_view_get_window(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_TEXT);
        double sent = now_ms();
        gdk_test_simulate_key(window, -1, -1, GDK_KEY_a, GdkModifierType(0), GDK_KEY_PRESS);
        if (drafts) WindowProbe::write_draft(*Form1);
        wait_until([&] { return gtk_text_buffer_get_char_count(buffer) != before; });
        double ms = now_ms() - sent;
        gdk_test_simulate_key(window, -1, -1, GDK_KEY_a, GdkModifierType(0), GDK_KEY_RELEASE);
        until_idle(std::chrono::seconds(2));
        if (!drafts) draft = std::move(drafts_off);
        return ms;
    };
    Paired paired;
    double worst = 0, floor_worst = 0, write_ms = 0, disk_ms = 0;
    int i = 0;
    for (auto _ : state) {
        double p = 0, f = 0;
        state.SetIterationTime(
            paired.take_turns(
                i, [&] { return p = key(true); }, [&] { return f = key(false); }) /
            1e3);
        if (!check_no_errors(state)) return;
        worst = std::max(worst, p);
        floor_worst = std::max(floor_worst, f);
        // The draft's own times, untimed above: its part on the main loop, and until the
        // megabyte is on the disk.
        double start = now_ms();
        WindowProbe::write_draft(*Form1);
        write_ms += now_ms() - start;
        draft->Flush();
        disk_ms += now_ms() - start;
        ++i;
    }
    if (!Form1->Unsaved() || !draft->Enabled()) {
        fail(state, "no draft was written");
        return;
    }
    // The limit is absolute: the slowest of the samples against 16 ms, and at most 2 ms above
    // the slowest without drafts.
    paired.report(state, 16);
    state.counters["worst_ms"] = worst;
    state.counters["floor_worst_ms"] = floor_worst;
    state.counters["margin_ms"] = 2;
    state.counters["draft_write_ms"] = write_ms / i;
    state.counters["draft_disk_ms"] = disk_ms / i;
}

} // namespace

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv, true, [] {
        register_case("click_day", BM_ClickDay, 41);
        register_case("month_change", BM_MonthChange, 41);
        register_case("register", BM_Register, 41);
        register_case("keystroke_with_drafts", BM_KeystrokeWithDrafts, 21);
        // Last: it drops the diary's index and builds it again.
        register_case("index_build", BM_IndexBuild, 7);
    });
}
