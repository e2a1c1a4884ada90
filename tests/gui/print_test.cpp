// Printing the listing window's text: the pages GTK's print operation makes of it, read back from
// the PDF with pdftotext, its failures, and the print dialog itself.
#include <cctype>
#include <cstdio>
#include <sstream>

#include <gdk/gdkkeysyms.h>

#include "app_fixture.h"
#include "platform/date_time.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

// The text of the PDF's pages (all of them when `page` is 0), each page ended by a form feed.
std::string pdf_text(const std::string& pdf, int page = 0) {
    std::string out = pdf + ".txt";
    std::string pages;
    if (page)
        pages.append(" -f ")
            .append(std::to_string(page))
            .append(" -l ")
            .append(std::to_string(page));
    std::string command = "pdftotext -enc UTF-8" + pages + " '" + pdf + "' '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string text = read_file(out);
    std::remove(out.c_str());
    return text;
}

int page_count(const std::string& text) {
    return int(std::count(text.begin(), text.end(), '\f'));
}

// Without white space: pdftotext gives a blank where the glyphs stand apart, and none where
// they stand close.
std::string normalised(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

// A header line as pdftotext gives it.
bool header_line(const std::string& line) {
    std::string compact = normalised(line);
    return compact.starts_with("**") && compact.ends_with("曜)**");
}

std::vector<std::string> visible_lines(const std::string& page) {
    std::vector<std::string> lines;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);)
        if (!normalised(line).empty()) lines.push_back(normalised(line));
    return lines;
}

// A listing text of `entries` days from 2021-01-01, the n-th entry of 1 + n % `cycle` lines.
std::string listing_text(int entries, int cycle, int line_length = 40) {
    std::string text;
    TDateTime first = encode_date(2021, 1, 1);
    for (int n = 0; n < entries; ++n) {
        text += listing_header(first + n) + "\n";
        for (int line = 0; line <= n % cycle; ++line) {
            std::string words = std::string("entry ")
                                    .append(std::to_string(n))
                                    .append(" line ")
                                    .append(std::to_string(line));
            while (int(words.size()) < line_length)
                words += " 日記の本文";
            text += words + "\n";
        }
        text += "\n";
    }
    return text;
}

class Print : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        make_diary(db_path(), {{"2021-10-24", "日曜日。朝はパンを焼いた。\nEvening: a walk.\n"},
                               {"2021-10-25", "図書館で本を三冊借りた。\n"},
                               {"2021-10-27", "Long call with Mika.\n"}});
        start();
        Form2->Show();
        pump();
        pdf = dir.file("listing.pdf");
        Form2->PrintDialog1->ExportFileName = pdf;
    }
    void list(const std::string& first, const std::string& last) {
        Form2->DateEdit1->SetText(first);
        Form2->DateEdit2->SetText(last);
        click(*Form2->MakeBtn);
    }
    void ctrl_p() { press_key(Form2->Memo1->widget(), GDK_p, GDK_CONTROL_MASK); }

    // The text area's right-click menu, as the text view fills it.
    GtkWidget* print_item() {
        menu = TopLevelPtr<GtkWidget>::adopt(gtk_menu_new());
        g_signal_emit_by_name(Form2->Memo1->widget(), "populate-popup", menu.get());
        GtkWidget* found = nullptr;
        GListPtr items(gtk_container_get_children(GTK_CONTAINER(menu.get())));
        for (GList* item = items.get(); item; item = item->next) {
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
            if (child && GTK_IS_LABEL(child) &&
                std::string(gtk_label_get_text(GTK_LABEL(child))) == "印刷...")
                found = GTK_WIDGET(item->data);
        }
        return found;
    }

    std::string pdf;
    TopLevelPtr<GtkWidget> menu;
};

} // namespace

TEST_F(Print, APrintedListingHoldsItsHeadersTextRangeAndPageNumbers) {
    list("2021-10-24", "2021-10-31");
    ctrl_p();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    std::string text = pdf_text(pdf);
    EXPECT_EQ(page_count(text), 1);
    EXPECT_EQ(normalised(text), normalised("2021-10-24 〜 2021-10-31\n"
                                           "**  2021-10-24 ( 日曜 ) **\n"
                                           "日曜日。朝はパンを焼いた。\nEvening: a walk.\n"
                                           "**  2021-10-25 ( 月曜 ) **\n図書館で本を三冊借りた。\n"
                                           "**  2021-10-27 ( 水曜 ) **\nLong call with Mika.\n"
                                           "1 / 1"));
    EXPECT_EQ(Form2->PrintDialog1->FileName,
              std::string(g_get_home_dir()) + "/zorvik-2021-10-24-2021-10-31.pdf");
    EXPECT_EQ(Form2->PrintDialog1->JobName, "Zorvik 一覧");
    EXPECT_TRUE(boxes.error_messages.empty());
    EXPECT_TRUE(errors.texts.empty());

    // What is printed is the text as it stands; once the text area has been emptied, no range.
    gtk_text_buffer_set_text(Form2->Memo1->buffer(), "", -1);
    gtk_text_buffer_set_text(Form2->Memo1->buffer(), "typed by hand", -1);
    ctrl_p();
    EXPECT_EQ(normalised(pdf_text(pdf)), normalised("typed by hand 1 / 1"));
    EXPECT_EQ(Form2->PrintDialog1->FileName, std::string(g_get_home_dir()) + "/zorvik-listing.pdf");

    // The range is the last listing's, also when the user edits it afterwards.
    list("2021-10-25", "2021-10-25");
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(Form2->Memo1->buffer(), &end);
    gtk_text_buffer_insert(Form2->Memo1->buffer(), &end, "追記\n", -1);
    ctrl_p();
    EXPECT_EQ(normalised(pdf_text(pdf)),
              normalised("2021-10-25 〜 2021-10-25 **  2021-10-25 ( 月曜 ) ** "
                         "図書館で本を三冊借りた。 追記 1 / 1"));
}

TEST_F(Print, LongLinesWrapAndAHeaderLineNeverEndsAPage) {
    // Entries of one to seven lines put their header lines at every place of a page.
    Form2->Memo1->SetText(listing_text(150, 7, 200));
    ctrl_p();
    std::string text = pdf_text(pdf);
    int pages = page_count(text);
    ASSERT_GT(pages, 5);
    std::size_t checked = 0;
    for (int page = 1; page <= pages; ++page) {
        std::vector<std::string> lines = visible_lines(pdf_text(pdf, page));
        ASSERT_GE(lines.size(), 2u) << "page " << page;
        EXPECT_EQ(lines.back(), normalised(std::to_string(page) + " / " + std::to_string(pages)));
        const std::string& last = lines[lines.size() - 2];
        EXPECT_FALSE(header_line(last)) << "page " << page << " ends with " << last;
        checked += lines.size() - 1;
    }
    // Every line of 200 characters wraps: nothing is cut at the right edge.
    EXPECT_GT(checked, std::size_t(150 * 5));
    std::string all = normalised(text);
    for (int n : {0, 77, 149})
        EXPECT_NE(
            all.find(normalised(
                std::string("entry ").append(std::to_string(n)).append(" line 0 日記の本文"))),
            std::string::npos);
    EXPECT_NE(all.find("entry146line6"), std::string::npos);
    EXPECT_EQ(int(std::count(text.begin(), text.end(), '*')), 150 * 4);
}

TEST_F(Print, ATenYearListingPaginatesInStepsOfAtMost50ms) {
    Form2->Memo1->SetText(listing_text(3650, 5));
    ctrl_p();
    const TPrintDialog::Timing& timing = Form2->PrintDialog1->LastTiming();
    EXPECT_GT(timing.pages, 100);
    // In processor time: the machine's load must not make this test fail, nor hide a slow step.
    EXPECT_LE(timing.longest_step_cpu_ms, 50.0);
    std::string last = normalised(pdf_text(pdf, timing.pages));
    EXPECT_NE(last.find("entry3649line"), std::string::npos) << last;
    EXPECT_TRUE(last.ends_with(std::to_string(timing.pages) + "/" + std::to_string(timing.pages)))
        << last;
    EXPECT_TRUE(boxes.error_messages.empty());
}

TEST_F(Print, CancelInGtksProgressStopsThePrintWithoutAnError) {
    Form2->Memo1->SetText(listing_text(3650, 5));
    // GTK shows its progress a moment after the print starts, with a Cancel button.
    bool cancelled = false;
    auto cancel = [](gpointer data) -> gboolean {
        GListPtr windows(gtk_window_list_toplevels());
        for (GList* item = windows.get(); item; item = item->next)
            if (GTK_IS_MESSAGE_DIALOG(item->data) &&
                gtk_widget_get_visible(GTK_WIDGET(item->data))) {
                gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CANCEL);
                *static_cast<bool*>(data) = true;
                return FALSE;
            }
        return TRUE;
    };
    guint source = g_timeout_add(20, cancel, &cancelled);
    ctrl_p();
    if (!cancelled) g_source_remove(source);
    ASSERT_TRUE(cancelled) << "no progress was shown";
    EXPECT_TRUE(boxes.error_messages.empty());
    EXPECT_TRUE(errors.texts.empty());
    EXPECT_TRUE(Form2->Visible());
}

TEST_F(Print, AFailingPrintShowsGtksMessageAndLeavesTheWindowAsItWas) {
    list("2021-10-24", "2021-10-31");
    std::string before = Form2->Memo1->Text();
    Form2->PrintDialog1->ExportFileName = dir.file("no-such-folder/listing.pdf");
    ctrl_p();
    ASSERT_EQ(boxes.error_messages.size(), 1u);
    EXPECT_FALSE(boxes.error_messages[0].empty());
    EXPECT_TRUE(errors.texts.empty()) << "nothing in the diary is at risk";
    EXPECT_TRUE(Form2->Visible());
    EXPECT_EQ(Form2->Memo1->Text(), before);
    EXPECT_FALSE(std::filesystem::exists(dir.file("no-such-folder")));
}

TEST_F(Print, AnEmptyTextAreaPrintsNothing) {
    GtkWidget* item = print_item();
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(item));
    ctrl_p();
    EXPECT_FALSE(std::filesystem::exists(pdf));
    list("2021-10-31", "2021-10-24");
    ctrl_p();
    EXPECT_FALSE(std::filesystem::exists(pdf)) << "a listing without entries is empty";

    list("2021-10-24", "2021-10-24");
    item = print_item();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(gtk_widget_get_sensitive(item));
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    pump();
    EXPECT_NE(normalised(pdf_text(pdf)).find("2021-10-24(日曜)"), std::string::npos);
    EXPECT_TRUE(boxes.error_messages.empty());
}

namespace {

// Answers GTK's print dialog once its printers are in and one is chosen: `change` may alter the
// dialog first; the chosen printer's name and the page setup that the dialog showed are kept.
struct PrintDialogAnswer {
    std::function<void(GtkWidget*)> change;
    std::string printer;
    GtkPageOrientation orientation = GTK_PAGE_ORIENTATION_PORTRAIT;
    bool answered = false;

    PrintDialogAnswer() { g_timeout_add(20, &PrintDialogAnswer::poll, this); }

    static gboolean poll(gpointer data) {
        auto* self = static_cast<PrintDialogAnswer*>(data);
        GtkWidget* dialog = nullptr;
        GListPtr windows(gtk_window_list_toplevels());
        for (GList* item = windows.get(); item; item = item->next)
            if (std::string(G_OBJECT_TYPE_NAME(item->data)) == "GtkPrintUnixDialog" &&
                gtk_widget_get_visible(GTK_WIDGET(item->data)))
                dialog = GTK_WIDGET(item->data);
        if (!dialog) return TRUE;
        GtkWidget* print = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        if (!print || !gtk_widget_is_sensitive(print)) return TRUE;
        GObject* printer = nullptr;
        g_object_get(dialog, "selected-printer", &printer, nullptr);
        if (!printer) return TRUE;
        gchar* name = nullptr;
        g_object_get(printer, "name", &name, nullptr);
        self->printer = name ? name : "";
        g_free(name);
        g_object_unref(printer);
        GtkPageSetup* setup = nullptr;
        g_object_get(dialog, "page-setup", &setup, nullptr);
        if (setup) {
            self->orientation = gtk_page_setup_get_orientation(setup);
            g_object_unref(setup);
        }
        if (self->change) self->change(dialog);
        self->answered = true;
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        return FALSE;
    }
};

} // namespace

TEST_F(Print, TheDialogPrintsToThePdfItProposesAndKeepsItsSettingsForTheRun) {
    Form2->PrintDialog1->ExportFileName.clear();
    list("2021-10-24", "2021-10-31");
    std::string proposed = std::string(g_get_home_dir()) + "/zorvik-2021-10-24-2021-10-31.pdf";
    {
        PrintDialogAnswer answer;
        answer.change = [](GtkWidget* dialog) {
            GtkPageSetup* setup = gtk_page_setup_new();
            gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_LANDSCAPE);
            g_object_set(dialog, "page-setup", setup, nullptr);
            g_object_unref(setup);
        };
        ctrl_p();
        ASSERT_TRUE(answer.answered);
        EXPECT_EQ(answer.printer, g_dgettext("gtk20", "Print to File"));
        EXPECT_EQ(answer.orientation, GTK_PAGE_ORIENTATION_PORTRAIT);
    }
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(proposed); }));
    EXPECT_NE(normalised(pdf_text(proposed)).find("図書館で本を三冊借りた。"), std::string::npos);
    EXPECT_TRUE(boxes.error_messages.empty());

    // The next print starts from this one's settings, and proposes the file anew.
    std::filesystem::remove(proposed);
    PrintDialogAnswer again;
    ctrl_p();
    ASSERT_TRUE(again.answered);
    EXPECT_EQ(again.orientation, GTK_PAGE_ORIENTATION_LANDSCAPE);
    EXPECT_EQ(again.printer, g_dgettext("gtk20", "Print to File"));
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(proposed); }));
    std::filesystem::remove(proposed);
}

TEST_F(Print, AFileThatCannotBeWrittenIsReportedInOneBoxWithGtksMessage) {
    Form2->PrintDialog1->ExportFileName.clear();
    Form2->Memo1->SetText("typed by hand\n");
    // The proposed file is a link into a folder that is not there.
    std::string proposed = std::string(g_get_home_dir()) + "/zorvik-listing.pdf";
    std::filesystem::create_symlink(dir.file("no-such-folder/listing.pdf"), proposed);
    PrintDialogAnswer answer;
    // GTK asks before it replaces what is there.
    QuestionAnswer replace(GTK_RESPONSE_ACCEPT);
    ctrl_p();
    pump();
    std::filesystem::remove(proposed);
    ASSERT_TRUE(answer.answered);
    EXPECT_TRUE(replace.answered());
    ASSERT_EQ(boxes.error_messages.size(), 1u);
    EXPECT_NE(boxes.error_messages[0].find("zorvik-listing.pdf"), std::string::npos)
        << boxes.error_messages[0];
    EXPECT_TRUE(errors.texts.empty());
    // GTK's own box is gone: the user answers one.
    GListPtr windows(gtk_window_list_toplevels());
    for (GList* item = windows.get(); item; item = item->next)
        EXPECT_FALSE(GTK_IS_MESSAGE_DIALOG(item->data) &&
                     gtk_widget_get_visible(GTK_WIDGET(item->data)));
    EXPECT_TRUE(Form2->Visible());
    EXPECT_EQ(Form2->Memo1->Text(), "typed by hand\n");
}
