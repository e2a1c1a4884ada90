/*
 * Drives the save dialog through its real GTK chooser and checks the name it hands back. Execute()
 * returns after the chooser has been answered, so a test first sets up its answer objects (one for
 * the chooser and, where needed, one for the question about replacing), then calls execute(), then
 * looks at what they saw and at FileName. The fixture supplies a shown parent window, a temporary
 * folder and a new dialog, and ends by checking that no chooser is left up. The last test calls
 * the default extension rule directly, without a window.
 */
#include <algorithm>
#include <filesystem>

#include "gui_support.h"
#include "platform/gobject_ptr.h"
#include "platform/save_dialog.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

// Returns a visible file chooser with the dialog's title, or null when none is up. The title must
// be the one chooser_answer waits for, or the check in TearDown would pass with a chooser still
// open.
GtkWidget* find_chooser() {
    GtkWidget* found = nullptr;
    GListPtr windows(gtk_window_list_toplevels());
    for (GList* l = windows.get(); l; l = l->next) {
        auto* window = static_cast<GtkWidget*>(l->data);
        const gchar* title = gtk_window_get_title(GTK_WINDOW(window));
        // A window may have no title, and a std::string must not be made from null, so the title
        // is tested before it is compared.
        if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(window) && title &&
            std::string(title) == "Save file as")
            found = window;
    }
    return found;
}

// Answers the chooser once it is up: `answer` returns the response to give it, or 0 to be asked
// again on the next round (for a chooser still settling into its folder).
DialogAnswer chooser_answer(std::function<int(GtkFileChooser*)> answer) {
    return DialogAnswer(GTK_TYPE_FILE_CHOOSER_DIALOG, "Save file as",
                        [answer = std::move(answer)](GtkWindow* dialog) {
                            int response = answer(GTK_FILE_CHOOSER(dialog));
                            // GTK's own response codes are negative, which leaves 0 free to mean
                            // "not yet".
                            if (response == 0) return false;
                            gtk_dialog_response(GTK_DIALOG(dialog), response);
                            return true;
                        });
}

// Types `name` (a full path) into the chooser and presses Save.
DialogAnswer save_as(const std::string& name) {
    // The name is captured by value: the caller's string may be a temporary that is gone when the
    // chooser comes up.
    return chooser_answer([name](GtkFileChooser* chooser) {
        gtk_file_chooser_set_current_name(chooser, name.c_str());
        return int(GTK_RESPONSE_ACCEPT);
    });
}

class SaveDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Where the chooser records the files chosen; the test HOME starts out empty.
        std::filesystem::create_directories(std::filesystem::path(g_get_home_dir()) /
                                            ".local/share");
        parent_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_widget_show(parent_);
        pump();
    }
    // The pump lets the destruction finish before the search for a chooser left behind, which
    // would otherwise show up in the next test.
    void TearDown() override {
        gtk_widget_destroy(parent_);
        pump();
        EXPECT_EQ(find_chooser(), nullptr);
    }

    bool execute() { return dialog_.Execute(GTK_WINDOW(parent_)); }

    TempDir dir_;
    GtkWidget* parent_ = nullptr;
    TSaveDialog dialog_;
};

TEST_F(SaveDialogTest, IsASaveChooserWithoutFilterThatAsksBeforeReplacing) {
    // Shows that the checks in the callback ran at all. Without it, an Execute() that returned
    // false without a chooser would pass unnoticed.
    bool looked = false;
    auto answer = chooser_answer([&](GtkFileChooser* chooser) {
        looked = true;
        EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
        EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        EXPECT_EQ(filters, nullptr);
        // The list belongs to the caller, though the filters in it do not. Freeing null is
        // allowed, so the expected empty list needs no special case.
        g_slist_free(filters);
        GtkDialog* dialog = GTK_DIALOG(chooser);
        GtkWidget* save = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_ACCEPT);
        GtkWidget* cancel = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_CANCEL);
        EXPECT_TRUE(save && cancel);
        // EXPECT_TRUE carries on after a failure, so the buttons are tested again before their
        // labels are read.
        if (save && cancel) {
            EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(save)), GTK_STOCK_SAVE);
            EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(cancel)), GTK_STOCK_CANCEL);
        }
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), GTK_WINDOW(parent_));
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(chooser)));
        return int(GTK_RESPONSE_CANCEL);
    });
    // A name set beforehand shows that cancelling leaves FileName as it was.
    dialog_.FileName = dir_.file("kept.txt");
    EXPECT_FALSE(execute());
    EXPECT_TRUE(looked);
    EXPECT_EQ(dialog_.FileName, dir_.file("kept.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(SaveDialogTest, ANameWithoutExtensionGetsTxtUnlessThatFileExists) {
    struct Case {
        const char* typed;
        bool exists;
        const char* chosen;
    } cases[] = {
        {"notes", false, "notes.txt"},
        {"notes", true, "notes"},
        {"notes.md", false, "notes.md"},
        {"notes.", false, "notes."},
    };
    // Each case in a folder of its own, and every folder kept to the end: the chooser opens on
    // the folder of the case before.
    int n = 0;
    // An existing "notes" is taken as typed, since the user may mean that very file. "notes."
    // stays as it is too: its final dot already counts as an extension, so it does not become
    // "notes..txt".
    for (const auto& c : cases) {
        std::filesystem::path dir = dir_.path() / ("case" + std::to_string(n++));
        std::filesystem::create_directory(dir);
        if (c.exists) write_file((dir / c.typed).string(), "old");
        auto answer = save_as((dir / c.typed).string());
        // Set up for each case, even those where no question is due: comparing answered() with
        // c.exists then also catches a question asked needlessly.
        QuestionAnswer replace(GTK_RESPONSE_ACCEPT);
        EXPECT_TRUE(execute()) << c.typed;
        EXPECT_EQ(replace.answered(), c.exists) << c.typed;
        EXPECT_TRUE(answer.answered());
        EXPECT_EQ(dialog_.FileName, (dir / c.chosen).string()) << c.typed;
    }
}

TEST_F(SaveDialogTest, AsksBeforeReplacingAFileAndANoGoesBackToTheChooser) {
    struct Case {
        const char* typed;
        const char* existing;
        const char* asked_about;
    } cases[] = {
        {"notes", "notes", "notes"},         // the chooser's own question
        {"notes", "notes.txt", "notes.txt"}, // the name the default extension makes
        {"list.txt", "list.txt", "list.txt"},
    };
    std::vector<std::string> first_buttons;
    int n = 0;
    // In the second case the typed "notes" is free, but the name made from it, "notes.txt", is
    // taken. The question must name the file that would be lost, not the text typed.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " over " + c.existing);
        std::filesystem::path dir = dir_.path() / ("case" + std::to_string(n++));
        std::filesystem::create_directory(dir);
        std::string typed = (dir / c.typed).string(), existing = (dir / c.existing).string();
        write_file(existing, "old");
        {
            // No: the chooser is back, here to be cancelled.
            auto answer = save_as(typed);
            QuestionAnswer no(GTK_RESPONSE_CANCEL);
            // Two answers wait for the same chooser. This one gives 0 until the question has been
            // refused, so it cannot cancel the chooser before Save has been pressed.
            auto cancel = chooser_answer(
                [&](GtkFileChooser*) { return no.answered() ? int(GTK_RESPONSE_CANCEL) : 0; });
            EXPECT_FALSE(execute());
            // The text and buttons checked below exist once the question has been seen, so the
            // test stops here without it.
            ASSERT_TRUE(no.answered());
            EXPECT_EQ(no.text, "A file named \"" + std::string(c.asked_about) +
                                   "\" already exists.  Do you want to replace it?");
            EXPECT_EQ(no.secondary_text, "The file already exists in \"" + dir.filename().string() +
                                             "\".  Replacing it will overwrite its contents.");
            // The same buttons as the chooser's own question.
            if (first_buttons.empty()) first_buttons = no.buttons;
            EXPECT_EQ(no.buttons, first_buttons);
            EXPECT_NE(std::find(no.buttons.begin(), no.buttons.end(), "_Replace"),
                      no.buttons.end());
        }
        {
            // The same name once more, now with a yes. The answers of the first round went with
            // their scope and cannot interfere.
            auto answer = save_as(typed);
            QuestionAnswer yes(GTK_RESPONSE_ACCEPT);
            EXPECT_TRUE(execute());
            EXPECT_TRUE(yes.answered());
            EXPECT_EQ(dialog_.FileName, existing);
        }
        EXPECT_EQ(read_file(existing), "old") << "the dialog itself writes nothing";
    }
}

TEST_F(SaveDialogTest, FirstOpensOnTheHomeFolderWhereABareNameGoes) {
    std::string folder;
    auto answer = chooser_answer([&](GtkFileChooser* chooser) {
        GCharPtr current(gtk_file_chooser_get_current_folder(chooser));
        // The folder can still be null while the chooser loads, hence another round. Both returns
        // must be int for the lambda's return type to be deduced.
        if (!current) return 0;
        folder = current.get();
        gtk_file_chooser_set_current_name(chooser, "bare");
        return int(GTK_RESPONSE_ACCEPT);
    });
    ASSERT_TRUE(execute());
    EXPECT_EQ(folder, g_get_home_dir());
    EXPECT_EQ(dialog_.FileName, std::string(g_get_home_dir()) + "/bare.txt");
}

TEST_F(SaveDialogTest, OpensAgainOnTheLastChosenFolderAndFile) {
    {
        // The scope ends this answer before the next one is set up, so the second chooser is not
        // saved by it.
        auto answer = save_as(dir_.file("notes"));
        ASSERT_TRUE(execute());
    }
    std::string folder, proposed;
    auto look = chooser_answer([&](GtkFileChooser* chooser) {
        GCharPtr current(gtk_file_chooser_get_current_folder(chooser));
        GCharPtr name(gtk_file_chooser_get_filename(chooser));
        // Waits for both values, as the folder may be known before the proposed file is selected.
        if (!current || !name) return 0;
        folder = current.get();
        proposed = name.get();
        return int(GTK_RESPONSE_CANCEL);
    });
    EXPECT_FALSE(execute());
    EXPECT_EQ(folder, dir_.path().string());
    EXPECT_EQ(proposed, dir_.file("notes.txt"));
    EXPECT_EQ(dialog_.FileName, dir_.file("notes.txt"));
}

// A dot counts as an extension by its place: the one in the folder name "a.b" and the one that
// begins ".profile" do not. A name that already exists, such as "folder", is left alone.
TEST(DefaultExtension, AppliesToNamesWithoutExtensionThatNameNothing) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    // A link to nothing. A check that follows links would find no file there and add the
    // extension, yet the name itself is taken.
    std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "link");
    struct Case {
        std::string name, expected;
    } cases[] = {
        {dir.file("notes"), dir.file("notes.txt")},
        {dir.file("a.b") + "/notes", dir.file("a.b") + "/notes.txt"},
        {dir.file(".profile"), dir.file(".profile.txt")},
        {dir.file("list.txt"), dir.file("list.txt")},
        {dir.file("folder"), dir.file("folder")},
        {dir.file("link"), dir.file("link")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(with_default_extension(c.name, ".txt"), c.expected);
    // The extension may be given without its dot, and an empty one adds nothing.
    EXPECT_EQ(with_default_extension(dir.file("notes"), "txt"), dir.file("notes.txt"));
    EXPECT_EQ(with_default_extension(dir.file("notes"), ""), dir.file("notes"));
}

} // namespace
