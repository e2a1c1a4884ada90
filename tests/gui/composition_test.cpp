// Text typed through an input method: the editor with a composition open, committed, dropped by
// the input method on a reset or a focus-out, and committed twice by it. The input method is a
// real GTK module of the tests' own (tests/gui/support/test_im_module.cpp), loaded as ibus is.
#include "app_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include <gdk/gdkkeysyms.h>

#include "diary_draft.h"
#include "platform/memo.h"

namespace zorvik::test {
namespace {

// Before GTK starts: the module is the only input method this binary knows, and the default.
struct UseTestInputMethod {
    std::string cache;
    UseTestInputMethod() {
        cache = std::string(g_get_tmp_dir()) + "/zorvik-test-im-" + std::to_string(getpid());
        std::ofstream(cache) << '"' << ZORVIK_TEST_IM_MODULE << "\"\n"
                             << "\"zorvik-test\" \"Zorvik test\" \"\" \"\" \"*\"\n";
        setenv("GTK_IM_MODULE_FILE", cache.c_str(), 1);
        setenv("GTK_IM_MODULE", "zorvik-test", 1);
        unsetenv("ZORVIK_TEST_IM");
    }
    ~UseTestInputMethod() { std::remove(cache.c_str()); }
} use_test_input_method;

void input_method_mode(const char* mode) {
    setenv("ZORVIK_TEST_IM", mode, 1);
}

void type(GtkWidget* widget, const std::string& keys) {
    for (char c : keys)
        press_key(widget, c == '\n'  ? GDK_Return
                          : c == ' ' ? GDK_space
                                     : gdk_unicode_to_keyval(guchar(c)));
}

void activate(GtkWidget* window) {
    ASSERT_TRUE(wait_until([&] { return gdk_window_is_viewable(gtk_widget_get_window(window)); }));
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
}

class CompositionTest : public ::testing::Test {
protected:
    void SetUp() override {
        input_method_mode("drop");
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
        GtkWidget* box = gtk_vbox_new(FALSE, 0);
        view = gtk_text_view_new();
        other = gtk_entry_new();
        gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(box), other, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(window), box);
        memo = std::make_unique<TMemo>(view);
        memo->OnChange = [this](TObject*) { ++changes; };
        gtk_widget_show_all(window);
        activate(window);
        gtk_widget_grab_focus(view);
        pump();
    }
    void TearDown() override {
        memo.reset();
        gtk_widget_destroy(window);
        pump();
        unsetenv("ZORVIK_TEST_IM");
    }
    GtkIMContext* im() const { return GTK_TEXT_VIEW(view)->im_context; }

    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    GtkWidget* other = nullptr;
    std::unique_ptr<TMemo> memo;
    int changes = 0;
};

TEST_F(CompositionTest, AnOpenCompositionIsSeenAtTheCursorAndCommittedByTheInputMethodOnce) {
    memo->SetText("ab\n");
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(memo->buffer(), &at, 1);
    gtk_text_buffer_place_cursor(memo->buffer(), &at);
    type(view, "ame");
    EXPECT_EQ(memo->Composition(), "ame");
    EXPECT_EQ(memo->Text(), "ab\n");
    EXPECT_EQ(memo->TextWithComposition(), "aameb\n");
    EXPECT_GE(changes, 3);
    type(view, "\n");
    EXPECT_EQ(memo->Composition(), "");
    EXPECT_EQ(memo->Text(), "aameb\n");
    // Keys that compose nothing are committed at once.
    type(view, "12");
    EXPECT_EQ(memo->Text(), "aame12b\n");
    EXPECT_EQ(memo->TextWithComposition(), memo->Text());
}

TEST_F(CompositionTest, CommittingInsertsTheCompositionOnceWhateverTheInputMethodDoesOnAReset) {
    for (const char* mode : {"drop", "commit-on-reset", "commit-on-both"}) {
        SCOPED_TRACE(mode);
        input_method_mode(mode);
        memo->SetText("");
        EXPECT_FALSE(memo->CommitComposition());
        type(view, "kumo");
        ASSERT_EQ(memo->Composition(), "kumo");
        EXPECT_TRUE(memo->CommitComposition());
        pump();
        EXPECT_EQ(memo->Text(), "kumo");
        EXPECT_EQ(memo->Composition(), "");
        // Typing goes on as usual afterwards, the same word included.
        type(view, "kumo ");
        EXPECT_EQ(memo->Text(), "kumokumo");
    }
}

TEST_F(CompositionTest, ACommitThatComesAMomentAfterTheResetIsNotInsertedAgain) {
    type(view, "ame");
    ASSERT_TRUE(memo->CommitComposition());
    // What an input method that talks to its engine over a bus does: the engine's commit of
    // the composition arrives after the reset, then a commit of something else.
    g_signal_emit_by_name(im(), "commit", "ame");
    EXPECT_EQ(memo->Text(), "ame");
    g_signal_emit_by_name(im(), "commit", "ame");
    EXPECT_EQ(memo->Text(), "ameame");
    // Text other than the composition passes at once.
    type(view, "yuki");
    ASSERT_TRUE(memo->CommitComposition());
    g_signal_emit_by_name(im(), "commit", "!");
    EXPECT_EQ(memo->Text(), "ameameyuki!");
}

TEST_F(CompositionTest, LosingTheFocusCommitsTheCompositionBeforeTheInputMethodDropsIt) {
    for (const char* mode : {"drop", "commit-on-focus-out", "commit-on-both"}) {
        SCOPED_TRACE(mode);
        input_method_mode(mode);
        memo->SetText("");
        gtk_widget_grab_focus(view);
        pump();
        type(view, "hare");
        ASSERT_EQ(memo->Composition(), "hare");
        gtk_widget_grab_focus(other);
        pump();
        EXPECT_EQ(memo->Text(), "hare");
        EXPECT_EQ(memo->Composition(), "");
    }
}

TEST_F(CompositionTest, EachCommittedCompositionIsOneUndoStepAndPlainKeysStillJoin) {
    // Four conversions typed one after the other, then plain keys.
    type(view, "ame maru shiro i ");
    type(view, "1234");
    ASSERT_EQ(memo->Text(), "amemarushiroi1234");
    auto undo = [&] {
        memo->undo().Undo();
        return memo->Text();
    };
    EXPECT_EQ(undo(), "amemarushiroi");
    EXPECT_EQ(undo(), "amemarushiro");
    EXPECT_EQ(undo(), "amemaru");
    EXPECT_EQ(undo(), "ame");
    EXPECT_EQ(undo(), "");
    // A composition committed by the program is a step of its own too.
    type(view, "12ame");
    memo->CommitComposition();
    EXPECT_EQ(undo(), "12");
}

class MainWindowComposition : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        input_method_mode("drop");
        make_diary(db_path());
        start();
        show_and_click(oct24);
        activate(GTK_WIDGET(Form1->window()));
    }
    void TearDown() override {
        AppFixture::TearDown();
        unsetenv("ZORVIK_TEST_IM");
    }
    void compose(const std::string& keys) { type(Form1->Memo1->widget(), keys); }
    bool status_unsaved() const {
        return Form1->StatusBar1->SimpleText().find("未登録") != std::string::npos;
    }
};

TEST_F(MainWindowComposition, AnOpenCompositionIsUnsavedTextAndTheButtonsStoreIt) {
    ASSERT_FALSE(Form1->Unsaved());
    compose("ame");
    ASSERT_EQ(Form1->Memo1->Composition(), "ame");
    EXPECT_TRUE(Form1->Unsaved());
    EXPECT_TRUE(status_unsaved());
    click(*Form1->InsertBtn);
    EXPECT_EQ(diaries("2021-10-24"), std::vector<std::string>{"ame\n"});
    EXPECT_EQ(Form1->Memo1->Text(), "ame");
    EXPECT_FALSE(Form1->Unsaved());
    EXPECT_FALSE(status_unsaved());

    // Committed by the button itself, also where the input method commits again on a reset.
    input_method_mode("commit-on-both");
    compose("kumo");
    Form1->PostBtnClick(nullptr);
    EXPECT_EQ(diaries("2021-10-24"), std::vector<std::string>{"amekumo\n"});
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(MainWindowComposition, TheDraftHoldsAnOpenCompositionWithoutCommittingIt) {
    Form1->Memo1->SetText("ab");
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(Form1->Memo1->buffer(), &end);
    gtk_text_buffer_place_cursor(Form1->Memo1->buffer(), &end);
    compose("ame");
    std::string draft = dir.file("Vekta-draft.txt");
    EXPECT_TRUE(wait_until(
        [&] {
            WindowProbe::draft(*Form1)->Flush();
            return std::filesystem::exists(draft) && read_file(draft) == "2021-10-24\nabame";
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(Form1->Memo1->Composition(), "ame");
    EXPECT_EQ(Form1->Memo1->Text(), "ab");
}

TEST_F(MainWindowComposition, TheQuestionOnACloseOrADateChangeCountsTheCompositionAndKeepsIt) {
    boxes.answers = {false, false};
    compose("kumo");
    bool can_close = true;
    Form1->FormCloseQuery(nullptr, can_close);
    EXPECT_FALSE(can_close);
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_NE(boxes.questions[0].secondary.find("2021-10-24"), std::string::npos);
    EXPECT_EQ(Form1->Memo1->Text(), "kumo");
    EXPECT_TRUE(Form1->Unsaved());

    compose("yuki");
    click_calendar_day(oct25);
    ASSERT_EQ(boxes.questions.size(), 2u);
    EXPECT_NE(boxes.questions[1].secondary.find("2021-10-24"), std::string::npos);
    EXPECT_EQ(calendar_day(), "2021-10-24");
    EXPECT_EQ(Form1->Memo1->Text(), "kumoyuki");
    EXPECT_TRUE(diaries("2021-10-24").empty());
}

} // namespace
} // namespace zorvik::test
