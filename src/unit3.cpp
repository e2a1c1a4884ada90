#include "unit3.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <gdk/gdkkeysyms.h>

#include "diary.h"
#include "diary_store.h"
#include "platform/accessible.h"
#include "platform/composition.h"
#include "platform/gobject_ptr.h"
#include "platform/text_lines.h"

namespace zorvik {

TForm3* Form3 = nullptr;

namespace {

class StoreSource : public search::Source {
public:
    explicit StoreSource(DiaryStore& store) : store_(store) {}
    std::optional<search::Bounds> bounds() override { return store_.SearchBounds(); }
    void slice(int64_t first, int64_t last, search::Results& results) override {
        store_.SearchSlice(first, last, results);
    }

private:
    DiaryStore& store_;
};

} // namespace

TForm3::TForm3(DiaryStore& store, GtkWindow* parent, GtkWidget* keep_clear,
               std::function<void(TDateTime, const std::string&)> show_day)
    : TForm("/zorvik/unit3.ui", "Form3"), store_(store), parent_(parent), keep_clear_(keep_clear),
      show_day_(std::move(show_day)) {
    Edit1 = std::make_unique<TEdit>(widget("Edit1", GTK_TYPE_ENTRY));
    ListView1 = std::make_unique<TListView>(widget("ListView1", GTK_TYPE_TREE_VIEW));
    StatusBar1 = std::make_unique<TStatusBar>(widget("StatusBar1", GTK_TYPE_STATUSBAR));
    PauseTimer = std::make_unique<TTimer>();
    PauseTimer->Interval = 150;
    set_accessible_name(Edit1->widget(), "検索する語句");
    set_accessible_name(ListView1->widget(), "検索結果");

    gtk_window_set_transient_for(window(), parent);
    fit_day_column();
    style_set_ = connect<&TForm3::on_style_set>(ListView1->widget(), "style-set", this);
    window_key_ = connect<&TForm3::on_window_key>(window(), "key-press-event", this);
    entry_key_ = connect<&TForm3::on_entry_key>(Edit1->widget(), "key-press-event", this);

    Edit1->OnChange = [this](TObject* s) { Edit1Change(s); };
    ListView1->SetMarkupColumn(1);
    ListView1->OnData = [this](TObject* s, int i, int c, std::string& t) {
        ListView1Data(s, i, c, t);
    };
    ListView1->OnActivate = [this](TObject* s, int i) { ListView1Activate(s, i); };
    PauseTimer->OnTimer = [this](TObject* s) { PauseTimerTimer(s); };
    follower_ = store_.on_change.follow([this](const DiaryChange& change) {
        if (change.changes_diary()) DiaryChanged();
    });
}

TForm3::~TForm3() {
    follower_.reset();
    // The timer and the slices go before the window that they act on, and no slice's read
    // stays open.
    PauseTimer.reset();
    slices_.Stop();
    store_.CloseSearch();
    if (Form3 == this) Form3 = nullptr;
}

void TForm3::Open() {
    bool was_hidden = !Visible();
    if (was_hidden) place_beside_parent();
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

void TForm3::place_beside_parent() {
    PlaceBeside(parent_, keep_clear_);
}

void TForm3::fit_day_column() {
    GtkWidget* view = ListView1->widget();
    GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0);
    GListPtr cells(gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column)));
    GtkCellRenderer* cell = GTK_CELL_RENDERER(cells->data);
    // The widest day text: every weekday, its digits each the font's widest.
    auto width_of = [&](const std::string& text) {
        auto layout =
            GObjectPtr<PangoLayout>::adopt(gtk_widget_create_pango_layout(view, text.c_str()));
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout.get(), &w, &h);
        return w;
    };
    char widest_digit = '0';
    for (char d = '1'; d <= '9'; ++d)
        if (width_of(std::string(1, d)) > width_of(std::string(1, widest_digit))) widest_digit = d;
    std::string label;
    int text = 0;
    for (int day = 0; day < 7; ++day) {
        search::day_label(encode_date(2000, 1, 2 + day), label);
        for (char& c : label)
            if (c >= '0' && c <= '9') c = widest_digit;
        text = std::max(text, width_of(label));
    }
    // Around the text: the cell's padding, the focus line on each side, the space between cells.
    guint xpad = 0;
    g_object_get(cell, "xpad", &xpad, nullptr);
    gint focus = 0, separator = 0;
    gtk_widget_style_get(view, "focus-line-width", &focus, "horizontal-separator", &separator,
                         nullptr);
    gtk_tree_view_column_set_fixed_width(column, text + 2 * int(xpad) + 2 * focus + separator);
}

void TForm3::on_style_set(GtkWidget*, GtkStyle*) {
    fit_day_column();
}

gboolean TForm3::on_window_key(GtkWidget*, GdkEventKey* event) {
    if (event->keyval != GDK_Escape) return FALSE;
    // While composing, Escape is the input method's: it drops the composition.
    if (ImComposition::InputMethodTakes(window(), event)) return TRUE;
    Hide();
    return TRUE;
}

gboolean TForm3::on_entry_key(GtkWidget*, GdkEventKey* event) {
    // While composing, Return and Down are the input method's: they commit the composition or
    // choose among its conversions.
    if (Edit1->Composing()) return FALSE;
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
        clear_results();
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
        clear_results();
        return;
    }
    run_ = std::make_unique<search::Run>(text);
    searched_text_ = text;
    StatusBar1->SetSimpleText("検索中…");
    slices_.Start([this] { return slice_step_(); });
}

void TForm3::stop_search() {
    slices_.Stop();
    run_.reset();
    store_.CloseSearch();
}

void TForm3::clear_results() {
    hits_.clear();
    ListView1->Clear();
    StatusBar1->SetSimpleText("");
}

IdleJob::Next TForm3::SearchSlice() {
    if (!run_) return IdleJob::Next::Done;
    StoreSource diary(store_);
    bool done = false;
    try {
        done = run_->step(diary);
    } catch (...) {
        // A failing slice ends its search: the error is shown once and no further slice runs.
        run_.reset();
        StatusBar1->SetSimpleText("");
        throw;
    }
    if (!done) return IdleJob::Next::Step;
    show_results();
    return IdleJob::Next::Done;
}

void TForm3::show_results() {
    hits_ = run_->take_results();
    shown_text_ = searched_text_;
    run_.reset();
    ListView1->SetCount(int(hits_.size()));
    StatusBar1->SetSimpleText(hits_.empty() ? "見つかりません"
                                            : std::to_string(hits_.size()) + " 日");
}

void TForm3::ListView1Data(TObject*, int Index, int Column, std::string& Text) {
    if (Index < 0 || std::size_t(Index) >= hits_.size()) return;
    const search::Hit& hit = hits_[std::size_t(Index)];
    if (Column == 1) {
        // The line is made only for the rows drawn, from the row's text as it is stored now.
        std::optional<std::string> text;
        try {
            text = store_.SearchRow(hit.id);
            line_unreadable_ = false;
        } catch (...) {
            // Every row drawn, at every redraw, reads its line again: a diary that cannot be
            // read is said once, not once for each line, until a line can be read again.
            if (std::exchange(line_unreadable_, true)) return;
            throw;
        }
        // The words folded anew for each line drawn: nothing folded outlives the search.
        search::Matcher words(shown_text_);
        search::line_markup(words.shown_line(text ? *text : std::string()), Text);
    } else if (hit.day) {
        search::day_label(*hit.day, Text);
    } else {
        Text = displayable_utf8(*hit.unreadable_date);
    }
}

void TForm3::ListView1Activate(TObject*, int Index) {
    if (Index < 0 || std::size_t(Index) >= hits_.size()) return;
    const search::Hit& hit = hits_[std::size_t(Index)];
    if (!hit.day) {
        StatusBar1->SetSimpleText("「" + displayable_utf8(*hit.unreadable_date) +
                                  "」は日付として読めないため、表示できません");
        return;
    }
    show_day_(*hit.day, shown_text_);
}

} // namespace zorvik
