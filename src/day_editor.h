// The main window's day, apart from any display: which day the editor's text belongs to, when
// that day's load is owed, the question before unsaved text goes, the four writes of the buttons
// and Ctrl+S, the baseline and the status line, and when the draft is written and removed. It
// sees the window only through DayScreen and the main loop only through DayLoop, so that the
// window's rules run without a display, on a clock of the test's.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "diary_baseline.h"
#include "diary_status.h"
#include "diary_store.h"
#include "platform/date_time.h"
#include "platform/question.h"

namespace zorvik {

class DraftFile;
struct Draft;

// What the editor's day needs of the main window: the editor, the status bar, the boxes and the
// calendar. The window implements it over its controls.
class DayScreen {
public:
    virtual ~DayScreen() = default;

    // The editor's text, and its length in characters, read without the open composition.
    virtual const std::string& text() const = 0;
    virtual long characters() const = 0;
    // An input method's open composition, and the text with it at the cursor as if committed.
    virtual bool composing() const = 0;
    virtual const std::string& composition() const = 0;
    virtual std::string text_with_composition() const = 0;
    // Puts the open composition into the text, as typed.
    virtual void commit_composition() = 0;
    // The copy of the text in memory, null when it is not up to date, and that copy with the
    // composition: neither may call the toolkit (they serve a display that has gone).
    virtual const std::string* known_text() const = 0;
    virtual std::string known_text_with_composition() const = 0;
    // The program's own changes of the text: one that starts a fresh undo history, and two that
    // are one step of it (Ctrl+Z takes them back).
    virtual void set_text(std::string_view text) = 0;
    virtual void replace_as_edit(std::string_view text) = 0;
    virtual void clear_as_edit() = 0;
    // Ends the undo history's step, so that what is typed next is a step of its own.
    virtual void end_undo_step() = 0;

    virtual void show_status(const std::string& text) = 0;
    // Draws what has changed at once, before a wait.
    virtual void draw_now() = 0;

    // A question over the window that asks (the main window unless an action says otherwise):
    // the index of the button chosen.
    virtual int ask(const Question& question) = 0;
    virtual void inform(const Information& information) = 0;
    // The error box, for a failure that the action goes on after.
    virtual void report(const std::string& failure) = 0;

    virtual TDateTime calendar_date() const = 0;
    // Moves the calendar to `date`, with the marks of its month.
    virtual void move_calendar(TDateTime date) = 0;
    // The calendar draws again: a new today.
    virtual void redraw_calendar() = 0;
    // A question, a modal window, a menu or a press on the calendar holds the input.
    virtual bool input_held() const = 0;

    // The diary changed under the window (from outside, or under a write that then stored
    // nothing): the marks are read again and the search window follows. After a write that
    // stored, the store's followers are told instead.
    virtual void diary_changed() = 0;
    // The editor now shows `date`'s entry.
    virtual void day_shown(TDateTime date) = 0;
};

// One call that the main loop makes later; scheduling it again while it waits adds none.
class Later {
public:
    virtual ~Later() = default;
    virtual void schedule() = 0;
    virtual void cancel() = 0;
    virtual bool pending() const = 0;
};

// The main loop as the editor's day uses it.
class DayLoop {
public:
    virtual ~DayLoop() = default;
    // After every pending event, the display's queued ones included.
    virtual std::unique_ptr<Later> when_idle(std::function<void()> call) = 0;
    // `milliseconds` after it is scheduled.
    virtual std::unique_ptr<Later> after(unsigned milliseconds, std::function<void()> call) = 0;
    // Once the window has first been drawn.
    virtual std::unique_ptr<Later> after_first_paint(std::function<void()> call) = 0;
};

class DayEditor {
public:
    DayEditor(DayScreen& screen, DayLoop& loop, DiaryStore& store);
    // Whatever the draft still owes is carried out.
    ~DayEditor();
    DayEditor(const DayEditor&) = delete;
    DayEditor& operator=(const DayEditor&) = delete;

    // Start-up. The editor holds the calendar's day, not loaded yet.
    void hold_calendar_day();
    // The local date as the run starts.
    void begin_run();
    // Before the calendar is set: the draft that an earlier run left in `folder` is put into the
    // editor on its day, the calendar moved there; drafts are kept in `folder` from now on.
    // Returns whether one was put back. When the diary cannot be read, the draft file stays as
    // it is for another run.
    bool restore_draft(std::string folder);
    // The editor's day is loaded once the window has been drawn.
    void load_after_first_paint();
    // A step of the start-up failed, with `failure` (none when it gave no message): the editor
    // follows the calendar's day, owed until its load succeeds, and the day's first load does
    // not report the same failure again.
    void start_failed(std::optional<std::string> failure);

    // Whether the editor's text, an open composition counted as typed, differs from the
    // baseline.
    bool unsaved() const;
    // The day the editor holds.
    TDateTime shown_date() const { return shown_date_; }

    // The calendar moved to another day without a click (keys, arrows, a menu): its load waits
    // for the events pending.
    void calendar_moved();
    // A click on the calendar's day: the day is the user's choice, even the old today's.
    void calendar_clicked();
    // Moves the calendar to `date` and shows that day's entry; when the editor holds unsaved
    // text the user is asked first. Returns false when the text stays, and then nothing has
    // moved.
    bool show_day(TDateTime date);
    // Commits an open composition, and runs a day load that a change of the calendar's date has
    // left waiting, so that what follows acts on the day the editor shows and its text. Returns
    // false when the text stays (the calendar is then back on the day the editor holds).
    bool run_pending_load();
    // Whether a day lookup is owed: scheduled, today's entry waiting for the first paint, or the
    // editor's day not read as the diary now holds it.
    bool load_pending() const;
    // Looks at the local date: when it has changed since the last look, the calendar draws the
    // new today, and when the editor holds the old today with its text saved, the calendar and
    // the editor move to the new today. Unsaved text stays with its day.
    void follow_today();

    // The buttons: "登録", "変更", "削除", and Ctrl+S, which stores as "登録" when the day has no
    // entry and as "変更" when it has one, and while the text is saved stores nothing.
    void register_shown();
    void change_shown();
    void delete_shown();
    void save_shown();

    // The editor's text has changed by the user's hand.
    void editor_changed();
    // A version from the history window comes into the editor as an edit, unsaved.
    void take_version(const std::string& text);
    // Before the listing, which stores nothing: a day owed stays owed.
    void before_listing();

    // The close's question: whether the window may close. A store that fails throws, and the
    // window stays.
    bool may_close();
    // The user has let the text go: it is not brought back at the next start.
    void let_draft_go();
    // An end of the run without the question: the composition is committed and the draft of
    // unsaved text written; returns once it is on the disk.
    void end_without_question();
    // The same from what is already in memory, with no call to the toolkit: for when the
    // display has gone.
    void write_draft_from_memory() noexcept;

private:
    friend struct DayEditorProbe; // the tests' view of the counts and the draft

    // Why the editor's day is owed: its load has not succeeded yet; the diary was changed from
    // outside; a write found the day's rows changed and stored nothing.
    enum class Owed { none, unread, outside, stale };
    // What a committed write means to the editor.
    struct Effect {
        // The editor is cleared, as a step that Ctrl+Z takes back. Otherwise the editor's text
        // was stored, unless every statement changed nothing.
        bool deletes = false;
        std::string note;
    };
    enum class Written {
        stored,
        // Every statement changed nothing (a change of a day without an entry).
        nothing,
        // The day no longer holds the rows the editor was read from: nothing was written.
        stale,
    };

    // The owed load that a change of the calendar's date scheduled.
    void run_scheduled_load();
    // The steps of a click on the calendar behind the question; returns whether the day was
    // shown.
    bool show_calendar_day();
    // The day lookup for the calendar's date, into the editor.
    void load_day();
    // The lookup; after a failure the calendar goes back to the day the editor holds.
    void load_day_or_go_back();
    // Asks whether to save the unsaved text, which belongs to `day`, before what the user asked
    // for goes on; true when it may go on (saved, or discarded).
    bool may_leave(TDateTime day);
    // Stores the editor's text for `day`, the editor's day, as Ctrl+S does. Returns whether the
    // text is saved afterwards.
    bool store_day(TDateTime day);
    // "登録" and "変更" for `day`; they return whether they stored the text.
    bool register_day(TDateTime day);
    bool register_text(const std::string& day);
    bool change_day(TDateTime day);
    // Puts the calendar back on the day the editor holds.
    void go_back();
    // follow_today; with `may_move` false the calendar draws the new today, and the editor's
    // move waits for the next look.
    void follow_today(bool may_move);
    // Before an action: when the store has opened the diary's path again, the marks are read
    // again and the editor's day is owed.
    void follow_store();
    // Reads the owed day of the editor as the diary holds it now. When it holds what the editor
    // was read from, nothing changes. Otherwise, with nothing typed, the day is shown; typed
    // text stays as it is over a day without an entry, and over an entry is shown after it,
    // unsaved. Returns whether the action that needed the day may go on: not when an entry
    // came into view unseen, nor when another program had changed the day (the status note
    // then says so), nor ever after a stale write.
    bool load_owed_day();
    // load_owed_day for an action: when the action stops or the load fails, the calendar goes
    // back to the editor's day.
    bool run_owed_load();

    // The one write path: the write's statements and its commit, checked against the rows the
    // editor was read from, then, in this order, the editor's saved state (baseline and status
    // note) and what follows the store's change (the marks when the days that have an entry may
    // have changed, the redraw, the search's refresh). A failure before the commit stores
    // nothing and leaves the text as it was; a failure after it leaves the text saved.
    Written write(const DiaryWrite& write, Effect effect);
    // The statements and the commit, and the editor's saved state.
    Written run_write(const DiaryWrite& write, Effect effect);

    // The editor's day and its rows as a lookup showed them: `text` made of `view`.
    void loaded(std::string text, DayEntry view);
    // The editor now shows the text just loaded: a note set for another text or day goes.
    void follow_load();
    void note(std::string text);
    // The status bar, then the draft.
    void show();
    // The diary text that the buttons store.
    std::string diary_text() const;

    // The restored draft's day is looked up, and the draft weighed against its stored text.
    void settle_draft();
    // After every change of the editor's text or its saved state: written half a second after a
    // change and at least twice a second while changes go on; removed once the text is saved.
    void follow_draft();
    void write_draft();

    DayScreen& screen_;
    DiaryStore& store_;

    // The calendar's date when the editor's day was last loaded: the day the editor holds.
    TDateTime shown_date_ = 0;
    // The local date at the last look, as a day text.
    std::string today_;
    // The day that was today before the date last changed, while the editor may still follow
    // from it to the new today: the move waits while a question or a modal window holds the
    // input, a press waits for its release, or a day's load is owed.
    std::string follow_from_;
    // Every step of the start-up has run, failed or not.
    bool created_ = false;
    // The editor's day has not been read as the diary holds it: nothing stores over it until it
    // has been.
    Owed owed_ = Owed::unread;
    // The failure that a start-up step reported, which the day's first load does not report
    // again.
    std::optional<std::string> start_failure_;
    // Day lookups run so far.
    int day_loads_ = 0;

    Baseline baseline_;
    // The rows the editor's day was last read as, by a lookup or a write; a write goes through
    // only while the day still holds them.
    DayEntry view_;
    StatusLine status_;
    std::string status_shown_;
    // The editor shows a day without an entry, whose untouched empty text stores as one line
    // feed, as the one empty line of an empty editor always has.
    bool blank_day_ = true;

    // The draft file, from the start-up's restore on.
    std::unique_ptr<DraftFile> draft_;
    // Whether the draft file may hold text of this run, which a saved text must remove.
    bool draft_written_ = false;
    // The editor holds a restored draft whose day has not been looked up yet.
    bool settling_ = false;

    // After every pending event, so that a key held down moves the date without a lookup for
    // each step, and the day comes once it rests.
    std::unique_ptr<Later> pending_load_;
    std::unique_ptr<Later> first_paint_;
    // Half a second, so that a kill costs less than the last second of typing even when a
    // loaded machine runs the timer late.
    std::unique_ptr<Later> draft_timer_;
};

} // namespace zorvik
