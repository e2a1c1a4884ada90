// The main window: the calendar, the editor and the buttons that store a day's entry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/calendar_lite.h"
#include "platform/controls.h"
#include "platform/first_paint.h"
#include "platform/form.h"
#include "platform/idle_call.h"
#include "platform/idle_job.h"
#include "diary_store.h"
#include "editor_entry.h"
#include "platform/memo.h"

namespace zorvik {

struct DiaryWrite;
class EditorDraft;

class TForm1 : public TForm {
public:
    // The window owns `store`, which it opens in FormCreate.
    explicit TForm1(std::unique_ptr<DiaryStore> store);
    ~TForm1() override;

    std::unique_ptr<TButton> ListBtn;
    std::unique_ptr<TCalendarLite> Calendar1;
    std::unique_ptr<TPanel> Panel2;
    std::unique_ptr<TButton> PostBtn;
    std::unique_ptr<TButton> DelBtn;
    std::unique_ptr<TButton> InsertBtn;
    std::unique_ptr<TMemo> Memo1;
    std::unique_ptr<TPanel> Panel1;
    // The diary's store.
    const std::unique_ptr<DiaryStore> Store;
    std::unique_ptr<TStatusBar> StatusBar1;

    void FormCreate(TObject* Sender);
    void FormResize(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void Calendar1Click(TObject* Sender);
    void Calendar1GetHolidays(TObject* Sender, int32_t AMonth, int32_t AYear, uint32_t& Holidays);
    void Calendar1MonthChange(TObject* Sender);
    void InsertBtnClick(TObject* Sender);
    void DelBtnClick(TObject* Sender);
    void PostBtnClick(TObject* Sender);
    void ListBtnClick(TObject* Sender);
    void Calendar1DateChange(TObject* Sender);
    void Memo1Change(TObject* Sender);

    // Moves the calendar to `date` and shows that day's entry, as a click on the day does:
    // when the editor holds unsaved text the user is asked first, over `asker` (the main
    // window when null). Returns false when the text stays, and then nothing has moved.
    bool ShowDay(TDateTime date, GtkWindow* asker = nullptr);
    // Whether the editor's text, an open composition counted as typed, differs from the
    // baseline.
    bool Unsaved() const;
    // Commits an open composition, and runs a day load that a change of the calendar's date
    // has left waiting, so that what follows acts on the day the editor shows and its text.
    // Returns false when the text stays (the calendar is then back on the day the editor holds).
    bool RunPendingLoad(GtkWindow* asker = nullptr);
    // Stores the editor's text for its day the one right way, as Ctrl+S does: as "登録" when
    // the day has no entry, as "変更" when it has one; while the text is saved, nothing.
    void SaveShownDay();

    // Looks at the local date, as the date watch does at least once a minute and every action
    // does first: when it has changed since the last look, the calendar draws the new today,
    // and when the editor holds the old today with its text saved, the calendar and the editor
    // move to the new today. Unsaved text stays with its day.
    void FollowToday();

    // Opens the search window, or brings it to the front.
    void open_search_window();
    // Shows the history of the day the editor holds; a version chosen there comes back into
    // the editor as an edit.
    void open_history_window();
    // Opens the window of the calendar's day in other years, or brings it to the front.
    void open_years_window();

    // The end of the run on a signal: the close's steps without its question. The composition
    // is committed, the draft written when the text is unsaved, the settings written (a failure
    // told on standard error) and the store closed.
    void EndWithoutQuestion();

private:
    friend struct WindowProbe; // the tests' and benchmarks' view of the state below

    void LoadMonthMarks(TDateTime ADate);
    void keep_list_button_anchored(GtkWidget*, GtkAllocation* allocation);
    gboolean on_key_press(GtkWidget*, GdkEventKey* event);
    void on_editor_popup(GtkTextView*, GtkMenu* menu);
    void on_search_item(GtkMenuItem*);
    void on_history_item(GtkMenuItem*);
    void on_years_item(GtkMenuItem*);
    void diary_changed();
    // Highlights where the words of `searched` first stand in the editor's text.
    void mark_search_hit(const std::string& searched);

    // The steps of Calendar1Click behind the question; returns whether the day was shown.
    bool show_calendar_day(GtkWindow* asker = nullptr);
    // The day lookup for the calendar's date, into the editor.
    void load_day();
    // The lookup; after a failure the calendar goes back to the day the editor holds.
    void load_day_or_go_back();
    // Asks over `asker` whether to save the unsaved text, which belongs to `day`, before what
    // the user asked for goes on; true when it may go on (saved, or discarded).
    bool may_leave(TDateTime day, GtkWindow* asker);
    // Stores the editor's text for `day`, the editor's day, as Ctrl+S does. Returns whether the
    // text is saved afterwards.
    bool store_day(TDateTime day);
    // "登録" and "変更" for `day`; they return whether they stored the text.
    bool register_day(TDateTime day);
    bool register_text(const std::string& day);
    bool change_day(TDateTime day);
    // Puts the calendar back on the day the editor holds, with that month's marks.
    void go_back();
    // In a handler only: goes back as far as it can, then throws the handled failure on.
    [[noreturn]] void go_back_and_rethrow();
    // FollowToday; with `may_move` false the calendar draws the new today, and the editor's
    // move waits for the next look.
    void follow_today(bool may_move);
    // Loads the marks when the calendar's month is not the loaded one (of that year).
    bool follow_marks();
    // Whether a day lookup is owed: scheduled, today's entry waiting for the first paint, or
    // the editor's day not read as the diary now holds it.
    bool load_pending() const;
    // Before an action: when the store has opened the diary's path again, the marks are read
    // again and the editor's day is owed.
    void follow_store();
    // Why the editor's day is owed: its load has not succeeded yet; the diary was changed from
    // outside; a write found the day's rows changed and stored nothing.
    enum class Owed { none, unread, outside, stale };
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

    // The one write path: the write's statements and its commit, then, in this order, the
    // editor's saved state (baseline and status note) and what follows the store's change: the
    // marks (when the days that have an entry may have changed), the redraw and the search's
    // refresh. A failure before the commit stores nothing and leaves the text as it was; a
    // failure after it leaves the text saved.
    EditorEntry::Written write(const DiaryWrite& write, EditorEntry::Stored stored);
    // The settings file as a close writes it.
    void write_settings();
    // The steps of FormCreate after the store has opened: the settings, the draft or the
    // calendar's date and the month's marks.
    void create_after_store();
    // After a failed step of FormCreate.
    void follow_failed_step();
    // The calendar's day is loaded into the editor once the window has been drawn.
    void load_after_first_paint();
    // Builds the diary's index when it lacks one, and looks at the build until it ends.
    void start_index_build();
    // Takes the draft that an earlier run left, before the calendar is set: whether it was put
    // into the editor, on its day.
    bool restore_draft();
    // The restored draft's day is looked up, and the draft weighed against its stored text.
    void settle_draft();

    // Position i of the month's marks is MarkDays[i - 1]. The list grows with the month's rows,
    // so a month of many entries marks every day that has one.
    std::vector<int32_t> MarkDays;
    int32_t MarkCount = 0;
    int32_t MarkMonth = 0;
    // The year of the loaded month, set with MarkMonth.
    int32_t MarkYear = 0;

    // The calendar's date when the editor's day was last loaded: the day the editor holds.
    TDateTime shown_date_ = 0;
    // The local date at the last look, as a day text.
    std::string today_;
    // The day that was today before the date last changed, while the editor may still follow
    // from it to the new today: the move waits while a question or a modal window holds the
    // input, a press waits for its release, or a day's load is owed.
    std::string follow_from_;
    // Every step of FormCreate has succeeded.
    bool created_ = false;
    // The editor's day has not been read as the diary holds it (its load has not succeeded
    // yet, or the diary changed from outside): nothing stores over it until it has been.
    Owed owed_ = Owed::unread;
    // The failure that a start-up step showed, which the day's first load does not show again.
    std::optional<std::string> start_failure_;
    // Day lookups run so far.
    int day_loads_ = 0;
    IdleCall pending_load_;
    // The editor's baseline and status bar, and its draft, made with the editor.
    std::unique_ptr<EditorEntry> entry_;
    std::unique_ptr<EditorDraft> draft_;
    std::unique_ptr<DiaryChanges::Follower> marks_follower_;

    Connection list_button_anchor_;
    Connection key_press_;
    Connection editor_popup_;
    Connection search_item_;
    Connection history_item_;
    Connection years_item_;
    AfterFirstPaint first_paint_;
    AfterFirstPaint index_paint_;
    IdleJob index_job_;
};

extern TForm1* Form1;

} // namespace zorvik
