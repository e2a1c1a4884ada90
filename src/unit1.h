// The main window: the calendar, the editor and the buttons that store a day's entry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "day_editor.h"
#include "diary_store.h"
#include "main_day_loop.h"
#include "platform/calendar_lite.h"
#include "platform/controls.h"
#include "platform/first_paint.h"
#include "platform/form.h"
#include "platform/idle_job.h"
#include "platform/memo.h"

namespace zorvik {

class TForm1 : public TForm, private DayScreen {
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
    bool RunPendingLoad();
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

    // The editor's day sees the window through these.
    const std::string& text() const override;
    long characters() const override;
    bool composing() const override;
    const std::string& composition() const override;
    std::string text_with_composition() const override;
    void commit_composition() override;
    const std::string* known_text() const override;
    std::string known_text_with_composition() const override;
    void set_text(std::string_view text) override;
    void replace_as_edit(std::string_view text) override;
    void clear_as_edit() override;
    void end_undo_step() override;
    void show_status(const std::string& text) override;
    void draw_now() override;
    int ask(const Question& question) override;
    void inform(const Information& information) override;
    void report(const std::string& failure) override;
    TDateTime calendar_date() const override;
    void move_calendar(TDateTime date) override;
    void redraw_calendar() override;
    bool input_held() const override;
    void diary_changed() override;
    void day_shown(TDateTime date) override;

    void LoadMonthMarks(TDateTime ADate);
    void keep_list_button_anchored(GtkWidget*, GtkAllocation* allocation);
    gboolean on_key_press(GtkWidget*, GdkEventKey* event);
    void on_editor_popup(GtkTextView*, GtkMenu* menu);
    void on_search_item(GtkMenuItem*);
    void on_history_item(GtkMenuItem*);
    void on_years_item(GtkMenuItem*);
    // Highlights where the words of `searched` first stand in the editor's text.
    void mark_search_hit(const std::string& searched);
    // Loads the marks when the calendar's month is not the loaded one (of that year).
    bool follow_marks();
    // The settings file as a close writes it.
    void write_settings();
    // The steps of FormCreate after the store has opened: the settings, the draft or the
    // calendar's date and the month's marks.
    void create_after_store();
    // Builds the diary's index when it lacks one, and looks at the build until it ends.
    void start_index_build();

    // Position i of the month's marks is MarkDays[i - 1]. The list grows with the month's rows,
    // so a month of many entries marks every day that has one.
    std::vector<int32_t> MarkDays;
    int32_t MarkCount = 0;
    int32_t MarkMonth = 0;
    // The year of the loaded month, set with MarkMonth.
    int32_t MarkYear = 0;

    // The window that the questions of the action under way stand over; null: this one.
    GtkWindow* asker_ = nullptr;
    MainDayLoop loop_;
    // The editor's day: what the editor, the status bar and the buttons stand for.
    std::unique_ptr<DayEditor> day_;
    // The marks follow the writes that may change which days have an entry.
    std::unique_ptr<DiaryChanges::Follower> marks_follower_;

    Connection list_button_anchor_;
    Connection key_press_;
    Connection editor_popup_;
    Connection search_item_;
    Connection history_item_;
    Connection years_item_;
    AfterFirstPaint index_paint_;
    IdleJob index_job_;
};

extern TForm1* Form1;

} // namespace zorvik
