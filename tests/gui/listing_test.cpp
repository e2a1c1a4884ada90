// The listing window: opening it, listing a range of days and saving the listing.
#include <sys/stat.h>

#include "app_fixture.h"
#include "engine_file.h"
#include "platform/date_time.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

// Drives the listing window as a user would and checks the text it makes and the files it saves.
// The fixture stores a small diary, starts the program and shows Form2; a test then sets the two
// date fields, clicks MakeBtn and reads the result from Memo1. Saving takes whatever Memo1 holds
// at that moment, listed or typed. Answers to the chooser and its questions are set up before the
// click on SaveBtn, because both dialogs come and go within that click. Reported failures gather
// in `errors` for the whole test.
class Listing : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The rows go in before start(), so the program finds them when it opens the diary. They
        // cover two entries on one day, an empty entry and a text that reads as a number.
        make_diary(db_path(), {{"2021-10-24", "a\nb\n"},
                               {"2021-10-25", "first of two\n"},
                               {"2021-10-25", "second of two\n"},
                               {"2021-10-26", ""},
                               // Stored by another program as text, the engine keeps a number.
                               {"2021-10-27", "007\n"}});
        // With no line feed at its end, this entry shows that the listing adds the same ending
        // whatever the text ends with.
        Db(db_path()).exec("INSERT INTO MyDb(date, diary) VALUES('2021-10-28', 'no line feed')");
        start();
        Form2->Show();
        pump();
    }
    // Takes text, not dates, so that a test can also pass an empty or unreadable field.
    void range(const std::string& first, const std::string& last) {
        Form2->DateEdit1->SetText(first);
        Form2->DateEdit2->SetText(last);
    }
    std::string listing() const { return Form2->Memo1->Text(); }
    void list() { click(*Form2->MakeBtn); }
};

// Each entry is its header line, the stored text as it stands, then two line feeds. "a\nb\n"
// therefore ends in three, "no line feed" in two, and the empty entry leaves just the two after
// its header.
const std::string full_listing = "**  2021-10-24 ( 日曜 ) **\na\nb\n\n\n"
                                 "**  2021-10-25 ( 月曜 ) **\nfirst of two\n\n\n"
                                 "**  2021-10-25 ( 月曜 ) **\nsecond of two\n\n\n"
                                 "**  2021-10-26 ( 火曜 ) **\n\n\n"
                                 "**  2021-10-27 ( 水曜 ) **\n7\n\n"
                                 "**  2021-10-28 ( 木曜 ) **\nno line feed\n\n";

} // namespace

TEST_F(Listing, ListsEveryEntryOfTheRangeUnderItsHeader) {
    range("2021-10-24", "2021-10-31");
    list();
    EXPECT_TRUE(errors.texts.empty());
    EXPECT_EQ(listing(), full_listing);
    // The cursor must stand at the start of the text, not at its end where the last entry was
    // added.
    GtkTextIter cursor;
    GtkTextBuffer* buffer = Form2->Memo1->buffer();
    gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
    EXPECT_EQ(gtk_text_iter_get_offset(&cursor), 0);
    // The listing's read ends its transaction: nothing holds the file while the window waits.
    EXPECT_TRUE(file_is_free(db_path()));
}

TEST_F(Listing, RangesReversedEqualAndEmptied) {
    // A first day after the last one selects nothing; the ends are not swapped and no error is
    // reported.
    range("2021-10-31", "2021-10-24");
    list();
    EXPECT_EQ(listing(), "");
    // Both ends belong to the range, so equal dates list that one day.
    range("2021-10-24", "2021-10-24");
    list();
    EXPECT_EQ(listing(), "**  2021-10-24 ( 日曜 ) **\na\nb\n\n\n");
    // An empty first field counts as 30 December 1899, before every stored day, so only the 24th
    // falls in the range.
    range("", "2021-10-24");
    list();
    EXPECT_EQ(listing(), "**  2021-10-24 ( 日曜 ) **\na\nb\n\n\n");
    range("2021-10-24", "");
    list();
    EXPECT_EQ(listing(), "") << "the range ends on 30 December 1899";
    // The first field last held 2021-10-24, so the range is again that single day.
    range("not a date", "2021-10-24");
    list();
    EXPECT_EQ(listing(), "**  2021-10-24 ( 日曜 ) **\na\nb\n\n\n")
        << "unreadable text stands for the last date read from the field";
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Listing, AnImpossibleStoredDateStopsTheListingAndKeepsWhatWasAppended) {
    stop();
    // Hour 25 cannot be converted. The row lies inside the range but after the 28th, so all six
    // good entries are already in the text area when the listing stops.
    Db(db_path()).exec("INSERT INTO MyDb(date, diary) VALUES('2021-10-29 25:00:00', 'x')");
    start();
    // The restart brings up the program without the listing window, which SetUp had shown for the
    // first run.
    Form2->Show();
    pump();
    range("2021-10-24", "2021-10-31");
    list();
    ASSERT_EQ(errors.messages().size(), 1u);
    EXPECT_EQ(errors.messages()[0], "25:0:0.0 is not a valid time specification");
    EXPECT_EQ(listing(), full_listing);
    EXPECT_TRUE(Form2->Visible());
}

TEST_F(Listing, SavesTheTextAreaUnderTheChosenName) {
    range("2021-10-24", "2021-10-31");
    list();
    answer_save_dialog(dir.file("notes"));
    click(*Form2->SaveBtn);
    // A name typed without an extension gets ".txt", unless a file of exactly that name exists, as
    // "plain" does below.
    EXPECT_EQ(read_file(dir.file("notes.txt")), full_listing);
    EXPECT_FALSE(std::filesystem::exists(dir.file("notes")));

    // The chooser proposes the last file; an existing name without extension is replaced once
    // the user says so.
    write_file(dir.file("plain"), "old");
    // Saving turns the carriage return into a line feed and ends the last line with one; the full
    // listing, which already ends so, gained nothing.
    Form2->Memo1->SetText("edited\rby hand");
    std::string folder, proposed;
    answer_save_dialog(dir.file("plain"), &folder, &proposed);
    {
        QuestionAnswer replace(GTK_RESPONSE_ACCEPT);
        click(*Form2->SaveBtn);
        EXPECT_TRUE(replace.answered());
    }
    EXPECT_EQ(folder, dir.path().string());
    EXPECT_EQ(proposed, dir.file("notes.txt"));
    EXPECT_EQ(read_file(dir.file("plain")), "edited\nby hand\n");

    // A typed "notes" would replace the "notes.txt" of the first save: the user said no.
    answer_save_dialog(dir.file("notes"));
    {
        QuestionAnswer keep(GTK_RESPONSE_CANCEL);
        // Refusing the replacement leads back to the chooser, so a second answer has to cancel it.
        // It waits until the question has been answered, or it could close the chooser before
        // "notes" was tried.
        answer_save_dialog("", nullptr, nullptr, [&] { return keep.answered(); });
        click(*Form2->SaveBtn);
        EXPECT_TRUE(keep.answered());
    }
    EXPECT_EQ(read_file(dir.file("notes.txt")), full_listing);

    // Cancelling writes nothing.
    answer_save_dialog("");
    click(*Form2->SaveBtn);
    EXPECT_EQ(read_file(dir.file("plain")), "edited\nby hand\n");
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Listing, TheSaveChooserProposesTheRangesNameAtHomeThenTheSavedFile) {
    // Links in the home path are resolved, as the folder is compared as plain text.
    const std::string home = std::filesystem::canonical(g_get_home_dir()).string();
    std::string folder, proposed;
    // No "表示" has made the text yet.
    Form2->Memo1->SetText("typed\n");
    answer_save_dialog("", &folder, &proposed);
    click(*Form2->SaveBtn);
    EXPECT_EQ(folder, home);
    EXPECT_EQ(proposed, home + "/zorvik-listing.txt");

    range("2021-10-24", "2021-10-31");
    list();
    answer_save_dialog(dir.file("october.txt"), &folder, &proposed);
    click(*Form2->SaveBtn);
    // The cancelled chooser above has not changed the proposed folder.
    EXPECT_EQ(folder, home);
    EXPECT_EQ(proposed, home + "/zorvik-2021-10-24-2021-10-31.txt");
    EXPECT_EQ(read_file(dir.file("october.txt")), full_listing);

    // After a save: that file, until a new "表示" proposes its range in that folder.
    answer_save_dialog("", &folder, &proposed);
    click(*Form2->SaveBtn);
    EXPECT_EQ(folder, dir.path().string());
    EXPECT_EQ(proposed, dir.file("october.txt"));
    range("2021-10-25", "2021-10-31");
    list();
    answer_save_dialog("", &folder, &proposed);
    click(*Form2->SaveBtn);
    EXPECT_EQ(folder, dir.path().string());
    // The folder comes from the last save, the name from the new range.
    EXPECT_EQ(proposed, dir.file("zorvik-2021-10-25-2021-10-31.txt"));
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Listing, SaveFailuresAreReportedAndTheWindowStaysUsable) {
    Form2->Memo1->SetText("text\n");
    // A dangling link into a missing folder: the chooser accepts the name, the file cannot be made.
    std::string missing = dir.file("out.txt");
    std::filesystem::create_symlink(dir.file("no-such-folder/out.txt"), missing);
    answer_save_dialog(missing);
    {
        // The link is there, so the chooser asks before it goes on.
        QuestionAnswer replace(GTK_RESPONSE_ACCEPT);
        click(*Form2->SaveBtn);
        EXPECT_EQ(replace.text,
                  "A file named \"out.txt\" already exists.  Do you want to replace it?");
    }
    ASSERT_EQ(errors.messages().size(), 1u);
    EXPECT_EQ(errors.messages()[0], "Unable to create file \"" + missing + "\"");

    answer_save_dialog("/dev/full");
    {
        // The device exists, so the question comes here too. It can be opened but refuses every
        // write, which gives the write error instead of the create error.
        QuestionAnswer replace(GTK_RESPONSE_ACCEPT);
        click(*Form2->SaveBtn);
    }
    ASSERT_EQ(errors.messages().size(), 2u);
    EXPECT_EQ(errors.messages()[1], "Stream write error");
    EXPECT_TRUE(Form2->Visible());
    range("2021-10-24", "2021-10-24");
    list();
    EXPECT_EQ(listing(), "**  2021-10-24 ( 日曜 ) **\na\nb\n\n\n");
}

TEST_F(Listing, TheButtonOpensTheWindowModallyOnTheDefaultRangeAndReopensKeepingTheListing) {
    // SetUp shows the window directly; it must be hidden before the button can open it.
    Form2->Hide();
    pump();
    std::string first, last;
    with_listing_window([&] {
        EXPECT_TRUE(gtk_window_get_modal(Form2->window()));
        first = Form2->DateEdit1->Text();
        last = Form2->DateEdit2->Text();
        range("2021-10-24", "2021-10-24");
        list();
    });
    EXPECT_EQ(first, day_text(inc_month(now(), -1)));
    EXPECT_EQ(last, day_text(now()));
    with_listing_window([&] {
        // Reopening sets the dates back to the default range, although range() had changed them,
        // while the text stays.
        EXPECT_EQ(Form2->DateEdit1->Text(), day_text(inc_month(now(), -1)));
        EXPECT_EQ(listing(), "**  2021-10-24 ( 日曜 ) **\na\nb\n\n\n");
    });
    EXPECT_TRUE(Form1->Visible());
}

TEST_F(Listing, TheWindowHasItsLayout) {
    int w = 0, h = 0;
    // These are the sizes at 96 dpi, which the tests for higher densities scale.
    gtk_window_get_size(Form2->window(), &w, &h);
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 345);
    EXPECT_FALSE(gtk_window_get_resizable(Form2->window()));
    EXPECT_STREQ(gtk_window_get_title(Form2->window()), "一覧表示");
    GdkRectangle make = bounds_in_window(Form2->MakeBtn->widget());
    EXPECT_EQ(make.x, 336);
    EXPECT_EQ(make.y, 24);
    GdkRectangle memo = bounds_in_window(Form2->widget("Memo1Scroll"));
    EXPECT_EQ(memo.y, 64);
    // The text area spans 64 to 328, leaving 17 pixels below it.
    EXPECT_EQ(memo.height, 264);
}
