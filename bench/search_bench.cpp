// The search window on a century of entries: a search for a word in one entry and for one in
// every entry, each beside the bare engine's scan and one fill of a list store; and how long a
// keystroke waits while a search runs.
#include <algorithm>
#include <cstring>

#include <gdk/gdkkeysyms.h>

#include "diary_search.h"
#include "search_probe.h"
#include "support/bench_support.h"
#include "unit1.h"
#include "unit3.h"

using namespace zorvik;
using namespace zorvik::bench;

namespace {

// A word that no seeded entry holds, put into one entry; and a character that every seeded
// entry holds (the past-tense ending of its Japanese sentences), checked before timing.
const char* const rare_word = "quetzal";
const char* const common_word = "た";

void add_rare_word(const std::string& path) {
    FloorDb db(path);
    db.each_row("UPDATE MyDb SET diary = diary || 'A " + std::string(rare_word) +
                    " at the window.' || char(10) WHERE ID = (SELECT max(ID) / 3 FROM MyDb)",
                [](sqlite3_stmt*) {});
}

void open_search_window() {
    if (Form3 && Form3->Visible()) return;
    Form1->open_search_window();
    wait_until([] {
        GdkWindow* w = gtk_widget_get_window(Form3->ListView1->widget());
        return w && gdk_window_is_viewable(w);
    });
    // The pause never ends a search here: each sample starts one as Return does.
    Form3->PauseTimer->Interval = 600000;
    pump();
}

// The LIKE pattern that matches the text anywhere, literally: "%", "_" and "\" escaped.
std::string like_pattern(std::string_view text) {
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern += '%';
}

// The floor: the same rows from one scan through the engine's API, the day text and the start of
// each row's first line kept, and one fill of a list store of two text columns with them.
struct FloorRows {
    std::vector<std::string> days, lines;
};

FloorRows floor_scan(sqlite3* db, const std::string& pattern) {
    FloorRows rows;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ID, date, diary FROM MyDb WHERE CAST(diary AS TEXT) LIKE ? "
                       "ESCAPE '\\'",
                       -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, pattern.data(), int(pattern.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        rows.days.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
        auto* text = static_cast<const char*>(sqlite3_column_blob(stmt, 2));
        auto size = std::size_t(sqlite3_column_bytes(stmt, 2));
        const void* end = std::memchr(text, '\n', size);
        std::size_t line = end ? std::size_t(static_cast<const char*>(end) - text) : size;
        rows.lines.emplace_back(text, std::min<std::size_t>(line, 240));
    }
    sqlite3_finalize(stmt);
    return rows;
}

// A new store, as the fastest way to drop the last fill's rows.
void floor_fill(GtkListStore*& store, const FloorRows& rows) {
    g_object_unref(store);
    store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
    for (std::size_t i = 0; i < rows.days.size(); ++i)
        gtk_list_store_insert_with_values(store, nullptr, -1, 0, rows.days[i].c_str(), 1,
                                          rows.lines[i].c_str(), -1);
}

void search_case(benchmark::State& state, const char* word, double limit) {
    app();
    open_search_window();
    Form3->Edit1->SetText(word);
    sqlite3* db = nullptr;
    sqlite3_open_v2(app().dir().file("Vekta.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    GtkListStore* store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
    std::string pattern = like_pattern(word);
    Paired paired;
    std::size_t floor_rows = 0;
    int i = 0;
    double slice_ms = 0;
    int slices = 0;
    // The slices' own share of the time, and their number.
    auto& step = SearchProbe::slice_step(*Form3);
    auto original = step;
    step = [&] {
        IdleJob::Next next{};
        slice_ms += timed([&] { next = original(); });
        ++slices;
        return next;
    };
    for (auto _ : state) {
        auto program = [&] {
            return timed([&] {
                Form3->SearchNow();
                wait_until([] { return !Form3->Searching(); });
                gdk_window_process_all_updates();
            });
        };
        auto floor = [&] {
            return timed([&] {
                FloorRows rows = floor_scan(db, pattern);
                floor_fill(store, rows);
                floor_rows = rows.days.size();
            });
        };
        state.SetIterationTime(paired.take_turns(i, program, floor) / 1e3);
        if (!check_no_errors(state)) break;
        if (Form3->Hits().size() != floor_rows || floor_rows == 0) {
            fail(state, "the search window does not show the floor's rows: " +
                            std::to_string(Form3->Hits().size()) + " against " +
                            std::to_string(floor_rows));
            break;
        }
        pump(std::chrono::milliseconds(100));
        ++i;
    }
    paired.report(state, limit);
    state.counters["rows"] = double(floor_rows);
    state.counters["slice_ms"] = slice_ms / i;
    state.counters["slices"] = double(slices) / i;
    step = original;
    g_object_unref(store);
    sqlite3_close(db);
}

void BM_SearchOneEntry(benchmark::State& state) {
    // Only the one row that holds the word leaves the engine: the rest is the LIKE scan's cost.
    search_case(state, rare_word, 1.5);
}
void BM_SearchEveryEntry(benchmark::State& state) {
    search_case(state, common_word, 2.0);
}

// A key sent through the X server while the search for the word in every entry runs: from the
// moment it is sent until the text field has taken it. The floor is the same key with no search.
double keystroke(bool during_search) {
    GtkWidget* entry = Form3->Edit1->widget();
    Form3->Edit1->SetText(common_word);
    gtk_editable_set_position(GTK_EDITABLE(entry), -1);
    if (during_search) {
        Form3->SearchNow();
        // Into the scan, so that the key arrives while slices run (on a diary of more than a
        // few slices; a small one may be searched through before the key comes).
        double until = now_ms() + 15;
        wait_until([&] { return now_ms() > until || !Form3->Searching(); });
    }
    std::string before = Form3->Edit1->Text();
    double sent = now_ms();
    gdk_test_simulate_key(gtk_widget_get_window(entry), -1, -1, GDK_a, GdkModifierType(0),
                          GDK_KEY_PRESS);
    wait_until([&] { return Form3->Edit1->Text() != before; });
    double ms = now_ms() - sent;
    gdk_test_simulate_key(gtk_widget_get_window(entry), -1, -1, GDK_a, GdkModifierType(0),
                          GDK_KEY_RELEASE);
    pump();
    return ms;
}

void BM_KeystrokeDuringSearch(benchmark::State& state) {
    app();
    open_search_window();
    gtk_window_present(Form3->window());
    Form3->Edit1->SetFocus();
    pump();
    Paired paired;
    double worst = 0;
    int i = 0;
    for (auto _ : state) {
        double p = 0;
        auto program = [&] { return p = keystroke(true); };
        auto floor = [&] { return keystroke(false); };
        state.SetIterationTime(paired.take_turns(i, program, floor) / 1e3);
        if (!check_no_errors(state)) return;
        worst = std::max(worst, p);
        ++i;
    }
    // The limit is absolute: the slowest of the samples against 50 ms.
    paired.report(state, 50);
    state.counters["worst_ms"] = worst;
}

} // namespace

int main(int argc, char** argv) {
    prepare_diary_with(add_rare_word);
    return run_benchmarks(argc, argv, true, [] {
        register_case("search_one_entry", BM_SearchOneEntry, 15);
        register_case("search_every_entry", BM_SearchEveryEntry, 15);
        register_case("keystroke_during_search", BM_KeystrokeDuringSearch, 21);
    });
}
