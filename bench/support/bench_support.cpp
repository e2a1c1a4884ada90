/*
 * Runs a benchmark binary from its arguments to its exit code, and gives its cases the diary,
 * windows, clocks and input events they measure with. The run parses options first, because
 * registering a case may ask for its sample count, then sets up the environment, runs the cases
 * and tears everything down. Cases reach the program through one shared session, built on first
 * use over a newly placed diary. Errors the program would show are recorded, turned into a failed
 * case by the check, and end up in the exit code.
 */
#include "bench_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "diary_seed.h"
#include "platform/application.h"
#include "platform/exe_dir.h"
#include "unit1.h"
#include "unit2.h"

namespace zorvik::bench {

namespace {

Options& mutable_options() {
    static Options o;
    return o;
}

std::vector<std::function<void()>>& cleanups() {
    static std::vector<std::function<void()>> list;
    return list;
}

// "--zorvik_NAME=VALUE"; true when `arg` is that option.
bool option(const char* arg, const char* name, std::string& value) {
    // The "=" is part of the prefix, so "--zorvik_entries=100" yields "100", while
    // "--zorvik_entries 100" does not match and stays in argv.
    std::string prefix = std::string("--zorvik_") + name + "=";
    if (std::strncmp(arg, prefix.c_str(), prefix.size()) != 0) return false;
    value = arg + prefix.size();
    return true;
}

void parse_options(int& argc, char** argv) {
    Options& o = mutable_options();
#ifdef ZORVIK_BENCH_PROGRAM
    // Paths from the build are set before the loop, so that an argument can still override them.
    o.program = ZORVIK_BENCH_PROGRAM;
    o.floor_app = ZORVIK_BENCH_FLOOR_APP;
    o.probe = ZORVIK_BENCH_PROBE;
#endif
    // Unknown arguments are moved down in place; `kept` never passes `i`, so no unread argument is
    // overwritten. With {bin, --zorvik_entries=10, --benchmark_filter=x} the filter moves to slot
    // 1 and argc becomes 2.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string value;
        // atoi gives 0 for text that is no number, which the lower bound turns into 1. A given
        // sample count is therefore at least 1, and 0 keeps its meaning of "not given".
        if (option(argv[i], "entries", value))
            o.entries = std::max(1, std::atoi(value.c_str()));
        else if (option(argv[i], "samples", value))
            o.samples = std::max(1, std::atoi(value.c_str()));
        else if (option(argv[i], "diary", value))
            o.diary = value;
        else if (option(argv[i], "program", value))
            o.program = value;
        else if (option(argv[i], "floor_app", value))
            o.floor_app = value;
        else if (option(argv[i], "probe", value))
            o.probe = value;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
}

// Handed out by reference so that run_benchmarks can empty it at a chosen moment instead of
// leaving it to static destruction.
std::unique_ptr<TempDir>& home() {
    static std::unique_ptr<TempDir> dir;
    return dir;
}

std::unique_ptr<AppSession>& session() {
    static std::unique_ptr<AppSession> s;
    return s;
}

// Filled by the session's error box handler and emptied by take_errors.
std::vector<std::string> recorded_errors;

std::function<void(const std::string&)>& diary_preparation() {
    static std::function<void(const std::string&)> prepare;
    return prepare;
}
bool any_failed = false;

} // namespace

const Options& options() {
    return mutable_options();
}

int samples(int preferred) {
    return options().samples > 0 ? options().samples : preferred;
}

// Cleanups run in the order they were added. One must not add another while they run, since
// growing the list would invalidate the loop over it.
void at_finish(std::function<void()> cleanup) {
    cleanups().push_back(std::move(cleanup));
}

int run_benchmarks(int argc, char** argv, bool gtk, const std::function<void()>& register_all) {
    parse_options(argc, argv);
    // GTK keeps its recently-used list in HOME: keep it out of the user's.
    home() = std::make_unique<TempDir>();
    // Set before GTK starts, because GLib looks up the home folder once and keeps the answer.
    setenv("HOME", home()->path().c_str(), 1);
    std::filesystem::create_directories(home()->path() / ".local/share");
    setenv("NO_AT_BRIDGE", "1", 1);
    if (gtk && !gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no X display: the benchmarks need DISPLAY\n");
        return 1;
    }
    // GTK has already taken its own arguments out of argv, and this call takes the benchmark
    // library's, so whatever is left is a mistake and ends the run with 2.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& cleanup : cleanups())
        cleanup();
    // The session goes before the temporary HOME, so the windows close while that folder still
    // exists.
    session().reset();
    home().reset();
    return any_failed ? 1 : 0;
}

void place_diary(const std::string& path) {
    if (options().diary.empty())
        seed_diary(path, options().entries);
    else
        std::filesystem::copy_file(options().diary, path,
                                   std::filesystem::copy_options::overwrite_existing);
    write_back(path);
}

const std::string& unindexed_diary() {
    // Built once by the static's initializer. The cleanup owns both the folder and the string, so
    // the returned reference is good until at_finish's cleanups run. The second write_back covers
    // the pages changed by dropping the index.
    static const std::string* path = [] {
        auto* dir = new TempDir;
        auto* made = new std::string(dir->file("Vekta.db"));
        place_diary(*made);
        drop_index(*made);
        write_back(*made);
        at_finish([dir, made] {
            delete made;
            delete dir;
        });
        return made;
    }();
    return *path;
}

void drop_index(const std::string& path) {
    FloorDb db(path);
    db.each_row(std::string("DROP INDEX IF EXISTS ") + statements::index_name,
                [](sqlite3_stmt*) {});
}

double file_bytes(const std::string& path) {
    return double(std::filesystem::file_size(path));
}

void write_back(const std::string& path) {
    // A read-only descriptor is enough: the sync covers the file's dirty pages whichever
    // descriptor wrote them. A file that cannot be opened is passed over silently.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    fdatasync(fd);
    close(fd);
}

std::string today_text() {
    return day_before({}, 0);
}
std::string first_day_text() {
    // Today counts as one of the entries, so 36500 entries begin 36499 days ago, and a single
    // entry begins today.
    return day_before({}, options().entries - 1);
}

double now_ms() {
    timespec t{};
    // The monotonic clock does not jump when the system time is set; only differences between two
    // readings mean anything.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Takes a copy because sorting reorders it. {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5, and no values
// give 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Paired::report(benchmark::State& state, double limit, const std::string& unit,
                    double unindexed_limit) const {
    // Medians of 12 and 8 give a ratio of 1.5; a floor of 0 gives 0 instead of a division by zero.
    // The limit is only recorded beside the ratio, not compared here.
    double p = median(program_), f = median(floor_);
    state.counters["program_" + unit] = p;
    state.counters["floor_" + unit] = f;
    state.counters["ratio"] = f > 0 ? p / f : 0;
    state.counters["limit"] = limit;
    state.counters["samples"] = double(program_.size());
    if (unindexed_.empty()) return;
    double u = median(unindexed_);
    state.counters["unindexed_floor_" + unit] = u;
    state.counters["ratio_unindexed"] = u > 0 ? p / u : 0;
    state.counters["unindexed_limit"] = unindexed_limit;
}

void pump(std::chrono::milliseconds budget) {
    // One deadline covers all three rounds. Flushing sends queued requests to the display, whose
    // answers can bring new events, hence the repeats. The clock is read between iterations, so a
    // single long handler can overrun the budget.
    double end = now_ms() + double(budget.count());
    for (int round = 0; round < 3; ++round) {
        while (gtk_events_pending() && now_ms() < end)
            gtk_main_iteration_do(FALSE);
        gdk_flush();
    }
}

std::string buffer_text(GtkTextBuffer* buffer) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string result(text);
    g_free(text);
    return result;
}

FloorDb::FloorDb(const std::string& path) {
    // Without the create flag a wrong path throws instead of leaving a new empty database; write
    // access is there for drop_index.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
}

FloorDb::~FloorDb() {
    sqlite3_close(db_);
}

void FloorDb::each_row(const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        row(stmt);
    // Finalized before the result is checked, so a failed step releases the statement too.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
}

FloorTextView::FloorTextView(int width, int height, GtkWrapMode wrap) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "Floor");
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(scroll, width, height);
    view_ = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view_), wrap);
    gtk_container_add(GTK_CONTAINER(scroll), view_);
    gtk_container_add(GTK_CONTAINER(window_), scroll);
    gtk_window_move(GTK_WINDOW(window_), 800, 0);
    gtk_widget_show_all(window_);
    wait_until([this] {
        // The view has no GDK window until it is realized, hence the null check before asking
        // whether it can be seen.
        GdkWindow* w = gtk_widget_get_window(view_);
        return w && gdk_window_is_viewable(w);
    });
    pump();
}

FloorTextView::~FloorTextView() {
    gtk_widget_destroy(window_);
}

GtkTextBuffer* FloorTextView::buffer() const {
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_));
}

void FloorTextView::set_text(const std::string& text) {
    gtk_text_buffer_set_text(buffer(), text.data(), int(text.size()));
}

// Takes effect only if called before the first app(), since the session's constructor runs it.
void prepare_diary_with(std::function<void(const std::string& path)> prepare) {
    diary_preparation() = std::move(prepare);
}

AppSession::AppSession() {
    place_diary(dir_.file("Vekta.db"));
    if (diary_preparation()) {
        diary_preparation()(dir_.file("Vekta.db"));
        write_back(dir_.file("Vekta.db"));
    }
    set_exe_dir_for_tests(dir_.path().string() + "/");
    // Installed before the windows start, so start-up errors are caught too. Answering at once
    // keeps the run from waiting for a click.
    Application.error_box = [](const std::string& text) {
        recorded_errors.push_back(text);
        return ErrorAnswer::Ok;
    };
    if (!test::start_windows()) throw std::runtime_error("the main window did not show");
    pump();
}

AppSession::~AppSession() {
    // The forms go while the error handler and the diary folder are still in place; `dir_` is
    // destroyed only after this body.
    Application.destroy_forms();
    pump();
    Application.error_box = nullptr;
    set_exe_dir_for_tests("");
}

std::vector<std::string> AppSession::take_errors() {
    std::vector<std::string> out;
    out.swap(recorded_errors);
    return out;
}

AppSession& app() {
    if (!session()) session() = std::make_unique<AppSession>();
    return *session();
}

// SkipWithError does not leave the calling function, so the case must return by itself afterwards.
void fail(benchmark::State& state, const std::string& message) {
    any_failed = true;
    std::fprintf(stderr, "%s\n", message.c_str());
    state.SkipWithError(message.c_str());
}

bool check_no_errors(benchmark::State& state) {
    // Takes all recorded errors but reports the first; the rest are dropped and do not leak into
    // the next case.
    auto errors = app().take_errors();
    if (errors.empty()) return true;
    fail(state, errors.front());
    return false;
}

void send_button(GtkWidget* widget, GdkEventType type, double x, double y) {
    GdkEvent* event = gdk_event_new(type);
    // Freeing the event drops a reference to its window, so one is taken here. The widget must
    // already be realized.
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = 1;
    event->button.device = gdk_device_get_core_pointer();
    gtk_main_do_event(event);
    gdk_event_free(event);
}

void send_key(GtkWidget* widget, guint keyval) {
    // Grabbing a focus already held still runs the grab's signal, which no typed key costs.
    if (!gtk_widget_has_focus(widget)) gtk_widget_grab_focus(widget);
    // A press without a release. A new event is zeroed, so no modifier keys are held.
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

} // namespace zorvik::bench
