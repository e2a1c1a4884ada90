/*
 * Lists the diary's entries for a chosen period as one text, which can then be saved to a file or
 * printed. The make button reads the rows from the shared store into the memo; saving and printing
 * work on the memo's text and never go back to the store. `listed_range_` ties the steps together:
 * it holds the period of the listing shown, is dropped when the memo is empty, and supplies the
 * proposed file name, the page header and the PDF name.
 */
#include "unit2.h"

#include <filesystem>
#include <optional>

#include <gdk/gdkkeysyms.h>

#include "diary.h"
#include "diary_store.h"
#include "platform/accessible.h"
#include "platform/composition.h"
#include "platform/text_file.h"

namespace zorvik {

TForm2* Form2 = nullptr;

// The store is held by reference and must outlive the window. The handlers are attached last, once
// the controls they use exist.
TForm2::TForm2(DiaryStore& store) : TForm("/zorvik/unit2.ui", "Form2"), store_(store) {
    Panel1 = std::make_unique<TPanel>(widget("Panel1", GTK_TYPE_FIXED));
    Label1 = std::make_unique<TLabel>(widget("Label1", GTK_TYPE_LABEL));
    DateEdit1 = std::make_unique<TDateEdit>(widget("DateEdit1", GTK_TYPE_HBOX));
    DateEdit1->DateFormat = "yyyy-mm-dd";
    Label2 = std::make_unique<TLabel>(widget("Label2", GTK_TYPE_LABEL));
    DateEdit2 = std::make_unique<TDateEdit>(widget("DateEdit2", GTK_TYPE_HBOX));
    DateEdit2->DateFormat = "yyy-mm-dd";
    MakeBtn = std::make_unique<TButton>(widget("MakeBtn", GTK_TYPE_BUTTON));
    SaveBtn = std::make_unique<TButton>(widget("SaveBtn", GTK_TYPE_BUTTON));
    Memo1 = std::make_unique<TMemo>(widget("Memo1", GTK_TYPE_TEXT_VIEW));
    StatusBar1 = std::make_unique<TStatusBar>(widget("StatusBar1", GTK_TYPE_STATUSBAR));
    SaveDialog1 = std::make_unique<TSaveDialog>();
    SaveDialog1->DefaultExt = ".txt";
    PrintDialog1 = std::make_unique<TPrintDialog>();
    PrintDialog1->JobName = listing_print_job;
    PrintDialog1->KeepWithNext = [](std::string_view line) { return is_listing_header(line); };
    Position = TPosition::poMainFormCenter;
    DateEdit1->SetAccessibleNames("表示期間 開始日", "表示期間 開始日のカレンダー");
    DateEdit2->SetAccessibleNames("表示期間 終了日", "表示期間 終了日のカレンダー");
    set_accessible_name(Memo1->widget(), "一覧");

    // Tab order within the panel: the two dates, then the two buttons.
    set_focus_chain(Panel1->widget(), {widget("DateEdit1"), widget("DateEdit2"), MakeBtn->widget(),
                                       SaveBtn->widget()});
    escape_ = connect<&TForm2::on_key_press>(window(), "key-press-event", this);
    memo_popup_ = connect<&TForm2::on_memo_popup>(Memo1->widget(), "populate-popup", this);

    OnShow = [this](TObject* s) { FormShow(s); };
    MakeBtn->OnClick = [this](TObject* s) { MakeBtnClick(s); };
    SaveBtn->OnClick = [this](TObject* s) { SaveBtnClick(s); };
    Memo1->OnChange = [this](TObject* s) { Memo1Change(s); };
}

TForm2::~TForm2() {
    // Cleared only when it points to this window, so destroying another instance leaves it alone.
    if (Form2 == this) Form2 = nullptr;
}

gboolean TForm2::on_key_press(GtkWidget*, GdkEventKey* event) {
    // The default mask leaves out Caps Lock and Num Lock, so Ctrl+P works with either on, while
    // Ctrl+Shift+P does not match. Escape is accepted with any modifiers.
    auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    bool print = modifiers == GDK_CONTROL_MASK && gdk_keyval_to_lower(event->keyval) == GDK_p;
    if (!print && event->keyval != GDK_Escape) return FALSE;
    // While composing, Escape is the input method's: it drops the composition.
    if (ImComposition::InputMethodTakes(window(), event)) return TRUE;
    if (print)
        PrintListing();
    else
        Hide();
    return TRUE;
}

void TForm2::on_memo_popup(GtkTextView*, GtkMenu* menu) {
    GtkWidget* item = append_popup_items(menu, {"印刷..."})[0];
    gtk_widget_set_sensitive(item, !Memo1->Empty());
    // GTK builds a new menu for each popup, so the item is connected anew each time.
    print_item_ = connect<&TForm2::on_print_item>(item, "activate", this);
}

void TForm2::on_print_item(GtkMenuItem*) {
    PrintListing();
}

void TForm2::Memo1Change(TObject*) {
    // A change that leaves some text keeps the period.
    if (Memo1->Empty()) listed_range_.reset();
}

void TForm2::FormShow(TObject*) {
    // Each showing resets the period to the last month: on 2021-10-24 it runs from 2021-09-24 to
    // 2021-10-24. The listing itself is not touched.
    DateEdit1->SetDate(inc_month(now(), -1));
    DateEdit2->SetDate(now());
}

void TForm2::MakeBtnClick(TObject*) {
    std::string first_day = day_text(DateEdit1->Date());
    std::string last_day = day_text(DateEdit2->Date());
    // Appended items reach the text area together, also when a row fails to read.
    std::optional<TMemo::Batch> lines;
    // The first callback has to run before any row, because the second dereferences `lines`.
    // Clearing there rather than up front keeps the old listing and its period when the store
    // fails before that point.
    store_.PeriodRows(
        first_day, last_day,
        [&] {
            Memo1->Clear();
            // Set after the clearing, since a change event on the emptied memo runs Memo1Change,
            // which would drop a period set earlier.
            listed_range_ = ListingRange{first_day, last_day};
            lines.emplace(*Memo1);
        },
        [&](TDateTime date, const std::string& text) {
            lines->Append(listing_header(date));
            lines->Append(text);
            lines->Append("");
        });
    // Ends the batch before the memo is checked and scrolled, so both see the appended rows. A
    // period without entries leaves the memo empty and so has no range.
    lines.reset();
    if (Memo1->Empty()) listed_range_.reset();
    save_name_.Listed(listed_range_);
    Memo1->ScrollToStart();
}

void TForm2::SaveBtnClick(TObject*) {
    SaveDialog1->FileName = save_name_.Proposed(g_get_home_dir());
    if (!SaveDialog1->Execute(window())) return;
    save_text_file(SaveDialog1->FileName, Memo1->Text());
    // Reached only after the dialog was confirmed and the write has returned.
    save_name_.Saved(SaveDialog1->FileName);
}

void TForm2::PrintListing() {
    // The menu item is greyed out for an empty memo, but Ctrl+P arrives here regardless.
    if (Memo1->Empty()) return;
    PrintDialog1->Header = listing_page_header(listed_range_);
    PrintDialog1->FileName =
        (std::filesystem::path(g_get_home_dir()) / listing_pdf_name(listed_range_)).string();
    // The text area's own font, which draws Japanese, at the size of print.
    if (const PangoFontDescription* font = gtk_widget_get_style(Memo1->widget())->font_desc)
        if (const char* family = pango_font_description_get_family(font))
            PrintDialog1->FontFamily = family;
    PrintDialog1->Execute(window(), Memo1->Text());
}

} // namespace zorvik
