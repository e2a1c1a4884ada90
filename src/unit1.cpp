#include "unit1.h"

#include <cstdio>
#include <utility>

#include <gdk/gdkkeysyms.h>

#include "diary.h"
#include "diary_search.h"
#include "diary_store.h"
#include "platform/accessible.h"
#include "platform/application.h"
#include "platform/composition.h"
#include "platform/exe_dir.h"
#include "platform/ini_file.h"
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

// The questions of an action stand over the window it came from until it ends.
class AskOver {
public:
    AskOver(GtkWindow*& slot, GtkWindow* asker)
        : slot_(slot), before_(std::exchange(slot, asker)) {}
    ~AskOver() { slot_ = before_; }
    AskOver(const AskOver&) = delete;
    AskOver& operator=(const AskOver&) = delete;

private:
    GtkWindow*& slot_;
    GtkWindow* before_;
};

} // namespace

TForm1::TForm1(std::unique_ptr<DiaryStore> store)
    : TForm("/zorvik/unit1.ui", "Form1"), Store(std::move(store)), loop_(GTK_WIDGET(window())) {
    ListBtn = std::make_unique<TButton>(widget("ListBtn", GTK_TYPE_BUTTON));
    Calendar1 = std::make_unique<TCalendarLite>(widget("Calendar1", GTK_TYPE_DRAWING_AREA));
    Panel2 = std::make_unique<TPanel>(widget("Panel2"));
    PostBtn = std::make_unique<TButton>(widget("PostBtn", GTK_TYPE_BUTTON));
    DelBtn = std::make_unique<TButton>(widget("DelBtn", GTK_TYPE_BUTTON));
    InsertBtn = std::make_unique<TButton>(widget("InsertBtn", GTK_TYPE_BUTTON));
    Memo1 = std::make_unique<TMemo>(widget("Memo1", GTK_TYPE_TEXT_VIEW));
    Panel1 = std::make_unique<TPanel>(widget("Panel1", GTK_TYPE_FIXED));
    StatusBar1 = std::make_unique<TStatusBar>(widget("StatusBar1", GTK_TYPE_STATUSBAR));
    DayScreen& screen = *this;
    day_ = std::make_unique<DayEditor>(screen, loop_, *Store);
    // From here until the window goes, a lost display writes the draft from memory.
    Application.OnDisplayLost = [this] { day_->write_draft_from_memory(); };

    SetAnySize();
    SetLeft(351);
    SetTop(197);
    Calendar1->SetDate(encode_date(2021, 10, 24));
    day_->hold_calendar_day();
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
    InsertBtn->OnClick = [this](TObject* s) { InsertBtnClick(s); };
    DelBtn->OnClick = [this](TObject* s) { DelBtnClick(s); };
    PostBtn->OnClick = [this](TObject* s) { PostBtnClick(s); };
    ListBtn->OnClick = [this](TObject* s) { ListBtnClick(s); };
}

TForm1::~TForm1() {
    Application.OnDisplayLost = nullptr;
    // Whatever the draft still owes is carried out before the window goes.
    day_.reset();
    if (Form1 == this) Form1 = nullptr;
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
        Form4->ShowDay(day_text(day_->shown_date()), exe_dir() + backup_folder_name);
    if (chosen) day_->take_version(*chosen);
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

void TForm1::FormCreate(TObject*) {
    day_->begin_run();
    Store->Open();
    // A diary without its index gets it in the background, once the window is on the screen.
    index_paint_.Start(GTK_WIDGET(window()), [this] { start_index_build(); });
    try {
        create_after_store();
    } catch (const std::exception& e) {
        day_->start_failed(e.what());
        throw;
    } catch (...) {
        day_->start_failed({});
        throw;
    }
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
    if (day_->restore_draft(exe_dir())) return day_->load_after_first_paint();

    Calendar1->SetDate(now());
    day_->hold_calendar_day();
    // Setting the date has just loaded this month's marks when its month differs from the
    // layout's; asking the engine again would give the same days and double the start-up scan.
    TDateTime when = now();
    DateParts parts = decode_date(when);
    if (MarkMonth != parts.month || MarkYear != parts.year) LoadMonthMarks(when);
    day_->load_after_first_paint();
}

void TForm1::start_index_build() {
    if (!Store->StartIndexBuild()) return;
    index_job_.Start([this] {
        if (!Store->IndexBuilding()) return IdleJob::Next::Done;
        Store->LetBuildCommit();
        return IdleJob::Next::Wait;
    });
}

void TForm1::FormResize(TObject*) {
    Calendar1->Invalidate();
}

void TForm1::FormDestroy(TObject*) {}

void TForm1::FormCloseQuery(TObject*, bool& CanClose) {
    // A store that fails here ends the handler: the window stays and no settings are written.
    if (!day_->may_close()) {
        CanClose = false;
        return;
    }
    write_settings();
    day_->let_draft_go();
}

void TForm1::write_settings() {
    TIniFile settings(settings_path());
    settings.WriteInteger(settings_section, "Top", Top());
    settings.WriteInteger(settings_section, "Left", Left());
    settings.WriteInteger(settings_section, "Height", Height());
    settings.WriteInteger(settings_section, "Width", Width());
}

void TForm1::EndWithoutQuestion() {
    day_->end_without_question();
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
    if (!Calendar1->MouseHeld()) day_->calendar_moved();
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
    day_->calendar_clicked();
}

void TForm1::FollowToday() {
    day_->follow_today();
}

bool TForm1::ShowDay(TDateTime date, GtkWindow* asker) {
    AskOver over(asker_, asker);
    return day_->show_day(date);
}

bool TForm1::RunPendingLoad() {
    return day_->run_pending_load();
}

bool TForm1::Unsaved() const {
    return day_->unsaved();
}

void TForm1::SaveShownDay() {
    day_->save_shown();
}

void TForm1::Memo1Change(TObject*) {
    day_->editor_changed();
}

void TForm1::InsertBtnClick(TObject*) {
    day_->register_shown();
}

void TForm1::PostBtnClick(TObject*) {
    day_->change_shown();
}

void TForm1::DelBtnClick(TObject*) {
    day_->delete_shown();
}

void TForm1::ListBtnClick(TObject*) {
    day_->before_listing();
    Form2->ShowModal();
}

} // namespace zorvik
