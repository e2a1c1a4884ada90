// Text typed through an input method: the editor and the date fields with a composition open,
// committed, dropped by the input method on a reset or a focus-out, and committed twice by it.
// The input method is a real GTK module of the tests' own (tests/gui/support/test_im_module.cpp),
// loaded as ibus is.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gdk/gdkkeysyms.h>
#include <unistd.h>

#include "app_fixture.h"
#include "diary_draft.h"
#include "platform/date_edit.h"
#include "platform/memo.h"
#include "unit2.h"
#include "unit4.h"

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

// Digits and hyphens compose too, full-width, as in Anthy's kana input.
struct KanaDigits {
    KanaDigits() { setenv("ZORVIK_TEST_IM_KANA", "1", 1); }
    ~KanaDigits() { unsetenv("ZORVIK_TEST_IM_KANA"); }
};

// Keys as the user types them, into the focus: focusing a text field again would select its
// text, which resets its input method.
void type(GtkWidget* widget, const std::string& keys) {
    if (!gtk_widget_is_focus(widget)) gtk_widget_grab_focus(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    for (char c : keys) {
        guint key = c == '\n'  ? GDK_Return
                    : c == ' ' ? GDK_space
                               : gdk_unicode_to_keyval(guchar(c));
        gdk_test_simulate_key(window, -1, -1, key, GdkModifierType(0), GDK_KEY_PRESS);
        gdk_test_simulate_key(window, -1, -1, key, GdkModifierType(0), GDK_KEY_RELEASE);
        pump();
    }
}

// A press of the left button on the text itself, where the widget resets its input method (a
// press on a text view's outer window does not).
void press_text_at(GtkWidget* widget, int x, int y) {
    GdkWindow* text = GTK_IS_TEXT_VIEW(widget)
                          ? gtk_text_view_get_window(GTK_TEXT_VIEW(widget), GTK_TEXT_WINDOW_TEXT)
                          : gtk_entry_get_text_window(GTK_ENTRY(widget));
    gdk_test_simulate_button(text, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
    gdk_test_simulate_button(text, x, y, 1, GdkModifierType(0), GDK_BUTTON_RELEASE);
    pump();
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

TEST_F(CompositionTest, APressInTheTextPutsTheCompositionWhereItWasTypedBeforeTheCursorMoves) {
    for (const char* mode : {"drop", "commit-on-reset", "commit-on-both"}) {
        SCOPED_TRACE(mode);
        input_method_mode(mode);
        memo->SetText("ab\ncd\n");
        GtkTextIter at;
        gtk_text_buffer_get_iter_at_offset(memo->buffer(), &at, 4);
        gtk_text_buffer_place_cursor(memo->buffer(), &at);
        type(view, "ame");
        ASSERT_EQ(memo->Composition(), "ame");
        // At the start of the first line, to mend an earlier word.
        press_text_at(view, 1, 1);
        EXPECT_EQ(memo->Text(), "ab\ncamed\n");
        EXPECT_EQ(memo->Composition(), "");
        GtkTextIter cursor;
        gtk_text_buffer_get_iter_at_mark(memo->buffer(), &cursor,
                                         gtk_text_buffer_get_insert(memo->buffer()));
        EXPECT_EQ(gtk_text_iter_get_line(&cursor), 0);
    }
}

TEST_F(CompositionTest, UndoTakesAnOpenCompositionFirstAsOneStepAndRedoBringsItBack) {
    type(view, "asa ");
    type(view, "yoru");
    ASSERT_EQ(memo->Text(), "asa");
    ASSERT_EQ(memo->Composition(), "yoru");
    auto key = [&](guint keyval, int modifiers) {
        press_key(view, keyval, GdkModifierType(modifiers));
        EXPECT_EQ(memo->Composition(), "");
        return memo->Text();
    };
    EXPECT_EQ(key(GDK_z, GDK_CONTROL_MASK), "asa");
    EXPECT_EQ(key(GDK_y, GDK_CONTROL_MASK), "asayoru");
    EXPECT_EQ(key(GDK_z, GDK_CONTROL_MASK), "asa");
    EXPECT_EQ(key(GDK_z, GDK_CONTROL_MASK), "");
    EXPECT_EQ(key(GDK_z, GDK_CONTROL_MASK | GDK_SHIFT_MASK), "asa");
    EXPECT_EQ(key(GDK_y, GDK_CONTROL_MASK), "asayoru");
}

TEST_F(CompositionTest, RedoWithACompositionOpenCommitsItAndRedoesNothingBeneathIt) {
    for (int redo : {int(GDK_CONTROL_MASK), int(GDK_CONTROL_MASK | GDK_SHIFT_MASK)}) {
        SCOPED_TRACE(redo);
        guint keyval = redo == GDK_CONTROL_MASK ? GDK_y : GDK_z;
        memo->SetText("");
        type(view, "asa ");
        press_key(view, GDK_z, GDK_CONTROL_MASK);
        ASSERT_EQ(memo->Text(), "");
        type(view, "yoru");
        press_key(view, keyval, GdkModifierType(redo));
        EXPECT_EQ(memo->Text(), "yoru");
        EXPECT_EQ(memo->Composition(), "");
        press_key(view, GDK_z, GDK_CONTROL_MASK);
        EXPECT_EQ(memo->Text(), "");
    }
}

// A date field with a date composed in full-width forms over its selected text, as a user types
// a new date with kana input on; each way of reading the field reads the composed date.
class DateFieldComposition : public ::testing::Test {
protected:
    void SetUp() override {
        input_method_mode("drop");
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* box = gtk_vbox_new(FALSE, 0);
        GtkWidget* placeholder = gtk_hbox_new(FALSE, 0);
        other = gtk_entry_new();
        gtk_box_pack_start(GTK_BOX(box), placeholder, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), other, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(window), box);
        field = std::make_unique<TDateEdit>(placeholder);
        field->SetDate(encode_date(2021, 10, 24));
        gtk_widget_show_all(window);
        activate(window);
        gtk_widget_grab_focus(field->entry());
        pump();
        type(field->entry(), "2021-10-05");
        ASSERT_EQ(field->Text(), "2021-10-24");
    }
    void TearDown() override {
        field.reset();
        gtk_widget_destroy(window);
        pump();
        unsetenv("ZORVIK_TEST_IM");
    }

    KanaDigits kana;
    GtkWidget* window = nullptr;
    GtkWidget* other = nullptr;
    std::unique_ptr<TDateEdit> field;
};

TEST_F(DateFieldComposition, TheFocusGoingElsewhereReadsTheComposedDate) {
    gtk_widget_grab_focus(other);
    pump();
    EXPECT_EQ(field->Text(), "2021-10-05");
    EXPECT_EQ(field->Date(), encode_date(2021, 10, 5));
}

TEST_F(DateFieldComposition, EndingTheEditWithReturnReadsTheComposedDate) {
    g_signal_emit_by_name(field->entry(), "activate");
    EXPECT_EQ(field->Text(), "2021-10-05");
}

TEST_F(DateFieldComposition, APressInTheFieldKeepsTheComposedDateAsText) {
    press_text_at(field->entry(), 2, 2);
    EXPECT_EQ(field->Text(), "２０２１ー１０ー０５");
    EXPECT_EQ(field->Date(), encode_date(2021, 10, 5));
}

TEST_F(DateFieldComposition, TheDropDownOpensOnTheComposedDate) {
    gtk_button_clicked(GTK_BUTTON(field->button()));
    pump();
    GtkWidget* calendar = field->popup_calendar();
    ASSERT_NE(calendar, nullptr);
    guint year = 0, month = 0, day = 0;
    gtk_calendar_get_date(GTK_CALENDAR(calendar), &year, &month, &day);
    EXPECT_EQ(std::vector<guint>({year, month + 1, day}), std::vector<guint>({2021, 10, 5}));
    press_key(calendar, GDK_Escape);
    EXPECT_EQ(field->popup_calendar(), nullptr);
    EXPECT_EQ(field->Date(), encode_date(2021, 10, 5));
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
            return std::filesystem::exists(draft) &&
                   read_draft(read_file(draft)) == Draft{"2021-10-24", "abame"};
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

TEST_F(MainWindowComposition, AClickInTheEditorKeepsTheCompositionAsUnsavedTextThatCtrlSStores) {
    compose("ame");
    ASSERT_EQ(Form1->Memo1->Composition(), "ame");
    press_text_at(Form1->Memo1->widget(), 2, 2);
    EXPECT_EQ(Form1->Memo1->Composition(), "");
    EXPECT_EQ(Form1->Memo1->Text(), "ame");
    EXPECT_TRUE(Form1->Unsaved());
    EXPECT_TRUE(status_unsaved());
    press_key(Form1->Memo1->widget(), GDK_s, GDK_CONTROL_MASK);
    EXPECT_EQ(diaries("2021-10-24"), std::vector<std::string>{"ame\n"});
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(MainWindowComposition, AShortcutThatTheInputMethodUsesWhileComposingIsItsOwn) {
    // Ctrl+H is the input method's Backspace here, as in Anthy: the history does not open.
    compose("amex");
    // Should the history open all the same, its modal window is closed at once.
    bool history_shown = false;
    guint watch = g_timeout_add(
        20,
        [](gpointer shown) -> gboolean {
            if (Form4 && Form4->Visible()) {
                *static_cast<bool*>(shown) = true;
                Form4->Hide();
            }
            return G_SOURCE_CONTINUE;
        },
        &history_shown);
    press_key(Form1->Memo1->widget(), GDK_h, GDK_CONTROL_MASK);
    g_source_remove(watch);
    EXPECT_FALSE(history_shown);
    EXPECT_EQ(Form1->Memo1->Composition(), "ame");
    // A key that it leaves is the window's, the composition stored with the rest.
    press_key(Form1->Memo1->widget(), GDK_s, GDK_CONTROL_MASK);
    EXPECT_EQ(diaries("2021-10-24"), std::vector<std::string>{"ame\n"});
}

TEST_F(MainWindowComposition, ADateComposedInTheListingIsTheRangeThatShowLists) {
    Form1->Memo1->SetText("kumo\n");
    click(*Form1->InsertBtn);
    KanaDigits kana;
    with_listing_window([&] {
        GtkWidget* first = Form2->DateEdit1->entry();
        gtk_widget_grab_focus(first);
        gtk_editable_select_region(GTK_EDITABLE(first), 0, -1);
        type(first, "2021-10-01");
        click(*Form2->MakeBtn);
        EXPECT_EQ(Form2->DateEdit1->Text(), "２０２１ー１０ー０１");
        EXPECT_NE(Form2->Memo1->Text().find("2021-10-24"), std::string::npos)
            << Form2->Memo1->Text();
    });
}

} // namespace
} // namespace zorvik::test
