// What the tests of the editor's day share: a screen that records what the editor's day shows and
// answers its questions, a main loop on a clock of the test's, and a diary in a temporary folder
// started as the main window starts it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>

#include "day_editor.h"
#include "day_editor_probe.h"
#include "diary.h"
#include "diary_draft.h"
#include "diary_store.h"
#include "local_moment.h"
#include "platform/date_time.h"
#include "platform/exe_dir.h"
#include "platform/text_lines.h"
#include "store_fixture.h"
#include "temp_dir.h"

namespace zorvik::test {

// The main window as the editor's day sees it: an editor of plain text whose cursor is at its
// end, a status bar, boxes answered from a list, a calendar that holds a date.
class FakeScreen : public DayScreen {
public:
    // The editor's change event, as the window wires it.
    std::function<void()> changed;

    std::string editor;
    std::string open_composition;
    bool composition_open = false;
    // Whether the text's copy in memory is up to date.
    bool text_known = true;
    // The program's own changes of the text, in order: "set" (a fresh undo history), "replace"
    // and "clear" (a step of it), "step" (the end of a step).
    std::vector<std::string> edits;

    std::string status;
    // The status texts that were drawn at once, before a wait.
    std::vector<std::string> drawn;

    std::vector<Question> questions;
    // The answers to the questions, by index (0 キャンセル, 1 破棄 or 削除, 2 保存); once they
    // are used up, `otherwise`.
    std::deque<int> answers;
    int otherwise = 1;
    // Runs while a question waits for its answer.
    std::function<void()> while_asking;
    std::vector<Information> informations;
    std::vector<std::string> reports;

    TDateTime date = 0;
    // Fails a move of the calendar, as a month whose marks cannot be read does.
    std::function<void(TDateTime)> on_move;
    int redraws = 0;
    bool held = false;
    // Reads of the marks and the search's refresh after the diary changed under the window.
    int diary_reloads = 0;
    std::vector<std::string> days_shown;

    // The user's hand: typing at the end, a whole new text, a composition.
    void type(const std::string& text) {
        editor += text;
        if (changed) changed();
    }
    void edit_to(const std::string& text) {
        editor = text;
        if (changed) changed();
    }
    void compose(const std::string& text) {
        composition_open = true;
        open_composition = text;
        if (changed) changed();
    }
    std::vector<std::string> asked() const {
        std::vector<std::string> texts;
        for (const Question& q : questions)
            texts.push_back(q.secondary);
        return texts;
    }

    const std::string& text() const override { return editor; }
    long characters() const override { return g_utf8_strlen(editor.data(), gssize(editor.size())); }
    bool composing() const override { return composition_open; }
    const std::string& composition() const override { return open_composition; }
    std::string text_with_composition() const override { return editor + open_composition; }
    void commit_composition() override {
        if (!composition_open) return;
        composition_open = false;
        editor += std::exchange(open_composition, {});
        if (changed) changed();
    }
    const std::string* known_text() const override { return text_known ? &editor : nullptr; }
    std::string known_text_with_composition() const override { return text_with_composition(); }
    void set_text(std::string_view text) override {
        editor = displayable_utf8(text);
        edits.push_back("set");
    }
    void replace_as_edit(std::string_view text) override {
        editor = displayable_utf8(text);
        edits.push_back("replace");
        if (changed) changed();
    }
    void clear_as_edit() override {
        editor.clear();
        edits.push_back("clear");
        if (changed) changed();
    }
    void end_undo_step() override { edits.push_back("step"); }
    void show_status(const std::string& text) override { status = text; }
    void draw_now() override { drawn.push_back(status); }
    int ask(const Question& question) override {
        questions.push_back(question);
        if (while_asking) std::exchange(while_asking, {})();
        if (answers.empty()) return otherwise;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void inform(const Information& information) override { informations.push_back(information); }
    void report(const std::string& failure) override { reports.push_back(failure); }
    TDateTime calendar_date() const override { return date; }
    void move_calendar(TDateTime to) override {
        date = to;
        if (on_move) on_move(to);
    }
    void redraw_calendar() override { ++redraws; }
    bool input_held() const override { return held; }
    void diary_changed() override { ++diary_reloads; }
    void day_shown(TDateTime shown) override { days_shown.push_back(day_text(shown)); }
};

// The main loop on a clock of the test's: nothing that it calls later runs until the test moves
// the clock, lets the loop go idle or paints the window. What such a call throws reaches
// `errors`, as the error box.
class FakeLoop : public DayLoop {
public:
    explicit FakeLoop(std::vector<std::string>& errors) : errors_(errors) {}

    std::unique_ptr<Later> when_idle(std::function<void()> call) override {
        return add(Call::idle, 0, std::move(call));
    }
    std::unique_ptr<Later> after(unsigned milliseconds, std::function<void()> call) override {
        return add(Call::timer, milliseconds, std::move(call));
    }
    std::unique_ptr<Later> after_first_paint(std::function<void()> call) override {
        return add(Call::paint, 0, std::move(call));
    }

    // The window has been drawn.
    void paint() {
        run([](const Call& c) { return c.kind == Call::paint; });
    }
    // Every pending event has been handled.
    void idle() {
        run([](const Call& c) { return c.kind == Call::idle; });
    }
    // The clock moves on by `milliseconds`, the timers due firing as it passes them.
    void advance(long milliseconds) {
        long until = now_ + milliseconds;
        for (;;) {
            long next = until + 1;
            for (const Call* c : calls_)
                if (c->kind == Call::timer && c->waiting) next = std::min(next, c->due);
            if (next > until) break;
            now_ = next;
            run([next](const Call& c) { return c.kind == Call::timer && c.due <= next; });
        }
        now_ = until;
    }
    // Whether a timer waits.
    bool timer_waiting() const {
        return std::any_of(calls_.begin(), calls_.end(),
                           [](const Call* c) { return c->kind == Call::timer && c->waiting; });
    }

private:
    struct Call : Later {
        enum Kind { idle, timer, paint };
        Call(FakeLoop& owner, Kind which, unsigned interval, std::function<void()> work)
            : loop(owner), kind(which), milliseconds(interval), call(std::move(work)) {}
        ~Call() override { std::erase(loop.calls_, this); }
        void schedule() override {
            if (waiting) return;
            waiting = true;
            due = loop.now_ + long(milliseconds);
        }
        void cancel() override { waiting = false; }
        bool pending() const override { return waiting; }

        FakeLoop& loop;
        Kind kind;
        unsigned milliseconds;
        std::function<void()> call;
        bool waiting = false;
        long due = 0;
    };

    std::unique_ptr<Later> add(Call::Kind kind, unsigned milliseconds, std::function<void()> call) {
        auto made = std::make_unique<Call>(*this, kind, milliseconds, std::move(call));
        calls_.push_back(made.get());
        return made;
    }
    template <typename Which> void run(Which which) {
        std::vector<Call*> due;
        for (Call* c : calls_)
            if (c->waiting && which(*c)) due.push_back(c);
        for (Call* c : due) {
            c->waiting = false;
            try {
                c->call();
            } catch (const std::exception& e) {
                errors_.push_back(e.what());
            }
        }
    }

    std::vector<std::string>& errors_;
    std::vector<Call*> calls_;
    long now_ = 0;
};

// The question's answers, by the index of their button.
enum Answer { cancel, discard, save };
inline const std::string locked = "SQLite3Connection1 : database is locked";

// The editor's day of a main window that starts on a diary in a temporary folder, on 18
// December 2026 at ten in the morning.
class DayTest : public ::testing::Test {
protected:
    TempDir dir;
    std::vector<std::string> errors;
    FakeScreen screen;
    FakeLoop loop{errors};
    std::unique_ptr<zorvik::DiaryStore> store = std::make_unique<zorvik::DiaryStore>();
    std::unique_ptr<DayEditor> day;
    // Each committed write that the store's followers were told of, with whether the days that
    // have an entry may have changed (the marks follow those); `on_write` is a follower's read.
    std::vector<bool> writes_told;
    std::function<void(const DiaryChange&)> on_write;
    std::unique_ptr<DiaryChanges::Follower> follower;
    std::chrono::system_clock::time_point clock = local_moment(2026, 12, 18, 10, 0);

    static inline const TDateTime dec16 = encode_date(2026, 12, 16);
    static inline const TDateTime dec17 = encode_date(2026, 12, 17);
    static inline const TDateTime dec18 = encode_date(2026, 12, 18);
    static inline const TDateTime dec19 = encode_date(2026, 12, 19);

    void SetUp() override {
        set_exe_dir_for_tests(dir.path().string() + "/");
        set_wall_clock([this] { return clock; });
        make_day();
        screen.changed = [this] { act([&] { day->editor_changed(); }); };
    }
    void TearDown() override {
        follower.reset();
        day.reset();
        set_wall_clock(nullptr);
        set_exe_dir_for_tests("");
    }

    void make_day() {
        day = std::make_unique<DayEditor>(screen, loop, *store);
        follower = store->on_change.follow([this](const DiaryChange& change) {
            writes_told.push_back(change.changes_days());
            if (on_write) on_write(change);
        });
    }
    std::string db_path() const { return dir.file(database_file_name); }
    std::string draft_path() const { return dir.file(draft_file_name); }

    // Writes rows as another program does.
    void others_add(const std::vector<std::pair<std::string, std::string>>& rows) {
        if (!std::filesystem::exists(db_path())) {
            EngineConnection created(db_path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            created.exec(statements::create_table);
            created.exec(statements::create_index);
        }
        EngineConnection other(db_path());
        for (const auto& [date, text] : rows) {
            StatementHandle stmt = other.prepare(statements::register_entry);
            other.api().bind_text64(stmt.get(), 1, date.data(), date.size(), SQLITE_TRANSIENT,
                                    SQLITE_UTF8);
            other.api().bind_text64(stmt.get(), 2, text.data(), text.size(), SQLITE_TRANSIENT,
                                    SQLITE_UTF8);
            if (other.api().step(stmt.get()) != SQLITE_DONE)
                throw std::runtime_error("cannot add the row of " + date);
        }
    }
    // The texts of `day`'s rows in the diary file, in the order of their ID.
    std::vector<std::string> diaries(const std::string& day_text) const {
        EngineConnection other(db_path());
        StatementHandle stmt = other.prepare(
            ("SELECT diary FROM MyDb WHERE date = '" + day_text + "' ORDER BY ID").c_str());
        std::vector<std::string> texts;
        while (other.api().step(stmt.get()) == SQLITE_ROW) {
            auto* bytes = static_cast<const char*>(other.api().column_blob(stmt.get(), 0));
            texts.emplace_back(bytes ? bytes : "",
                               std::size_t(other.api().column_bytes(stmt.get(), 0)));
        }
        return texts;
    }

    // An action of the window, through its guarded path: a failure reaches `errors`.
    void act(const std::function<void()>& action) {
        try {
            action();
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    }

    // The start-up as the main window runs it: the store opened, the draft put back or the
    // calendar set to today, then `step` (the marks, say), then the window drawn and the loop
    // idle.
    void start(bool drawn = true, const std::function<void()>& step = {}) {
        screen.date = encode_date(2021, 10, 24);
        day->hold_calendar_day();
        day->begin_run();
        act([&] {
            store->Open();
            try {
                if (!day->restore_draft(dir.path().string() + "/")) {
                    screen.date = now();
                    day->hold_calendar_day();
                }
                if (step) step();
                day->load_after_first_paint();
            } catch (const std::exception& e) {
                day->start_failed(e.what());
                throw;
            }
        });
        if (!drawn) return;
        loop.paint();
        loop.idle();
    }
    // The next run of the program on the same folder: its editor starts empty.
    void restart(bool drawn = true) {
        follower.reset();
        day.reset();
        store = std::make_unique<zorvik::DiaryStore>();
        make_day();
        screen.editor.clear();
        screen.edits.clear();
        start(drawn);
    }
    // Moves the calendar as its keys and arrows do, and lets the loop go idle.
    void move_to(TDateTime date) {
        screen.date = date;
        day->calendar_moved();
        loop.idle();
    }
    // A click on the calendar's day `date`.
    void click_day(TDateTime date) {
        screen.date = date;
        act([&] { day->calendar_clicked(); });
    }
    void register_shown() {
        act([&] { day->register_shown(); });
    }
    void change_shown() {
        act([&] { day->change_shown(); });
    }
    void delete_shown() {
        act([&] { day->delete_shown(); });
    }
    void save_shown() {
        act([&] { day->save_shown(); });
    }
    int day_loads() const { return DayEditorProbe::day_loads(*day); }
    // The draft's day line and text as the next start reads them, once its writes are done.
    std::string draft() {
        if (DraftFile* file = day ? DayEditorProbe::draft(*day) : nullptr) file->Flush();
        if (!std::filesystem::exists(draft_path())) return "<none>";
        std::optional<Draft> read = read_draft(read_text(draft_path()));
        return read ? draft_body(read->day, read->text) : "<unreadable>";
    }
    static std::string read_text(const std::string& path);
};

inline std::string DayTest::read_text(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

} // namespace zorvik::test
