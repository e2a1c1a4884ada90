// The listing window on a century of entries: listing ten years and a hundred years, and saving
// the hundred-year listing, each beside the bare libraries doing the same work.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include "platform/date_time.h"
#include "platform/gobject_ptr.h"
#include "platform/text_file.h"
#include "support/bench_support.h"
#include "support/diary_seed.h"
#include "unit1.h"
#include "unit2.h"

using namespace zorvik;
using namespace zorvik::bench;

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TDateTime date_of(const std::string& day) {
    int y = 0, m = 0, d = 0;
    std::sscanf(day.c_str(), "%d-%d-%d", &y, &m, &d);
    return encode_date(y, m, d);
}

// The listing window shown beside the main window, as its button shows it but without the
// modal loop, so that the benchmark goes on driving it.
void show_listing_window() {
    if (Form2->Visible()) return;
    // A user has looked at a day first: from then on the query fetches its results whole.
    Form1->Calendar1Click(Form1->Calendar1.get());
    Form2->Show();
    wait_until([] {
        GdkWindow* w = gtk_widget_get_window(Form2->Memo1->widget());
        return w && gdk_window_is_viewable(w);
    });
    pump();
}

void set_range(const std::string& first, const std::string& last) {
    Form2->DateEdit1->SetDate(date_of(first));
    Form2->DateEdit2->SetDate(date_of(last));
}

// The floor of a listing: the period query, the same text built with plain appends, set once.
std::string floor_listing(FloorDb& db, const std::string& first, const std::string& last) {
    static const char* const weekdays[] = {"日", "月", "火", "水", "木", "金", "土"};
    std::string text;
    db.each_row(statements::period_listing(first, last), [&](sqlite3_stmt* stmt) {
        auto* date = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        int y = 0;
        unsigned m = 0, d = 0;
        std::sscanf(date, "%d-%u-%u", &y, &m, &d);
        std::chrono::weekday wd{std::chrono::sys_days(std::chrono::year(y) / m / d)};
        text.append("**  ").append(date, 10).append(" ( ");
        text.append(weekdays[wd.c_encoding()]).append("曜 ) **\n");
        text.append(static_cast<const char*>(sqlite3_column_blob(stmt, 2)),
                    std::size_t(sqlite3_column_bytes(stmt, 2)));
        text.append("\n\n");
    });
    return text;
}

std::unique_ptr<FloorTextView> listing_view() {
    GtkAllocation memo;
    gtk_widget_get_allocation(Form2->Memo1->widget(), &memo);
    return std::make_unique<FloorTextView>(
        memo.width, memo.height,
        gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(Form2->Memo1->widget())));
}

// `unindexed_limit`: the program's limit against the same floor on the diary without the
// index, 0 for none.
void listing_case(benchmark::State& state, int days, double unindexed_limit) {
    app();
    show_listing_window();
    std::string last = today_text();
    std::string first = day_before(last, std::min(days, options().entries) - 1);
    set_range(first, last);
    FloorDb db(app().dir().file("Vekta.db"));
    FloorDb unindexed(unindexed_diary());
    auto view = listing_view();
    Paired paired;
    int i = 0;
    for (auto _ : state) {
        std::string text;
        auto program = [&] {
            return timed([&] { gtk_button_clicked(GTK_BUTTON(Form2->MakeBtn->widget())); });
        };
        auto floor = [&] {
            return timed([&] {
                text = floor_listing(db, first, last);
                view->set_text(text);
            });
        };
        state.SetIterationTime(paired.take_turns(i, program, floor) / 1e3);
        if (!check_no_errors(state)) return;
        std::string text_unindexed;
        paired.unindexed(timed([&] {
            text_unindexed = floor_listing(unindexed, first, last);
            view->set_text(text_unindexed);
        }));
        // Comparing 40 MB costs more than a listing: the first time tells.
        if (i == 0 && (buffer_text(Form2->Memo1->buffer()) != text || text_unindexed != text)) {
            fail(state, "the text area does not hold the listing");
            return;
        }
        pump(std::chrono::milliseconds(100));
        ++i;
    }
    paired.report(state, 1.5, "ms", unindexed_limit);
    state.counters["rows"] = double(std::min(days, options().entries));
}

void BM_Listing10Years(benchmark::State& state) {
    listing_case(state, 3650, 0);
}
void BM_Listing100Years(benchmark::State& state) {
    listing_case(state, 36500, 0.6);
}

// Answers the save dialog with `path` once it shows, and notes when the dialog is gone.
struct SaveAnswer {
    std::string path;
    double closed_ms = 0;
};

gboolean answer_save_dialog(gpointer data) {
    auto* answer = static_cast<SaveAnswer*>(data);
    GtkWidget* dialog = nullptr;
    GListPtr windows(gtk_window_list_toplevels());
    for (GList* item = windows.get(); item; item = item->next) {
        const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
        if (title && std::string(title) == "Save file as" && GTK_IS_FILE_CHOOSER(item->data) &&
            gtk_widget_get_visible(GTK_WIDGET(item->data)))
            dialog = GTK_WIDGET(item->data);
    }
    if (!dialog) return TRUE;
    g_object_weak_ref(
        G_OBJECT(dialog),
        [](gpointer d, GObject*) { static_cast<SaveAnswer*>(d)->closed_ms = now_ms(); }, answer);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), answer->path.c_str());
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return FALSE;
}

void BM_SaveListing(benchmark::State& state) {
    app();
    show_listing_window();
    set_range(first_day_text(), today_text());
    gtk_button_clicked(GTK_BUTTON(Form2->MakeBtn->widget()));
    pump();
    if (!check_no_errors(state)) return;
    // What the text area shows, read from its buffer: the saved file must hold exactly that.
    const std::string bytes = text_file_bytes(buffer_text(Form2->Memo1->buffer()));
    std::string program_file = app().dir().file("program.txt");
    std::string floor_file = app().dir().file("floor.txt");
    Paired paired;
    int i = 0;
    for (auto _ : state) {
        // Each turn writes a new file, as the first did: saving over an existing file asks the
        // user first, which is not what is timed here.
        std::filesystem::remove(program_file);
        std::filesystem::remove(floor_file);
        auto program = [&] {
            SaveAnswer answer{program_file};
            g_timeout_add(5, answer_save_dialog, &answer);
            gtk_button_clicked(GTK_BUTTON(Form2->SaveBtn->widget()));
            double ms = now_ms() - answer.closed_ms;
            write_back(program_file);
            return ms;
        };
        auto floor = [&] {
            double ms = timed([&] {
                std::FILE* out = std::fopen(floor_file.c_str(), "wb");
                if (!out) return;
                std::fwrite(bytes.data(), 1, bytes.size(), out);
                std::fclose(out);
            });
            write_back(floor_file);
            return ms;
        };
        state.SetIterationTime(paired.take_turns(i, program, floor) / 1e3);
        if (!check_no_errors(state)) return;
        if (std::filesystem::file_size(program_file) != bytes.size() ||
            (i == 0 && read_file(program_file) != bytes)) {
            fail(state, "the saved file is not the listing");
            return;
        }
        pump(std::chrono::milliseconds(100));
        ++i;
    }
    paired.report(state, 1.5);
    state.counters["bytes"] = double(bytes.size());
}

// The peak resident memory since the last reset, and the reset: the kernel starts the peak anew
// from what is resident now.
long peak_rss_kb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return 0;
}
void reset_peak_rss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A listing of `years` printed to a PDF through the window's print path, with GTK's export in
// place of its dialog: no floor, the goals are the longest step of the program's handlers and
// the memory that the print adds at its peak (under twice the text's size and 50 MB).
void print_case(benchmark::State& state, int years) {
    app();
    show_listing_window();
    std::string last = today_text();
    set_range(day_before(last, std::min(365 * years, options().entries) - 1), last);
    gtk_button_clicked(GTK_BUTTON(Form2->MakeBtn->widget()));
    pump();
    if (!check_no_errors(state)) return;
    std::string pdf = app().dir().file("listing.pdf");
    Form2->PrintDialog1->ExportFileName = pdf;
    const double text_mb = double(Form2->Memo1->Text().size()) / (1 << 20);
    std::vector<double> times;
    double longest = 0, longest_cpu = 0, finish = 0, peak_mb = 0;
    int pages = 0;
    for (auto _ : state) {
        std::filesystem::remove(pdf);
        pump();
        reset_peak_rss();
        long before = peak_rss_kb();
        double ms = timed([] { Form2->PrintListing(); });
        peak_mb = std::max(peak_mb, double(peak_rss_kb() - before) / 1024);
        state.SetIterationTime(ms / 1e3);
        if (!check_no_errors(state)) return;
        const TPrintDialog::Timing& timing = Form2->PrintDialog1->LastTiming();
        if (!std::filesystem::exists(pdf) || timing.pages == 0) {
            fail(state, "no PDF was written");
            return;
        }
        times.push_back(ms);
        longest = std::max(longest, timing.longest_step_ms);
        longest_cpu = std::max(longest_cpu, timing.longest_step_cpu_ms);
        finish = std::max(finish, timing.finish_ms);
        pages = timing.pages;
        std::filesystem::remove(pdf);
        pump(std::chrono::milliseconds(100));
    }
    Form2->PrintDialog1->ExportFileName.clear();
    std::sort(times.begin(), times.end());
    state.counters["print_ms"] = times[times.size() / 2];
    state.counters["pages"] = pages;
    state.counters["longest_step_ms"] = longest;
    state.counters["longest_step_cpu_ms"] = longest_cpu;
    state.counters["finish_ms"] = finish;
    state.counters["text_mb"] = text_mb;
    state.counters["peak_growth_mb"] = peak_mb;
    state.counters["limit_ms"] = 50;
    state.counters["memory_limit_mb"] = 2 * text_mb + 50;
}

void BM_PrintListing10Years(benchmark::State& state) {
    print_case(state, 10);
}
void BM_PrintListing100Years(benchmark::State& state) {
    print_case(state, 100);
}

} // namespace

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv, true, [] {
        register_case("listing_10_years", BM_Listing10Years, 15);
        register_case("listing_100_years", BM_Listing100Years, 7);
        register_case("save_listing", BM_SaveListing, 15);
        register_case("print_listing_10_years", BM_PrintListing10Years, 3);
        // Some 9,000 pages: one sample.
        register_case("print_listing_100_years", BM_PrintListing100Years, 1);
    });
}
