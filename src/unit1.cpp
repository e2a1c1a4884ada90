#include "unit1.h"

#include <cstdio>
#include <utility>

#include <gdk/gdkkeysyms.h>

#include "platform/accessible.h"
#include "platform/application.h"
#include "platform/composition.h"
#include "platform/exe_dir.h"
#include "platform/ini_file.h"
#include "platform/text_lines.h"
#include "diary.h"
#include "diary_draft.h"
#include "diary_search.h"
#include "diary_store.h"
#include "editor_draft.h"
#include "platform/message_box.h"
#include "unit2.h"
#include "unit3.h"
#include "unit4.h"
#include "unit5.h"

namespace zorvik {

TForm1* Form1 = nullptr;

namespace {

const char* const settings_section = "Form";

std::string settings_path() {
    return exe_dir() + settings_file_name;
}

} // namespace

TForm1::TForm1(std::unique_ptr<DiaryStore> store)
    : TForm("/zorvik/unit1.ui", "Form1"), Store(std::move(store)),
      // After every pending event, so that a key held down moves the date without a lookup for
      // each step, and the day comes once it rests.
      pending_load_(
          [this] {
              std::optional<std::string> start_failure = std::exchange(start_failure_, {});
              try {
                  // After a start that put a draft back, the owed lookup is its day's, unless
                  // the calendar has moved on since.
                  if (draft_->Settling()) {
                      settle_draft();
                      if (day_text(Calendar1->Date()) == day_text(shown_date_)) return;
                  }
                  show_calendar_day();
              } catch (const std::exception& e) {
                  // The start-up has shown this fault once (a diary without its table fails
                  // the marks and the day alike); the day stays owed to the next action.
                  if (start_failure && *start_failure == e.what()) return;
                  throw;
              }
          },
          G_PRIORITY_DEFAULT_IDLE, true) {
    ListBtn = std::make_unique<TButton>(widget("ListBtn", GTK_TYPE_BUTTON));
    Calendar1 = std::make_unique<TCalendarLite>(widget("Calendar1", GTK_TYPE_DRAWING_AREA));
    Panel2 = std::make_unique<TPanel>(widget("Panel2"));
    PostBtn = std::make_unique<TButton>(widget("PostBtn", GTK_TYPE_BUTTON));
    DelBtn = std::make_unique<TButton>(widget("DelBtn", GTK_TYPE_BUTTON));
    InsertBtn = std::make_unique<TButton>(widget("InsertBtn", GTK_TYPE_BUTTON));
    Memo1 = std::make_unique<TMemo>(widget("Memo1", GTK_TYPE_TEXT_VIEW));
    Panel1 = std::make_unique<TPanel>(widget("Panel1", GTK_TYPE_FIXED));
    StatusBar1 = std::make_unique<TStatusBar>(widget("StatusBar1", GTK_TYPE_STATUSBAR));
    entry_ = std::make_unique<EditorEntry>(*Memo1, *StatusBar1, shown_date_, *Store);
    draft_ = std::make_unique<EditorDraft>(*Memo1, *entry_);

    SetAnySize();
    SetLeft(351);
    SetTop(197);
    Calendar1->SetDate(encode_date(2021, 10, 24));
    shown_date_ = Calendar1->Date();
    set_accessible_name(Memo1->widget(), "日記");
    // A click on a button leaves the focus there: the editor's undo keys must still reach it.
    Memo1->undo().TakeKeysFrom(window());

    // Tab order: the calendar, the four buttons, the editor.
    set_focus_chain(Panel1->widget(),
                    {InsertBtn->widget(), DelBtn->widget(), PostBtn->widget(), ListBtn->widget()});
    list_button_anchor_ =
        connect<&TForm1::keep_list_button_anchored>(Panel1->widget(), "size-allocate", this);
    key_press_ = connect<&TForm1::on_key_press>(window(), "key-press-event", this);
    editor_popup_ = connect<&TForm1::on_editor_popup>(Memo1->widget(), "populate-popup", this);

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnResize = [this](TObject* s) { FormResize(s); };
    OnDestroy = [this](TObject* s) { FormDestroy(s); };
    OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
    // The marks follow the writes that may change which days have an entry.
    marks_follower_ = Store->on_change.follow([this](const DiaryChange& change) {
        if (!change.changes_days()) return;
        LoadMonthMarks(Calendar1->Date());
        Calendar1->Invalidate();
    });
    Calendar1->OnClick = [this](TObject* s) { Calendar1Click(s); };
    Calendar1->OnGetHolidays = [this](TObject* s, int32_t m, int32_t y, uint32_t& h) {
        Calendar1GetHolidays(s, m, y, h);
    };
    Calendar1->OnMonthChange = [this](TObject* s) { Calendar1MonthChange(s); };
    Calendar1->OnDateChange = [this](TObject* s) { Calendar1DateChange(s); };
    Memo1->OnChange = [this](TObject* s) { Memo1Change(s); };
    entry_->OnShown = [this] { draft_->Follow(); };
    InsertBtn->OnClick = [this](TObject* s) { InsertBtnClick(s); };
    DelBtn->OnClick = [this](TObject* s) { DelBtnClick(s); };
    PostBtn->OnClick = [this](TObject* s) { PostBtnClick(s); };
    ListBtn->OnClick = [this](TObject* s) { ListBtnClick(s); };
}

TForm1::~TForm1() {
    // Whatever the draft still owes is carried out before the window goes.
    draft_.reset();
}

void TForm1::keep_list_button_anchored(GtkWidget* fixed, GtkAllocation* allocation) {
    GtkWidget* button = ListBtn->widget();
    int width = 0;
    gtk_widget_get_size_request(button, &width, nullptr);
    int x = allocation->width - scaled(12) - width;
    int current = 0;
    gtk_container_child_get(GTK_CONTAINER(fixed), button, "x", &current, nullptr);
    if (x != current) gtk_fixed_move(GTK_FIXED(fixed), button, x, scaled(8));
}

gboolean TForm1::on_key_press(GtkWidget*, GdkEventKey* event) {
    // Before the key reaches the editor or the calendar: the first key typed in the morning
    // goes to the morning's day, however late the watch on the date is after a sleep.
    FollowToday();
    constexpr guint modifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK;
    if ((event->state & modifiers) != GDK_CONTROL_MASK) return FALSE;
    void (TForm1::*shortcut)() = nullptr;
    switch (gdk_keyval_to_lower(event->keyval)) {
    case GDK_f:
        shortcut = &TForm1::open_search_window;
        break;
    case GDK_s:
        shortcut = &TForm1::SaveShownDay;
        break;
    case GDK_h:
        shortcut = &TForm1::open_history_window;
        break;
    case GDK_t:
        shortcut = &TForm1::open_years_window;
        break;
    default:
        return FALSE;
    }
    // While composing, the input method may use the key itself (Anthy's Ctrl+F moves in the
    // composition, its Ctrl+H is Backspace).
    if (!ImComposition::InputMethodTakes(window(), event)) (this->*shortcut)();
    return TRUE;
}

void TForm1::on_editor_popup(GtkTextView*, GtkMenu* menu) {
    std::vector<GtkWidget*> items =
        append_popup_items(menu, {"検索...", "履歴...", "過去の同じ日..."});
    search_item_ = connect<&TForm1::on_search_item>(items[0], "activate", this);
    history_item_ = connect<&TForm1::on_history_item>(items[1], "activate", this);
    years_item_ = connect<&TForm1::on_years_item>(items[2], "activate", this);
}

void TForm1::on_years_item(GtkMenuItem*) {
    open_years_window();
}

void TForm1::open_years_window() {
    Memo1->CommitComposition();
    if (!Form5)
        Application.CreateForm(Form5, *Store, window(), Calendar1->widget(),
                               [this](TDateTime day) { return ShowDay(day, Form5->window()); });
    // A day that the calendar moved to and whose load is owed is listed already: the load tells
    // the window of it again, which then keeps the list.
    Form5->Open(Calendar1->Date());
}

void TForm1::on_search_item(GtkMenuItem*) {
    open_search_window();
}

void TForm1::on_history_item(GtkMenuItem*) {
    open_history_window();
}

void TForm1::open_history_window() {
    // The history is of the day the editor holds, once a load that is owed has run.
    if (!RunPendingLoad()) return;
    if (!Form4) Application.CreateForm(Form4, *Store, window());
    std::optional<std::string> chosen =
        Form4->ShowDay(day_text(shown_date_), exe_dir() + backup_folder_name);
    if (!chosen) return;
    // One step of the editor's undo history, unsaved until it is stored.
    Memo1->ReplaceAsEdit(*chosen);
    entry_->Note(messages::restored_from_history);
}

void TForm1::open_search_window() {
    Memo1->CommitComposition();
    if (!Form3)
        Application.CreateForm(Form3, *Store, window(), Calendar1->widget(),
                               [this](TDateTime day, const std::string& searched) {
                                   if (ShowDay(day, Form3->window())) mark_search_hit(searched);
                                   gtk_window_present(window());
                               });
    Form3->Open();
}

void TForm1::mark_search_hit(const std::string& searched) {
    // Found as the search matched the words, in the day's text as the editor shows it.
    search::Matcher words(searched);
    if (auto place = words.first_place(Memo1->Text()))
        Memo1->Highlight(place->first, place->second);
}

void TForm1::diary_changed() {
    if (Form3) Form3->DiaryChanged();
}

void TForm1::FormCreate(TObject*) {
    today_ = day_text(now());
    Store->Open();
    // A diary without its index gets it in the background, once the window is on the screen.
    index_paint_.Start(GTK_WIDGET(window()), [this] { start_index_build(); });
    try {
        create_after_store();
    } catch (const std::exception& e) {
        start_failure_ = e.what();
        follow_failed_step();
        throw;
    } catch (...) {
        follow_failed_step();
        throw;
    }
}

void TForm1::follow_failed_step() {
    // The steps after the failed one are not run, yet the editor still follows the day that
    // the calendar shows, which stays owed until its load has succeeded.
    shown_date_ = Calendar1->Date();
    load_after_first_paint();
}

void TForm1::create_after_store() {
    TIniFile settings(settings_path());
    auto apply = [&](const char* key, int default_value, void (TForm::*set)(int),
                     void (TForm::*set_design)(int)) {
        if (auto value = settings.ReadIntegerValue(settings_section, key))
            (this->*set)(*value);
        else
            (this->*(set_design ? set_design : set))(default_value);
    };
    apply("Top", 0, &TForm::SetTop, nullptr);
    apply("Left", 0, &TForm::SetLeft, nullptr);
    apply("Height", 300, &TForm::SetHeight, &TForm::SetDesignHeight);
    apply("Width", 680, &TForm::SetWidth, &TForm::SetDesignWidth);

    // Whether a restored draft differs from what its day holds is known once the window has
    // been drawn: the day's lookup costs the first paint nothing.
    if (restore_draft()) return load_after_first_paint();

    Calendar1->SetDate(now());
    shown_date_ = Calendar1->Date();
    // Setting the date has just loaded this month's marks when its month differs from the
    // layout's; asking the engine again would give the same days and double the start-up scan.
    TDateTime when = now();
    DateParts parts = decode_date(when);
    if (MarkMonth != parts.month || MarkYear != parts.year) LoadMonthMarks(when);
    load_after_first_paint();
}

void TForm1::start_index_build() {
    if (!Store->StartIndexBuild()) return;
    index_job_.Start([this] {
        if (!Store->IndexBuilding()) return IdleJob::Next::Done;
        Store->LetBuildCommit();
        return IdleJob::Next::Wait;
    });
}

void TForm1::load_after_first_paint() {
    // Today's entry, or the restored draft's day, comes once the window has been drawn, so
    // that it costs the first paint nothing.
    created_ = true;
    first_paint_.Start(GTK_WIDGET(window()), [this] { pending_load_.Schedule(); });
}

bool TForm1::restore_draft() {
    return draft_->Restore(exe_dir(), [this](const Draft& found) {
        // The calendar starts on the draft's day, the editor holding the draft.
        Calendar1->SetDate(draft_date(found));
        follow_marks();
        shown_date_ = Calendar1->Date();
        Memo1->SetText(found.text);
    });
}

void TForm1::settle_draft() {
    bool kept = draft_->Settle([this] {
        DayEntry entry = Store->Day(day_text(shown_date_));
        ++day_loads_;
        // The day's rows as a load would show them, against which the draft is unsaved; the
        // text typed since the start is the user's as much as the draft.
        std::string stored;
        append_displayable_utf8(stored, day_editor_text(entry.texts));
        entry_->Loaded(std::move(stored), std::move(entry));
        owed_ = Owed::none;
    });
    if (kept)
        entry_->Note(messages::draft_restored);
    else
        entry_->Show();
}

void TForm1::FormResize(TObject*) {
    Calendar1->Invalidate();
}

void TForm1::FormDestroy(TObject*) {}

void TForm1::FormCloseQuery(TObject*, bool& CanClose) {
    // A store that fails here ends the handler: the window stays and no settings are written.
    // A question that a load owed first has asked and was cancelled is not asked twice. Saved
    // text needs no load: a diary that cannot be read does not keep the window open.
    Memo1->CommitComposition();
    if (Unsaved()) {
        bool go_on = true;
        try {
            go_on = RunPendingLoad();
        } catch (const std::exception& e) {
            // The day the text was typed over cannot be read: "保存" tries again, "破棄" lets
            // the text go.
            if (owed_ == Owed::none && !draft_->Settling()) throw;
            Application.ShowException(e.what());
        }
        if (!go_on || (Unsaved() && !may_leave(shown_date_, window()))) {
            CanClose = false;
            return;
        }
    }
    write_settings();
    draft_->LetGo();
}

void TForm1::write_settings() {
    TIniFile settings(settings_path());
    settings.WriteInteger(settings_section, "Top", Top());
    settings.WriteInteger(settings_section, "Left", Left());
    settings.WriteInteger(settings_section, "Height", Height());
    settings.WriteInteger(settings_section, "Width", Width());
}

void TForm1::EndWithoutQuestion() {
    Memo1->CommitComposition();
    draft_->WriteNow();
    try {
        write_settings();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", application_title().c_str(), e.what());
    }
    Store->Close();
}

void TForm1::LoadMonthMarks(TDateTime ADate) {
    DateParts shown = decode_date(ADate);
    MonthRange range = month_range(shown.year, shown.month);
    MarkMonth = shown.month;
    MarkYear = shown.year;

    int32_t counter = 0;
    Store->MonthDates(range.first_day, range.next_month, [&](TDateTime date) {
        int day = decode_date(date).day;
        ++counter;
        if (MarkDays.size() < std::size_t(counter)) MarkDays.resize(std::size_t(counter));
        MarkDays[std::size_t(counter - 1)] = day;
    });
    MarkCount = counter;
}

void TForm1::Calendar1GetHolidays(TObject*, int32_t AMonth, int32_t AYear, uint32_t& Holidays) {
    ClearHolidays(Holidays);
    if (AMonth != MarkMonth || AYear != MarkYear) return;
    for (int32_t i = 0; i < MarkCount; ++i)
        AddHoliday(MarkDays[std::size_t(i)], Holidays);
}

void TForm1::Calendar1MonthChange(TObject*) {
    LoadMonthMarks(Calendar1->Date());
}

void TForm1::Calendar1DateChange(TObject*) {
    // A press waits for its release, whose click shows the day.
    if (!Calendar1->MouseHeld()) pending_load_.Schedule();
    // A change of the year alone brings no month change, yet another year's marks.
    follow_marks();
}

bool TForm1::follow_marks() {
    DateParts shown = decode_date(Calendar1->Date());
    if (shown.month == MarkMonth && shown.year == MarkYear) return false;
    LoadMonthMarks(Calendar1->Date());
    return true;
}

void TForm1::Calendar1Click(TObject*) {
    // The day clicked is the user's choice, even the old today's: the editor no longer follows.
    follow_today(false);
    follow_from_.clear();
    show_calendar_day();
}

void TForm1::FollowToday() {
    follow_today(true);
}

void TForm1::follow_today(bool may_move) {
    TDateTime moment = now();
    std::string today = day_text(moment);
    if (today != today_) {
        follow_from_ = std::exchange(today_, today);
        Calendar1->Invalidate();
    }
    if (follow_from_.empty() || !may_move) return;
    // A question, a modal window or a menu holds the input (the history window's version would
    // come back into another day's editor), or a load is owed: the next look tries again.
    if (!created_ || gtk_grab_get_current() || Calendar1->MouseHeld() || load_pending()) return;
    std::string from = std::exchange(follow_from_, {});
    if (day_text(shown_date_) != from || day_text(Calendar1->Date()) != from || Unsaved()) return;
    ShowDay(moment);
}

void TForm1::follow_store() {
    if (!Store->Follow()) return;
    // Another file now stands at the diary's path, or the file was written from outside: what
    // the marks and the editor were read from may be gone.
    owed_ = Owed::outside;
    LoadMonthMarks(Calendar1->Date());
    Calendar1->Invalidate();
    diary_changed();
}

bool TForm1::load_owed_day() {
    DayEntry found = Store->Day(day_text(shown_date_));
    ++day_loads_;
    Owed why = std::exchange(owed_, Owed::none);
    if (found == entry_->View()) {
        if (why != Owed::stale) return true;
        entry_->Note(messages::changed_elsewhere);
        return false;
    }
    bool changed_elsewhere = why != Owed::unread;
    bool has_entry = found.found();
    if (!Unsaved()) {
        // Nothing typed: the day is shown as it is now, and an entry that was not on the screen
        // before is not acted on unseen.
        Memo1->SetText(day_editor_text(found.texts));
        entry_->Loaded(Memo1->Text(), std::move(found));
        entry_->FollowLoad();
        if (changed_elsewhere)
            entry_->Note(messages::changed_elsewhere);
        else
            entry_->Show();
        return !changed_elsewhere && !has_entry;
    }
    std::string stored;
    append_displayable_utf8(stored, day_editor_text(found.texts));
    std::string typed = Memo1->Text();
    if (!has_entry || typed == stored) {
        // The typed text stays as it is, unsaved against the day as it is now.
        entry_->Loaded(std::move(stored), std::move(found));
        if (changed_elsewhere)
            entry_->Note(messages::changed_elsewhere);
        else
            entry_->Show();
        return !changed_elsewhere;
    }
    // Neither text may go: the stored one is shown, the typed one after it, as a day of two
    // rows is, for the user to make one of them.
    std::vector<std::string> texts = found.texts;
    texts.push_back(typed);
    std::string joined;
    append_displayable_utf8(joined, day_editor_text(texts));
    entry_->Loaded(std::move(stored), std::move(found));
    Memo1->ReplaceAsEdit(joined);
    entry_->Note(changed_elsewhere ? messages::changed_elsewhere : messages::typed_after_stored);
    return false;
}

bool TForm1::run_owed_load() {
    bool go_on = false;
    try {
        go_on = load_owed_day();
    } catch (...) {
        pending_load_.Cancel();
        go_back_and_rethrow();
    }
    if (!go_on) {
        pending_load_.Cancel();
        go_back();
    }
    return go_on;
}

bool TForm1::show_calendar_day(GtkWindow* asker) {
    Memo1->CommitComposition();
    try {
        follow_store();
        if (draft_->Settling()) settle_draft();
    } catch (...) {
        // The editor holds the text of its own day, which stays owed.
        go_back_and_rethrow();
    }
    pending_load_.Cancel();
    first_paint_.Cancel();
    // A day owed is read before anything else: what was typed over it is kept with it, and a
    // day whose entry had not been shown stops what would store over it.
    bool same_day = day_text(Calendar1->Date()) == day_text(shown_date_);
    if (owed_ != Owed::none && (same_day || Unsaved())) {
        if (!run_owed_load()) return false;
        if (same_day) return true;
    }
    if (Unsaved()) {
        bool go_on = false;
        try {
            go_on = may_leave(shown_date_, asker);
        } catch (...) {
            // The text could not be stored: it stays, and so does its day.
            pending_load_.Cancel();
            go_back_and_rethrow();
        }
        // The answer settles the day: a load that the question's grab asked for meanwhile, by
        // ending a press on the calendar, would only ask again.
        pending_load_.Cancel();
        if (!go_on) {
            go_back();
            return false;
        }
    }
    load_day_or_go_back();
    return true;
}

bool TForm1::ShowDay(TDateTime date, GtkWindow* asker) {
    if (!RunPendingLoad(asker)) return false;
    if (Unsaved() && !may_leave(shown_date_, asker)) return false;
    Calendar1->SetDate(date);
    if (follow_marks()) Calendar1->Invalidate();
    load_day_or_go_back();
    return true;
}

void TForm1::load_day_or_go_back() {
    try {
        load_day();
    } catch (...) {
        // The editor keeps its text, so the calendar goes back to the day that text is of.
        go_back_and_rethrow();
    }
}

bool TForm1::RunPendingLoad(GtkWindow* asker) {
    // Text still being composed is typed text for whatever comes next.
    Memo1->CommitComposition();
    // The calendar draws a new today at once; the editor does not move under a button, which
    // acts on the day it shows, and follows at the next look.
    follow_today(false);
    follow_store();
    if (draft_->Settling()) settle_draft();
    if (!load_pending()) return true;
    return show_calendar_day(asker);
}

bool TForm1::load_pending() const {
    // Today's entry, or the restored draft's day, is owed from the end of FormCreate until the
    // first paint brings it. Whatever moved the calendar without a load (a press whose release
    // never came), an action never takes the editor's text for another day than its own.
    return owed_ != Owed::none || pending_load_.Pending() || draft_->Settling() ||
           (created_ &&
            (first_paint_.Waiting() || day_text(Calendar1->Date()) != day_text(shown_date_)));
}

bool TForm1::may_leave(TDateTime day, GtkWindow* asker) {
    enum Answer { keep, discard, save };
    int answer = ask_question(asker ? asker : window(),
                              {messages::unsaved,
                               messages::save_question(day_text(day)),
                               {messages::keep, messages::discard, messages::save}});
    switch (answer) {
    case discard:
        return true;
    case save:
        return store_day(day);
    default:
        return false;
    }
}

void TForm1::go_back() {
    Calendar1->SetDate(shown_date_);
    if (follow_marks()) Calendar1->Invalidate();
}

void TForm1::go_back_and_rethrow() {
    try {
        go_back();
    } catch (...) {
        // The failure that made the action stop is the one to report.
    }
    throw;
}

void TForm1::load_day() {
    std::string day = day_text(Calendar1->Date());
    ++day_loads_;
    DayEntry entry = Store->Day(day);
    Memo1->SetText(day_editor_text(entry.texts));
    shown_date_ = Calendar1->Date();
    owed_ = Owed::none;
    entry_->Loaded(Memo1->Text(), std::move(entry));
    entry_->FollowLoad();
    entry_->Show();
    if (Form5) Form5->DayShown(shown_date_);
}

bool TForm1::Unsaved() const {
    return entry_->Unsaved();
}

void TForm1::Memo1Change(TObject*) {
    entry_->EditorChanged();
}

EditorEntry::Written TForm1::write(const DiaryWrite& write, EditorEntry::Stored stored) {
    if (Store->IndexBuilding()) {
        // The write waits for the index's build (once in the diary's life, at most a second or
        // two at a century): the note says why, drawn before the wait.
        std::string before = StatusBar1->SimpleText();
        StatusBar1->SetSimpleText(messages::building_index);
        gtk_container_check_resize(GTK_CONTAINER(window()));
        gdk_window_process_all_updates();
        try {
            Store->WaitForIndex();
        } catch (...) {
            StatusBar1->SetSimpleText(before);
            throw;
        }
    }
    EditorEntry::Written written = entry_->Write(write, std::move(stored));
    if (written == EditorEntry::Written::stale) {
        // Another program or a restore changed the day under the editor: nothing was written,
        // and the day is read again before the user decides anew.
        follow_store();
        owed_ = Owed::stale;
        LoadMonthMarks(Calendar1->Date());
        Calendar1->Invalidate();
        diary_changed();
        load_owed_day();
        return written;
    }
    return written;
}

void TForm1::InsertBtnClick(TObject*) {
    // "キャンセル" at the question that a load owed before the action asks cancels the action
    // too: it keeps the text and its day as they are.
    if (!RunPendingLoad()) return;
    register_day(Calendar1->Date());
}

void TForm1::PostBtnClick(TObject*) {
    if (!RunPendingLoad()) return;
    change_day(Calendar1->Date());
}

void TForm1::DelBtnClick(TObject*) {
    if (!RunPendingLoad()) return;
    std::string day = day_text(Calendar1->Date());
    if (!Unsaved()) {
        write(DiaryWrite::delete_day(day), {true, messages::deleted});
        return;
    }
    // Text that no store took would go with the day's entry: the user says so first, and the
    // history keeps it beside the stored text.
    enum Answer { keep, remove };
    if (ask_question(window(), {messages::delete_question,
                                messages::delete_drops_unsaved,
                                {messages::keep, messages::delete_answer}}) != remove)
        return;
    write(DiaryWrite::delete_day_and_unsaved(day, entry_->DiaryText()), {true, messages::deleted});
}

bool TForm1::register_day(TDateTime date) {
    std::string day = day_text(date);
    // One entry a day: a second row would hide behind the first.
    if (Store->Day(day).found()) {
        if (Unsaved())
            show_information(window(), {messages::entry_exists, messages::store_by_change});
        else
            entry_->Note(messages::already_registered);
        return false;
    }
    return register_text(day);
}

bool TForm1::register_text(const std::string& day) {
    return write(DiaryWrite::register_entry(day, entry_->DiaryText()),
                 {false, messages::registered}) == EditorEntry::Written::stored;
}

bool TForm1::change_day(TDateTime date) {
    std::string day = day_text(date);
    const std::vector<int64_t>& rows = entry_->baseline().Rows();
    EditorEntry::Written written;
    if (rows.size() >= 2 && day == day_text(shown_date_)) {
        // The rows that the editor showed together become one, holding what it holds now.
        written = write(DiaryWrite::merge_rows(rows, entry_->DiaryText()),
                        {false, messages::merged(int(rows.size()))});
    } else {
        written =
            write(DiaryWrite::change_entry(day, entry_->DiaryText()), {false, messages::changed});
    }
    // Nothing was stored: the text stays unsaved, and the user learns where it can go.
    if (written == EditorEntry::Written::nothing)
        show_information(window(), {messages::no_entry, messages::register_new});
    return written == EditorEntry::Written::stored;
}

bool TForm1::store_day(TDateTime date) {
    // The question's "保存" at a close whose load failed comes here with the day still owed,
    // or a restored draft still to be weighed against it.
    if (draft_->Settling()) settle_draft();
    if (owed_ != Owed::none && !run_owed_load()) return false;
    std::string day = day_text(date);
    bool has_entry = Store->Day(day).found();
    if (!Unsaved()) {
        if (has_entry) entry_->Note(messages::already_registered);
        return true;
    }
    if (has_entry)
        change_day(date);
    else
        register_text(day);
    return !Unsaved();
}

void TForm1::SaveShownDay() {
    if (!RunPendingLoad()) return;
    store_day(Calendar1->Date());
}

void TForm1::ListBtnClick(TObject*) {
    // The listing stores nothing: a day still owed stays owed, and a diary that cannot be read
    // says so in the listing, once.
    if (owed_ == Owed::none)
        RunPendingLoad();
    else
        Memo1->CommitComposition();
    Form2->ShowModal();
}

} // namespace zorvik
