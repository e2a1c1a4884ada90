/*
 * Lets one version of a day's text be picked in a modal window and returns it to the caller.
 * ShowDay fills the list through Load, waits in ShowModal and then hands over chosen_, which only
 * RestoreBtnClick sets. The store's versions are listed at once, while those in the backup copies
 * are merged in by an idle job, one step at a time, also while the dialog is open. selected_ is an
 * index into list_, so a change to list_ has to be followed by show_list.
 */
#include "unit4.h"

#include <gdk/gdkkeysyms.h>

#include "diary.h"
#include "diary_store.h"
#include "platform/accessible.h"
#include "platform/text_lines.h"

namespace zorvik {

TForm4* Form4 = nullptr;

namespace {
constexpr const char* reading_backups = "バックアップを確認中…";
constexpr const char* nothing_listed = "この日の履歴はありません。";
} // namespace

// Widgets are looked up by id and type in the layout resource, so an id renamed there has to
// change here too.
TForm4::TForm4(DiaryStore& store, GtkWindow* parent)
    : TForm("/zorvik/unit4.ui", "Form4"), store_(store) {
    Label1 = std::make_unique<TLabel>(widget("Label1", GTK_TYPE_LABEL));
    ListView1 = std::make_unique<TListView>(widget("ListView1", GTK_TYPE_TREE_VIEW));
    Memo1 = std::make_unique<TMemo>(widget("Memo1", GTK_TYPE_TEXT_VIEW));
    StatusBar1 = std::make_unique<TStatusBar>(widget("StatusBar1", GTK_TYPE_STATUSBAR));
    RestoreBtn = std::make_unique<TButton>(widget("RestoreBtn", GTK_TYPE_BUTTON));
    CloseBtn = std::make_unique<TButton>(widget("CloseBtn", GTK_TYPE_BUTTON));
    Position = TPosition::poMainFormCenter;
    set_accessible_name(ListView1->widget(), "履歴の一覧");
    set_accessible_name(Memo1->widget(), "選んだ版の内容");
    gtk_window_set_transient_for(window(), parent);
    key_press_ = connect<&TForm4::on_key_press>(window(), "key-press-event", this);

    OnShow = [this](TObject* s) { FormShow(s); };
    ListView1->OnData = [this](TObject* s, int i, int c, std::string& t) {
        ListView1Data(s, i, c, t);
    };
    ListView1->OnSelect = [this](TObject* s, int i) { ListView1Select(s, i); };
    ListView1->OnActivate = [this](TObject* s, int i) { ListView1Activate(s, i); };
    RestoreBtn->OnClick = [this](TObject* s) { RestoreBtnClick(s); };
    CloseBtn->OnClick = [this](TObject* s) { CloseBtnClick(s); };
}

TForm4::~TForm4() {
    // The reading goes before the window it acts on.
    stop_reading();
    // Destroying a window that Form4 does not point to leaves the pointer alone.
    if (Form4 == this) Form4 = nullptr;
}

// OnShow comes with later showings too, and the widths read back are the ones set before. Without
// the flag, at twice 96 dpi a width of 100 would become 200 and then 400.
void TForm4::FormShow(TObject*) {
    if (columns_scaled_) return;
    // The list's column widths are the layout's, at 96 dpi.
    columns_scaled_ = true;
    for (const char* id : {"WhenColumn", "KindColumn", "TextColumn"}) {
        auto* column = GTK_TREE_VIEW_COLUMN(gtk_builder_get_object(builder(), id));
        gtk_tree_view_column_set_fixed_width(column,
                                             scaled(gtk_tree_view_column_get_fixed_width(column)));
    }
    GtkPaned* paned = GTK_PANED(widget("Paned1", GTK_TYPE_VPANED));
    gtk_paned_set_position(paned, scaled(gtk_paned_get_position(paned)));
}

std::optional<std::string> TForm4::ShowDay(const std::string& day,
                                           const std::string& backup_folder) {
    Load(day, backup_folder);
    ShowModal();
    // The window may close while backups are still being read; the rest of them are not needed.
    stop_reading();
    // Moving out of the optional leaves it engaged with a moved-from string, so the reset in Load
    // is what stops a later showing from returning a stale choice.
    return std::move(chosen_);
}

// The old reading stops first, because its steps would add another day's versions to list_.
void TForm4::Load(const std::string& day, const std::string& backup_folder) {
    stop_reading();
    chosen_.reset();
    unreadable_.clear();
    gtk_label_set_text(GTK_LABEL(Label1->widget()), (day + " の履歴").c_str());
    // Nothing of an earlier day stays shown should the reading fail.
    list_ = {};
    show_list(std::nullopt);
    list_ = store_.DayVersions(day);
    // Made before show_state, which takes a non-null reader_ to mean that backups are still being
    // read.
    reader_ = std::make_unique<history::BackupReader>(history::backup_copies(backup_folder), day);
    show_list(std::nullopt);
    show_state();
    ListView1->SetFocus();
    reading_.Start([this] { return read_backups(); });
}

// The job stops before its reader is freed. Calling this with nothing running is fine: Load,
// ShowDay and the destructor all do so without checking.
void TForm4::stop_reading() {
    reading_.Stop();
    reader_.reset();
}

// One slice of the idle job. A step can deliver a version and also be the last one, so found is
// dealt with before more is tested.
IdleJob::Next TForm4::read_backups() {
    if (!reader_) return IdleJob::Next::Done;
    std::optional<history::BackupReader::Found> found;
    bool more = reader_->Step(found);
    if (found) {
        if (auto at = list_.add_backup(found->date, std::move(found->text))) {
            // The selected version keeps its selection as rows come in above it.
            std::optional<std::size_t> keep = selected_;
            // With row 2 selected, a version inserted at row 1 moves the selection to 3; one
            // inserted at row 3 leaves it at 2.
            if (keep && *keep >= *at) ++*keep;
            show_list(keep);
        }
    }
    if (more) return IdleJob::Next::Step;
    // The names are copied before the reader goes, and show_state runs after, since it reports
    // them only once reader_ is null.
    unreadable_ = reader_->unreadable();
    reader_.reset();
    show_state();
    return IdleJob::Next::Done;
}

// Brings the list, the memo and the button in line with list_. Without a row to keep, the first
// one is selected.
void TForm4::show_list(std::optional<std::size_t> keep_selected) {
    ListView1->SetCount(int(list_.versions().size()));
    // ListView1Select returns early for the row already in selected_. Unless this is emptied
    // first, row 0 of a new day would leave the previous day's text in the memo.
    selected_.reset();
    if (list_.empty()) {
        Memo1->Clear();
        gtk_widget_set_sensitive(RestoreBtn->widget(), FALSE);
        return;
    }
    ListView1->SetItemIndex(int(keep_selected.value_or(0)));
    ListView1Select(ListView1.get(), ListView1->ItemIndex());
}

void TForm4::show_state() {
    std::string text;
    auto add = [&](const std::string& part) {
        if (!text.empty()) text += "\u3000";
        text += part;
    };
    if (reader_) {
        add(reading_backups);
    } else {
        // Said only after the reading has ended, as a backup may still supply the first version.
        if (list_.empty()) add(nothing_listed);
        if (!unreadable_.empty()) {
            std::string names;
            for (const std::string& name : unreadable_)
                names += (names.empty() ? "" : "、") + name;
            add("読めないバックアップがあります: " + names);
        }
    }
    StatusBar1->SetSimpleText(text);
}

void TForm4::ListView1Data(TObject*, int Index, int Column, std::string& Text) {
    const auto& versions = list_.versions();
    if (Index < 0 || std::size_t(Index) >= versions.size()) return;
    const history::Version& version = versions[std::size_t(Index)];
    switch (Column) {
    case 0:
        Text = history::when_label(version);
        break;
    case 1:
        Text = history::kind_label(version.kind);
        break;
    default:
        // A row that begins as the older one below it shows where the two part.
        if (std::size_t(Index) + 1 < versions.size())
            Text = displayable_utf8(
                differing_line(version.text, versions[std::size_t(Index) + 1].text));
        else
            Text = displayable_utf8(content_line(version.text));
        break;
    }
}

// An index outside the list changes nothing, so the memo and selected_ keep matching each other.
void TForm4::ListView1Select(TObject*, int Index) {
    const auto& versions = list_.versions();
    if (Index < 0 || std::size_t(Index) >= versions.size()) return;
    if (selected_ == std::size_t(Index)) return;
    selected_ = std::size_t(Index);
    Memo1->SetText(versions[std::size_t(Index)].text);
    gtk_widget_set_sensitive(RestoreBtn->widget(), TRUE);
}

// The row is selected first because RestoreBtnClick goes by selected_, not by Index.
void TForm4::ListView1Activate(TObject* Sender, int Index) {
    ListView1Select(Sender, Index);
    RestoreBtnClick(Sender);
}

void TForm4::RestoreBtnClick(TObject*) {
    if (!selected_) return;
    // A copy, so the choice does not depend on list_ once the window has closed.
    chosen_ = list_.versions()[*selected_].text;
    Hide();
}

// chosen_ stays empty as Load left it, so ShowDay returns no text. Escape ends the same way.
void TForm4::CloseBtnClick(TObject*) {
    Hide();
}

gboolean TForm4::on_key_press(GtkWidget*, GdkEventKey* event) {
    if (event->keyval != GDK_Escape) return FALSE;
    Hide();
    return TRUE;
}

} // namespace zorvik
