#include "unit3.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <gdk/gdkkeysyms.h>

#include "platform/accessible.h"
#include "platform/gobject_ptr.h"
#include "platform/memo.h"
#include "diary.h"
#include "diary_store.h"

namespace zorvik {

TForm3* Form3 = nullptr;

namespace {

// A slice of identities is sized to take about this long, so that a key typed meanwhile waits
// no longer than that.
constexpr std::chrono::microseconds slice_time(10000);
constexpr int64_t first_slice_ids = 2048;

// Appends the text escaped for Pango markup, as valid UTF-8.
void append_markup(std::string& out, std::string_view text) {
    std::string valid;
    if (text.find('\0') != std::string_view::npos ||
        !g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        valid = displayable_utf8(text);
        text = valid;
    }
    std::size_t run = 0; // the start of the bytes that need no escape
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        case '"':
            entity = "&quot;";
            break;
        default:
            continue;
        }
        out.append(text.substr(run, i - run)).append(entity);
        run = i + 1;
    }
    out.append(text.substr(run));
}

} // namespace

void search_day_label(TDateTime day, std::string& out) {
    DateParts d = decode_date(day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d (", d.year, d.month, d.day);
    out.assign(text).append(weekday_character(day)).append(")");
}

void search_line_markup(const search::Snippet& line, std::string& out) {
    out.clear();
    append_markup(out, line.before());
    if (!line.match().empty()) {
        out += "<b>";
        append_markup(out, line.match());
        out += "</b>";
    }
    append_markup(out, line.after());
}

TForm3::TForm3(DiaryStore& store, GtkWindow* parent, std::function<void(TDateTime)> show_day)
    : TForm("/zorvik/unit3.ui", "Form3"), store_(store), show_day_(std::move(show_day)) {
    Edit1 = std::make_unique<TEdit>(widget("Edit1", GTK_TYPE_ENTRY));
    ListView1 = std::make_unique<TListView>(widget("ListView1", GTK_TYPE_TREE_VIEW));
    StatusBar1 = std::make_unique<TStatusBar>(widget("StatusBar1", GTK_TYPE_STATUSBAR));
    PauseTimer = std::make_unique<TTimer>();
    PauseTimer->Interval = 150;
    SliceTimer = std::make_unique<TTimer>();
    SliceTimer->Interval = 0;
    set_accessible_name(Edit1->widget(), "検索する語句");
    set_accessible_name(ListView1->widget(), "検索結果");

    gtk_window_set_transient_for(window(), parent);
    gtk_window_set_position(window(), GTK_WIN_POS_CENTER_ON_PARENT);
    window_key_ = connect<&TForm3::on_window_key>(window(), "key-press-event", this);
    entry_key_ = connect<&TForm3::on_entry_key>(Edit1->widget(), "key-press-event", this);

    Edit1->OnChange = [this](TObject* s) { Edit1Change(s); };
    ListView1->SetMarkupColumn(1);
    ListView1->OnData = [this](TObject* s, int i, int c, std::string& t) {
        ListView1Data(s, i, c, t);
    };
    ListView1->OnActivate = [this](TObject* s, int i) { ListView1Activate(s, i); };
    PauseTimer->OnTimer = [this](TObject* s) { PauseTimerTimer(s); };
    SliceTimer->OnTimer = [this](TObject* s) { SliceTimerTimer(s); };
}

TForm3::~TForm3() {
    // The timers go before the window that they act on, and no slice's read stays open.
    PauseTimer.reset();
    SliceTimer.reset();
    store_.CloseSearch();
    if (Form3 == this) Form3 = nullptr;
}

void TForm3::Open() {
    bool was_hidden = !Visible();
    gtk_window_present(window());
    Edit1->SetFocus();
    Edit1->SelectAll();
    if (was_hidden && stale_) SearchNow();
}

void TForm3::DiaryChanged() {
    if (search::is_blank(Edit1->Text())) return;
    if (!Visible()) {
        stale_ = true;
        return;
    }
    SearchNow();
}

gboolean TForm3::on_window_key(GtkWidget*, GdkEventKey* event) {
    if (event->keyval != GDK_Escape) return FALSE;
    Hide();
    return TRUE;
}

gboolean TForm3::on_entry_key(GtkWidget*, GdkEventKey* event) {
    switch (event->keyval) {
    case GDK_Return:
    case GDK_KP_Enter:
    case GDK_ISO_Enter:
        SearchNow();
        return TRUE;
    case GDK_Down:
    case GDK_KP_Down:
        if (ListView1->Count() == 0) return FALSE;
        ListView1->SetItemIndex(std::max(ListView1->ItemIndex(), 0));
        ListView1->SetFocus();
        return TRUE;
    default:
        return FALSE;
    }
}

void TForm3::Edit1Change(TObject*) {
    stop_search();
    if (search::is_blank(Edit1->Text())) {
        PauseTimer->SetEnabled(false);
        hits_.clear();
        ListView1->Clear();
        StatusBar1->SetSimpleText("");
        return;
    }
    PauseTimer->SetEnabled(true);
}

void TForm3::PauseTimerTimer(TObject*) {
    SearchNow();
}

void TForm3::SearchNow() {
    PauseTimer->SetEnabled(false);
    stop_search();
    stale_ = false;
    std::string text = Edit1->Text();
    if (search::is_blank(text)) {
        hits_.clear();
        ListView1->Clear();
        StatusBar1->SetSimpleText("");
        return;
    }
    text_ = text;
    pattern_ = search::like_pattern(text);
    results_ = std::make_unique<search::Results>(text);
    bounds_known_ = false;
    searching_ = true;
    StatusBar1->SetSimpleText("検索中…");
    SliceTimer->SetEnabled(true);
}

void TForm3::stop_search() {
    SliceTimer->SetEnabled(false);
    searching_ = false;
    results_.reset();
    store_.CloseSearch();
}

void TForm3::SliceTimerTimer(TObject*) {
    run_slice();
}

void TForm3::run_slice() {
    // A failing slice ends its search: the error is shown once and no further slice runs.
    struct AbandonOnFailure {
        TForm3& form;
        int exceptions = std::uncaught_exceptions();
        ~AbandonOnFailure() {
            if (std::uncaught_exceptions() <= exceptions) return;
            form.searching_ = false;
            form.results_.reset();
            form.StatusBar1->SetSimpleText("");
        }
    } abandon{*this};
    if (!searching_) return;
    auto start = std::chrono::steady_clock::now();
    if (!bounds_known_) {
        auto bounds = store_.SearchBounds();
        bounds_known_ = true;
        if (!bounds) {
            show_results(); // an empty diary
            return;
        }
        next_id_ = bounds->first;
        last_id_ = bounds->last;
        slice_ids_ = first_slice_ids;
    }
    int64_t slice_last = last_id_ - next_id_ < slice_ids_ ? last_id_ : next_id_ + slice_ids_ - 1;
    store_.SearchSlice(next_id_, slice_last, pattern_, *results_);
    if (slice_last >= last_id_) {
        show_results();
        return;
    }
    next_id_ = slice_last + 1;
    // The next slice sized after this one's pace, growing at most fourfold at a time.
    auto took = std::max(std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start),
                         std::chrono::microseconds(100));
    int64_t paced = int64_t(double(slice_ids_) * double(slice_time.count()) / double(took.count()));
    slice_ids_ = std::clamp<int64_t>(paced, 64, slice_ids_ * 4);
}

void TForm3::show_results() {
    hits_ = std::move(*results_).sorted();
    results_.reset();
    searching_ = false;
    SliceTimer->SetEnabled(false);
    ListView1->SetCount(int(hits_.size()));
    StatusBar1->SetSimpleText(hits_.empty() ? "見つかりません"
                                            : std::to_string(hits_.size()) + " 日");
}

void TForm3::ListView1Data(TObject*, int Index, int Column, std::string& Text) {
    if (Index < 0 || std::size_t(Index) >= hits_.size()) return;
    const search::Hit& hit = hits_[std::size_t(Index)];
    if (Column == 1)
        search_line_markup(hit.line, Text);
    else if (hit.day)
        search_day_label(*hit.day, Text);
    else
        Text = displayable_utf8(hit.unreadable_date);
}

void TForm3::ListView1Activate(TObject*, int Index) {
    if (Index < 0 || std::size_t(Index) >= hits_.size()) return;
    const search::Hit& hit = hits_[std::size_t(Index)];
    if (!hit.day) {
        StatusBar1->SetSimpleText("「" + displayable_utf8(hit.unreadable_date) +
                                  "」は日付として読めないため、表示できません");
        return;
    }
    show_day_(*hit.day);
}

} // namespace zorvik
