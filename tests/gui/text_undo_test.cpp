/*
 * Drives a real GtkTextView in a shown window and checks how TextUndo groups edits into steps,
 * where undo and redo leave the text and the cursor, and when history is dropped. The fixture
 * makes the view first and the undo on it afterwards, and takes them down in the reverse order; a
 * warning or critical logged on the way fails the test at its end. Edits arrive as key events, as
 * user actions on the buffer, through the clipboard or as the program's own replacement, because
 * grouping depends on how a change comes in. Offsets count characters, not bytes.
 */
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gdk/gdkkeysyms.h>

#include "gui_support.h"
#include "platform/text_undo.h"

namespace zorvik::test {
namespace {

// Counts the warnings and criticals GLib and GTK log while it lives.
struct LogCounter {
    LogCounter() { previous = g_log_set_default_handler(&LogCounter::handle, this); }
    ~LogCounter() { g_log_set_default_handler(previous, nullptr); }
    static void handle(const gchar* domain, GLogLevelFlags level, const gchar* message,
                       gpointer self) {
        // The level is a set of bits that can carry flags such as the fatal one beside the
        // severity, so it is masked rather than compared. Lesser messages are dropped.
        if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) {
            static_cast<LogCounter*>(self)->messages.push_back(message);
            std::fprintf(stderr, "%s: %s\n", domain ? domain : "", message);
        }
    }
    GLogFunc previous;
    std::vector<std::string> messages;
};

class TextUndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
        view = gtk_text_view_new();
        gtk_container_add(GTK_CONTAINER(window), view);
        gtk_widget_show_all(window);
        // Focus and key events need a window that the X server really shows, so nothing goes on
        // before that.
        ASSERT_TRUE(
            wait_until([&] { return gdk_window_is_viewable(gtk_widget_get_window(view)); }));
        gtk_widget_grab_focus(view);
        undo = std::make_unique<TextUndo>(GTK_TEXT_VIEW(view));
    }
    void TearDown() override {
        // The undo goes before the view it is attached to. The log is looked at last, so that a
        // warning from the destruction or from the events still pending counts too.
        undo.reset();
        gtk_widget_destroy(window);
        pump();
        EXPECT_TRUE(logged.messages.empty());
    }

    GtkTextBuffer* buffer() const { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)); }
    std::string text() const {
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer(), &start, &end);
        GCharPtr all(gtk_text_buffer_get_text(buffer(), &start, &end, TRUE));
        return all.get();
    }
    int cursor() const {
        GtkTextIter iter;
        gtk_text_buffer_get_iter_at_mark(buffer(), &iter, gtk_text_buffer_get_insert(buffer()));
        return gtk_text_iter_get_offset(&iter);
    }
    // Where a click could put the cursor: never between a carriage return and its line feed.
    GtkTextIter cursor_position(int offset) const {
        GtkTextIter iter;
        gtk_text_buffer_get_iter_at_offset(buffer(), &iter, offset);
        // In "\r\n" offset 1 is no cursor position, so a request for 1 ends up at 2.
        if (!gtk_text_iter_is_cursor_position(&iter)) gtk_text_iter_forward_cursor_position(&iter);
        return iter;
    }
    void set_cursor(int offset) {
        GtkTextIter iter = cursor_position(offset);
        gtk_text_buffer_place_cursor(buffer(), &iter);
    }
    void select(int from, int to) {
        GtkTextIter a = cursor_position(from), b = cursor_position(to);
        // The insert mark comes first in this call, so the cursor stands at `to` and the other end
        // of the selection at `from`. Tests that check the cursor after undoing a replacement rely
        // on it.
        gtk_text_buffer_select_range(buffer(), &b, &a);
    }
    // The program's own replacement of the text, as when an entry is loaded.
    void load(const std::string& loaded) {
        // Replacing the text is itself recorded as a step, so Reset has to come after it; the
        // other way round, undo could take the loaded text away again.
        gtk_text_buffer_set_text(buffer(), loaded.data(), int(loaded.size()));
        undo->Reset();
    }
    // Types each character as the view does when an input method commits it: over the selection,
    // in one user action.
    void type(std::string_view typed) {
        // Steps by whole UTF-8 characters, so the three bytes of "と" go in as one insertion. The
        // text must be valid UTF-8.
        for (const char* p = typed.data(); p < typed.data() + typed.size();) {
            const char* next = g_utf8_next_char(p);
            gtk_text_buffer_begin_user_action(buffer());
            // Does nothing without a selection. With one, the deletion shares the user action with
            // the insertion after it, which is what lets both be undone together.
            gtk_text_buffer_delete_selection(buffer(), TRUE, TRUE);
            gtk_text_buffer_insert_interactive_at_cursor(buffer(), p, int(next - p), TRUE);
            gtk_text_buffer_end_user_action(buffer());
            p = next;
        }
    }
    // Types plain ASCII with real key events.
    void type_keys(std::string_view typed) {
        for (char c : typed)
            press_key(view, c == '\n' ? GDK_KEY_Return : gdk_unicode_to_keyval(guint(c)));
    }
    void key(guint keyval, int modifiers = 0) {
        press_key(view, keyval, GdkModifierType(modifiers));
    }
    void paste(const std::string& pasted) {
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), pasted.data(),
                               int(pasted.size()));
        // The clipboard's contents can arrive later, from the main loop, so the end of the paste
        // is seen by the text changing. Pasting nothing, or exactly what is selected, would
        // therefore fail the wait.
        std::string before = text();
        g_signal_emit_by_name(view, "paste-clipboard");
        ASSERT_TRUE(wait_until([&] { return text() != before; }));
    }
    int undo_all() {
        int steps = 0;
        while (undo->CanUndo()) {
            undo->Undo();
            ++steps;
        }
        return steps;
    }

    // Built with the fixture, so it is already listening while SetUp makes the window.
    LogCounter logged;
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    std::unique_ptr<TextUndo> undo;
};

TEST_F(TextUndoTest, TypedWordsAreStepsThatTheKeysUndoAndRedo) {
    type_keys("hello world");
    ASSERT_EQ(text(), "hello world");
    // The space belongs to the word before it: the steps are "hello " and "world", so the first
    // undo leaves six characters with the cursor behind the space.
    key(GDK_KEY_z, GDK_CONTROL_MASK);
    EXPECT_EQ(text(), "hello ");
    EXPECT_EQ(cursor(), 6);
    key(GDK_KEY_z, GDK_CONTROL_MASK);
    EXPECT_EQ(text(), "");
    EXPECT_FALSE(undo->CanUndo());
    key(GDK_KEY_z, GDK_CONTROL_MASK); // nothing left: no change
    EXPECT_EQ(text(), "");
    key(GDK_KEY_Z, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    EXPECT_EQ(text(), "hello ");
    EXPECT_EQ(cursor(), 6);
    key(GDK_KEY_y, GDK_CONTROL_MASK);
    EXPECT_EQ(text(), "hello world");
    EXPECT_EQ(cursor(), 11);
    EXPECT_FALSE(undo->CanRedo());
}

TEST_F(TextUndoTest, LineBreaksAndCursorMovesEndATypingStep) {
    type_keys("ab\ncd");
    set_cursor(0);
    type_keys("x");
    set_cursor(6);
    type_keys("ef");
    // The text is "xab\ncdef" by now, made in five steps: "ab", the line break on its own, "cd",
    // "x" and "ef". The list is what remains as they are undone from the last to the first.
    std::vector<std::string> expected = {"xab\ncd", "ab\ncd", "ab\n", "ab", ""};
    for (const auto& want : expected) {
        undo->Undo();
        EXPECT_EQ(text(), want);
    }
    EXPECT_FALSE(undo->CanUndo());
}

TEST_F(TextUndoTest, OnlyTheShortcutsAreTakenAlsoWithCapsLockAndNumLock) {
    // A handler after the undo's own sees every key that the undo lets through.
    std::vector<guint> passed;
    // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    // Returning FALSE lets the view still handle the key, so the q below is really typed.
    auto probe = +[](GtkWidget*, GdkEventKey* event, gpointer seen) -> gboolean {
        static_cast<std::vector<guint>*>(seen)->push_back(gdk_keyval_to_lower(event->keyval));
        return FALSE;
    };
    g_signal_connect(view, "key-press-event", G_CALLBACK(probe), &passed);
    const int ctrl = GDK_CONTROL_MASK, shift = GDK_SHIFT_MASK,
              locks = GDK_LOCK_MASK | GDK_MOD2_MASK;
    struct Case {
        guint keyval;
        int modifiers;
        const char* after; // the text after the key
        bool taken;
    };
    // The cases run in this order on one text, each starting from what the one before left: undo
    // empties "ab", redo brings it back, the same again with the locks on, and the last three must
    // leave it alone.
    const Case cases[] = {
        {GDK_KEY_z, ctrl, "", true},
        {GDK_KEY_Z, ctrl | shift, "ab", true},
        {GDK_KEY_z, ctrl | locks, "", true},
        {GDK_KEY_y, ctrl | locks, "ab", true},
        {GDK_KEY_z, ctrl | GDK_MOD1_MASK, "ab", false},
        {GDK_KEY_y, ctrl | shift, "ab", false},
        {GDK_KEY_a, ctrl, "ab", false},
    };
    type_keys("ab");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "keyval " << c.keyval << " modifiers " << c.modifiers);
        passed.clear();
        key(c.keyval, c.modifiers);
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(passed.empty(), c.taken);
    }
    passed.clear();
    // Ctrl+A, the last case, selects the whole text in GTK's default bindings; without this move
    // the q would replace "ab" instead of following it.
    set_cursor(2);
    key(GDK_KEY_q);
    EXPECT_EQ(text(), "abq");
    EXPECT_EQ(passed, std::vector<guint>{GDK_KEY_q});

    // A view the user cannot edit keeps the keys for others.
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    passed.clear();
    key(GDK_KEY_z, ctrl);
    EXPECT_EQ(text(), "abq");
    EXPECT_EQ(passed.size(), 1u);
}

TEST_F(TextUndoTest, APasteIsOneStepAndUndoPutsTheCursorBack) {
    load("abcd");
    set_cursor(2);
    paste("XYZ 123\nline");
    // Typed right where the paste ended, yet it must not join the paste's step.
    type("q");
    ASSERT_EQ(text(), "abXYZ 123\nlineqcd");
    undo->Undo();
    EXPECT_EQ(text(), "abXYZ 123\nlinecd");
    undo->Undo();
    EXPECT_EQ(text(), "abcd");
    EXPECT_EQ(cursor(), 2);
    EXPECT_FALSE(undo->CanUndo());
    undo->Redo();
    EXPECT_EQ(text(), "abXYZ 123\nlinecd");
    // The cursor was at 2 and the paste has 12 characters with its line break, so redo leaves it
    // at 14. The space and the line break inside do not split a paste as they split typing.
    EXPECT_EQ(cursor(), 14);
}

TEST_F(TextUndoTest, TypingOverASelectionIsOneStep) {
    load("hello world");
    select(6, 11);
    // Five user actions: the first deletes "world" and inserts "t", and the other four must join
    // it for a single undo to bring "world" back.
    type("there");
    ASSERT_EQ(text(), "hello there");
    undo->Undo();
    EXPECT_EQ(text(), "hello world");
    EXPECT_FALSE(undo->CanUndo());
    undo->Redo();
    EXPECT_EQ(text(), "hello there");
}

TEST_F(TextUndoTest, ARunOfBackspacesOrDeletesIsOneStep) {
    load("abc def ghi");
    set_cursor(7);
    // Backspace moves the cursor from 7 down to 4 as it deletes, while Delete below stays at 0.
    // Both runs must be recognised as one step, and undo returns the cursor to where the run
    // began.
    for (int i = 0; i < 3; ++i)
        key(GDK_KEY_BackSpace);
    ASSERT_EQ(text(), "abc  ghi");
    set_cursor(0);
    for (int i = 0; i < 2; ++i)
        key(GDK_KEY_Delete);
    ASSERT_EQ(text(), "c  ghi");
    undo->Undo();
    EXPECT_EQ(text(), "abc  ghi");
    EXPECT_EQ(cursor(), 0);
    undo->Undo();
    EXPECT_EQ(text(), "abc def ghi");
    EXPECT_EQ(cursor(), 7);
    EXPECT_FALSE(undo->CanUndo());
}

TEST_F(TextUndoTest, ANewEditAfterUndoDropsTheRedoHistoryAndStartsAStep) {
    type("abc");
    set_cursor(0);
    type("x");
    undo->Undo();
    ASSERT_TRUE(undo->CanRedo());
    set_cursor(3);
    // The d follows directly on "abc" and would pass for the same word going on. It must be a step
    // of its own, or one undo would empty the text.
    type("d");
    EXPECT_FALSE(undo->CanRedo());
    // With the redo history dropped, this must change nothing.
    undo->Redo();
    EXPECT_EQ(text(), "abcd");
    undo->Undo();
    EXPECT_EQ(text(), "abc");
    undo->Undo();
    EXPECT_EQ(text(), "");
}

TEST_F(TextUndoTest, ResetStartsAFreshHistoryFromTheLoadedText) {
    type("typed before");
    load("loaded entry");
    EXPECT_FALSE(undo->CanUndo());
    EXPECT_FALSE(undo->CanRedo());
    undo->Undo();
    EXPECT_EQ(text(), "loaded entry");
    set_cursor(12);
    type("!");
    // The first undo takes the "!" away; the second finds nothing left and must not reach back to
    // the text from before the load.
    undo->Undo();
    undo->Undo();
    EXPECT_EQ(text(), "loaded entry");
}

TEST_F(TextUndoTest, TheProgramsOwnChangeUndoesInOneStep) {
    // Replacing the text is a deletion and an insertion; the empty text between them was never
    // the user's.
    type("mine");
    // Not followed by Reset, unlike load, so the replacement stays in the history as the step
    // after "mine".
    gtk_text_buffer_set_text(buffer(), "other", -1);
    undo->Undo();
    EXPECT_EQ(text(), "mine");
    undo->Redo();
    EXPECT_EQ(text(), "other");
}

TEST_F(TextUndoTest, JapaneseTextUndoesAtTheRightOffsets) {
    load("今日は晴れ。\n明日は雨");
    // Behind 今日は, which is offset 3 in characters but 9 in bytes; an undo that mixed up the two
    // would cut in the wrong place.
    set_cursor(3);
    type("とても");
    set_cursor(8);
    key(GDK_KEY_BackSpace);
    key(GDK_KEY_BackSpace);
    ASSERT_EQ(text(), "今日はとても。\n明日は雨");
    // 明日 now stands from 8 to 10. The selection leaves the cursor at 10, and undoing the
    // replacement has to put it back there.
    select(8, 10);
    type("晴");
    ASSERT_EQ(text(), "今日はとても。\n晴は雨");
    undo->Undo();
    EXPECT_EQ(text(), "今日はとても。\n明日は雨");
    EXPECT_EQ(cursor(), 10);
    undo->Undo();
    EXPECT_EQ(text(), "今日はとても晴れ。\n明日は雨");
    EXPECT_EQ(cursor(), 8);
    undo->Undo();
    EXPECT_EQ(text(), "今日は晴れ。\n明日は雨");
    EXPECT_EQ(cursor(), 3);
    undo->Redo();
    undo->Redo();
    undo->Redo();
    EXPECT_EQ(text(), "今日はとても。\n晴は雨");
}

// A long session of mixed edits: every text that undo passes through is one the user had, and
// undoing everything gives the loaded text back byte for byte.
TEST_F(TextUndoTest, UndoingEverythingRestoresTheOriginalExactly) {
    const std::string original = "Entry of the day\r\n日記 — ünïcödé\tand tabs\n\n";
    load(original);
    const char* pieces[] = {"a", " ", "\n", "語", "é", "word", "two words\n", "\r\n", "😀"};
    // Every text after a user action, while the session runs.
    struct Seen {
        GtkTextBuffer* buffer;
        std::set<std::string> texts;
        bool recording = true;
    } seen{buffer(), {original}};
    auto note = +[](GtkTextBuffer* b, gpointer data) {
        auto* s = static_cast<Seen*>(data);
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(b, &start, &end);
        GCharPtr all(gtk_text_buffer_get_text(b, &start, &end, TRUE));
        if (s->recording) s->texts.insert(all.get());
    };
    // Runs after each user action, so the texts between the characters of one typed piece are
    // collected as well; undo may stop at such a text when a piece spans several steps.
    g_signal_connect_after(buffer(), "end-user-action", G_CALLBACK(note), &seen);
    // The fixed seed gives the same session on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        int length = gtk_text_buffer_get_char_count(buffer());
        int at = int(random() % unsigned(length + 1));
        switch (random() % 4) {
        case 0:
            set_cursor(at);
            type(pieces[random() % std::size(pieces)]);
            break;
        case 1:
            set_cursor(at);
            key(random() % 2 ? GDK_KEY_BackSpace : GDK_KEY_Delete);
            break;
        case 2:
            // Takes 0 to 4 characters, cut off at the end of the text. With 0 the piece is simply
            // inserted.
            select(at, std::min(length, at + int(random() % 5)));
            type(pieces[random() % std::size(pieces)]);
            break;
        default:
            // Leaves no selection, and no piece is empty, so the paste always lengthens the text
            // and its wait can end.
            set_cursor(at);
            paste(pieces[random() % std::size(pieces)]);
        }
    }
    // From here on the set must stay as it is: if texts made by undo itself were added, the check
    // below would accept whatever undo produced.
    seen.recording = false;
    // Keeps the test from passing on a session that hardly changed anything.
    ASSERT_GT(seen.texts.size(), 100u);
    const std::string last = text();
    int steps = 0;
    for (; undo->CanUndo(); ++steps) {
        undo->Undo();
        EXPECT_TRUE(seen.texts.count(text())) << text();
    }
    EXPECT_GT(steps, 100);
    EXPECT_EQ(text(), original);
    // Redo must also pass only through texts the user had, and going all the way forward must
    // leave the history whole enough to be undone to the start once more.
    while (undo->CanRedo()) {
        undo->Redo();
        EXPECT_TRUE(seen.texts.count(text())) << text();
    }
    EXPECT_EQ(text(), last);
    undo_all();
    EXPECT_EQ(text(), original);
}

TEST_F(TextUndoTest, TheHistoryDropsItsOldestSteps) {
    // One line break more than the history holds, each a step of its own. The oldest step is
    // dropped, so its line break can no longer be undone and remains as the text.
    for (std::size_t i = 0; i <= TextUndo::max_steps; ++i)
        type("\n");
    EXPECT_EQ(undo_all(), int(TextUndo::max_steps));
    EXPECT_EQ(text(), "\n");

    load("");
    std::string chunk;
    // Lines of 80 bytes, 79 x and a line break, are added while the chunk stays within a third of
    // max_bytes. Three pastes then fit, and the fourth pushes the first out of the history,
    // leaving its chunk in the text.
    while (chunk.size() + 80 <= TextUndo::max_bytes / 3)
        chunk += std::string(79, 'x') + '\n';
    for (int i = 0; i < 4; ++i) {
        set_cursor(0);
        paste(chunk);
    }
    EXPECT_EQ(undo_all(), 3);
    EXPECT_TRUE(text() == chunk); // not EXPECT_EQ: a failure would print megabytes
}

// Only a change hidden from the buffer's signals can make the history stale; the text must then
// stay as it is.
TEST_F(TextUndoTest, AStaleHistoryLeavesTheTextAloneAndSaysSo) {
    load("0123456789");
    GtkTextIter at;
    // One step with two insertions, giving "ab0123456789cd". The one at the front was made last,
    // so undoing backwards would meet it first and find it intact.
    gtk_text_buffer_begin_user_action(buffer());
    gtk_text_buffer_get_iter_at_offset(buffer(), &at, 10);
    gtk_text_buffer_insert(buffer(), &at, "cd", 2);
    gtk_text_buffer_get_iter_at_offset(buffer(), &at, 0);
    gtk_text_buffer_insert(buffer(), &at, "ab", 2);
    gtk_text_buffer_end_user_action(buffer());
    // The undo's handlers on the buffer carry the undo object as their data, which is how they are
    // found here and later unblocked.
    g_signal_handlers_block_matched(buffer(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                    undo.get());
    GtkTextIter start, end;
    gtk_text_buffer_get_iter_at_offset(buffer(), &start, 12);
    gtk_text_buffer_get_iter_at_offset(buffer(), &end, 13);
    // Replaces the c at offset 12 by an x. The length stays the same, so only comparing the
    // characters shows that "cd" is gone. Deleting also makes `start` valid again at the gap, so
    // the insertion can use it.
    gtk_text_buffer_delete(buffer(), &start, &end);
    gtk_text_buffer_insert(buffer(), &start, "x", 1);
    g_signal_handlers_unblock_matched(buffer(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                      undo.get());
    ASSERT_EQ(text(), "ab0123456789xd");

    ErrorBoxRecorder errors;
    key(GDK_KEY_z, GDK_CONTROL_MASK);
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{"The undo history does not match the text"});
    // The "ab" at the front must still be there as well: a step is undone whole or not at all, and
    // the history that no longer fits is given up.
    EXPECT_EQ(text(), "ab0123456789xd");
    EXPECT_FALSE(undo->CanUndo());
}

TEST_F(TextUndoTest, LeavesTheViewAloneOnceGone) {
    type("abc");
    undo.reset();
    key(GDK_KEY_z, GDK_CONTROL_MASK);
    EXPECT_EQ(text(), "abc");

    // A view destroyed before its undo.
    undo = std::make_unique<TextUndo>(GTK_TEXT_VIEW(view));
    type("d");
    gtk_widget_destroy(window);
    // TearDown destroys `window`, so it needs a live one in place of the window just destroyed.
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    undo->Undo();
    // `view` is gone, so text() cannot be used here; that the step moved over to redo shows that
    // the undo still ran.
    EXPECT_TRUE(undo->CanRedo());
    undo.reset();
}

} // namespace
} // namespace zorvik::test
