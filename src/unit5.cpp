/*
 * Lists the entries that the store's OtherYears gives for a day, with the selected one's text in a
 * memo, and shows an activated row's day through show_day_. Three days are kept apart: day_ is the
 * one the list is made for, selected_day_ the row in the memo, and shown_day_ the one drawn in
 * bold. A new day or a change in the diary sets stale_; a visible window then schedules read,
 * while a hidden one waits for Open to call it.
 */
#include "unit5.h"

#include <algorithm>
#include <utility>

#include <gdk/gdkkeysyms.h>

#include "diary.h"
#include "diary_search.h"
#include "platform/accessible.h"
#include "platform/text_lines.h"

namespace zorvik {

TForm5* Form5 = nullptr;

namespace {
constexpr const char* nothing_listed = "この日の過去の日記はありません。";

// "12月18日"
std::string month_and_day(TDateTime day) {
    DateParts parts = decode_date(day);
    return std::to_string(parts.month) + "月" + std::to_string(parts.day) + "日";
}
} // namespace

TForm5::TForm5(DiaryStore& store, GtkWindow* parent, GtkWidget* keep_clear,
               std::function<bool(TDateTime)> show_day)
    : TForm("/zorvik/unit5.ui", "Form5"), store_(store), parent_(parent), keep_clear_(keep_clear),
      show_day_(std::move(show_day)), reading_([this] { read(); }) {
    Label1 = std::make_unique<TLabel>(widget("Label1", GTK_TYPE_LABEL));
    ListView1 = std::make_unique<TListView>(widget("ListView1", GTK_TYPE_TREE_VIEW));
    Memo1 = std::make_unique<TMemo>(widget("Memo1", GTK_TYPE_TEXT_VIEW));
    StatusBar1 = std::make_unique<TStatusBar>(widget("StatusBar1", GTK_TYPE_STATUSBAR));
    CloseBtn = std::make_unique<TButton>(widget("CloseBtn", GTK_TYPE_BUTTON));
    set_accessible_name(ListView1->widget(), "過去の同じ日の一覧");
    set_accessible_name(Memo1->widget(), "選んだ日の内容");
    gtk_window_set_transient_for(window(), parent);
    key_press_ = connect<&TForm5::on_key_press>(window(), "key-press-event", this);
    follower_ = store_.on_change.follow([this](const DiaryChange&) { diary_written(); });

    OnShow = [this](TObject* s) { FormShow(s); };
    // Only the day column is markup; an entry's text may hold "<" or "&" and is drawn as plain
    // text.
    ListView1->SetMarkupColumn(0);
    ListView1->OnData = [this](TObject* s, int i, int c, std::string& t) {
        ListView1Data(s, i, c, t);
    };
    ListView1->OnSelect = [this](TObject* s, int i) { ListView1Select(s, i); };
    ListView1->OnActivate = [this](TObject* s, int i) { ListView1Activate(s, i); };
    CloseBtn->OnClick = [this](TObject* s) { CloseBtnClick(s); };
}

TForm5::~TForm5() {
    // Nothing of the window is read or told after it has gone.
    follower_.reset();
    reading_.Cancel();
    if (Form5 == this) Form5 = nullptr;
}

// Done once only, as scaling the already scaled widths at a second showing would enlarge them
// again.
void TForm5::FormShow(TObject*) {
    if (columns_scaled_) return;
    // The list's column widths and the divider are the layout's, at 96 dpi.
    columns_scaled_ = true;
    for (const char* id : {"DayColumn", "TextColumn"}) {
        auto* column = GTK_TREE_VIEW_COLUMN(gtk_builder_get_object(builder(), id));
        gtk_tree_view_column_set_fixed_width(column,
                                             scaled(gtk_tree_view_column_get_fixed_width(column)));
    }
    GtkPaned* paned = GTK_PANED(widget("Paned1", GTK_TYPE_VPANED));
    gtk_paned_set_position(paned, scaled(gtk_paned_get_position(paned)));
}

void TForm5::Open(TDateTime day) {
    bool was_hidden = !Visible();
    // Days are compared by their text, so two values that give the same text count as one day and
    // the list and selection stay.
    if (day_text(day) != day_text(day_)) {
        day_ = day;
        selected_day_.reset();
        stale_ = true;
    }
    shown_day_ = day_text(day);
    // Drawn with its rows: the list is read before the window is shown.
    if (stale_) read();
    // Placed only when it comes from hidden: a window already open stays where the user has put
    // it.
    if (was_hidden) PlaceBeside(parent_, keep_clear_);
    gtk_window_present(window());
    ListView1->SetFocus();
}

// Tells the window which day is now shown elsewhere. While hidden it only notes the day and leaves
// the reading to Open.
void TForm5::DayShown(TDateTime day) {
    shown_day_ = day_text(day);
    // The reader goes on year after year: for a day shown from the list, or the listed day
    // itself, the list stays and its marked row moves.
    if (showing_row_ || shown_day_ == day_text(day_)) {
        gtk_widget_queue_draw(ListView1->widget());
        return;
    }
    day_ = day;
    selected_day_.reset();
    stale_ = true;
    if (Visible()) reading_.Schedule();
}

// Any change the store reports counts, whatever its kind, since the listed texts may be affected.
void TForm5::diary_written() {
    stale_ = true;
    if (Visible()) reading_.Schedule();
}

void TForm5::read() {
    // A direct call from Open makes a reading already scheduled needless.
    reading_.Cancel();
    // Read into a local first: should this throw, the old rows stay and stale_ stays set, so the
    // next Open tries again.
    std::vector<YearEntry> entries = store_.OtherYears(day_);
    stale_ = false;
    entries_ = std::move(entries);
    gtk_label_set_text(GTK_LABEL(Label1->widget()), month_and_day(day_).c_str());
    StatusBar1->SetSimpleText(entries_.empty() ? nothing_listed : "");
    // Emptied so that ListView1Select does not return early for the same day: its text may have
    // changed and has to be loaded into the memo again.
    std::optional<std::string> keep = std::exchange(selected_day_, std::nullopt);
    ListView1->SetCount(int(entries_.size()));
    if (entries_.empty()) {
        Memo1->Clear();
        return;
    }
    // The selection is found again by day, not by row. If an entry is added above a selected row
    // 1, the same day is found at row 2. With nothing to keep, or the day gone, row 0 is taken.
    auto at = std::find_if(entries_.begin(), entries_.end(),
                           [&](const YearEntry& entry) { return keep && entry.day == *keep; });
    int row = at == entries_.end() ? 0 : int(at - entries_.begin());
    ListView1->SetItemIndex(row);
    ListView1Select(ListView1.get(), row);
}

// Gives -1 when the day shown in the main window is not among the rows.
int TForm5::MarkedRow() const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].day == shown_day_) return int(i);
    return -1;
}

void TForm5::ListView1Data(TObject*, int Index, int Column, std::string& Text) {
    if (Index < 0 || std::size_t(Index) >= entries_.size()) return;
    const YearEntry& entry = entries_[std::size_t(Index)];
    if (Column == 0) {
        // Markup of digits and a weekday: nothing to escape. The day the main window shows is
        // in bold.
        search::day_label(entry.date, Text);
        if (entry.day == shown_day_) Text = "<b>" + Text + "</b>";
    } else {
        Text = displayable_utf8(content_line(entry.text));
    }
}

// Remembers the day instead of the index, which lets read find the entry again after the rows have
// changed.
void TForm5::ListView1Select(TObject*, int Index) {
    if (Index < 0 || std::size_t(Index) >= entries_.size()) return;
    const YearEntry& entry = entries_[std::size_t(Index)];
    if (selected_day_ == entry.day) return;
    selected_day_ = entry.day;
    Memo1->SetText(displayable_utf8(entry.text));
}

void TForm5::ListView1Activate(TObject* Sender, int Index) {
    if (Index < 0 || std::size_t(Index) >= entries_.size()) return;
    ListView1Select(Sender, Index);
    // Copied out before the call, so that it does not depend on entries_ staying unchanged while
    // show_day_ runs.
    TDateTime date = entries_[std::size_t(Index)].date;
    // A DayShown arriving during the call then keeps this list. Otherwise, activating the 2020 row
    // in a list made for a day in 2024 would rebuild the list around 2020.
    showing_row_ = true;
    try {
        show_day_(date);
    } catch (...) {
        // Left set after an error, the flag would make DayShown treat every later day as one
        // chosen from the list, and the list would no longer follow the main window.
        showing_row_ = false;
        throw;
    }
    showing_row_ = false;
}

void TForm5::CloseBtnClick(TObject*) {
    Hide();
}

// FALSE passes other keys on to GTK, so the list and the memo still get theirs.
gboolean TForm5::on_key_press(GtkWidget*, GdkEventKey* event) {
    if (event->keyval != GDK_Escape) return FALSE;
    Hide();
    return TRUE;
}

} // namespace zorvik
