// The program's own message boxes as they open: the default button focused, and none of their
// text selected (a selected text is drawn as if highlighted).
#include <memory>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "platform/gobject_ptr.h"
#include "platform/message_box.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

// A DialogAnswer is set up before the box is opened, since the call that opens it comes back only
// after an answer. While the box is up, the callback reads its focus, default button and label
// selections into a Seen, then sends the response. The tests check that record once the box has
// gone. Labels are gathered by walking down through all nested containers, as a message dialog
// keeps its texts some levels below the window.
void find_labels(GtkWidget* widget, std::vector<GtkLabel*>& labels) {
    if (GTK_IS_LABEL(widget)) labels.push_back(GTK_LABEL(widget));
    if (!GTK_IS_CONTAINER(widget)) return;
    GListPtr children(gtk_container_get_children(GTK_CONTAINER(widget)));
    for (GList* l = children.get(); l; l = l->next)
        find_labels(GTK_WIDGET(l->data), labels);
}

// What the box shows once it is up, before it is answered with `response`.
struct Seen {
    // A button's caption, the type name of any other focused widget, or empty when nothing has the
    // focus, so a failed check tells what had it.
    std::string focused;
    std::string default_button;
    std::vector<std::string> selected;
};

// The callback writes through the reference, so `seen` must outlive the returned object; the
// callers declare it first.
DialogAnswer look_and_answer(Seen& seen, int response) {
    // Shared, so that copies of the callback go on with one count.
    auto rounds = std::make_shared<int>(0);
    return DialogAnswer(GTK_TYPE_MESSAGE_DIALOG, "", [&seen, response, rounds](GtkWindow* box) {
        // Shown, and given the focus where a window manager gives it, for a few rounds.
        if (!gtk_widget_get_mapped(GTK_WIDGET(box))) return false;
        // Rounds before the box is mapped are not counted; four more are let pass and the fifth
        // looks.
        if (++*rounds < 5) return false;
        GtkWidget* focus = gtk_window_get_focus(box);
        seen.focused = focus && GTK_IS_BUTTON(focus) ? gtk_button_get_label(GTK_BUTTON(focus))
                       : focus                       ? G_OBJECT_TYPE_NAME(focus)
                                                     : "";
        GtkWidget* default_widget = gtk_window_get_default_widget(box);
        seen.default_button = default_widget && GTK_IS_BUTTON(default_widget)
                                  ? gtk_button_get_label(GTK_BUTTON(default_widget))
                                  : "";
        std::vector<GtkLabel*> labels;
        find_labels(GTK_WIDGET(box), labels);
        for (GtkLabel* label : labels) {
            gint start = 0, end = 0;
            if (gtk_label_get_selection_bounds(label, &start, &end) && start != end)
                seen.selected.push_back(gtk_label_get_text(label));
        }
        // The response ends the box, so everything is read from its widgets before this.
        gtk_dialog_response(GTK_DIALOG(box), response);
        return true;
    });
}

} // namespace

TEST(MessageBoxes, OpenWithTheDefaultButtonFocusedAndNoTextSelected) {
    GtkWidget* owner = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(owner);
    pump();
    {
        Seen seen;
        auto answer = look_and_answer(seen, GTK_RESPONSE_OK);
        show_information_dialog(GTK_WINDOW(owner), {"この日の日記はまだありません。",
                                                    "新しい日記は「登録」で保存します。"});
        EXPECT_TRUE(answer.answered());
        EXPECT_EQ(seen.focused, "OK");
        EXPECT_EQ(seen.default_button, "OK");
        EXPECT_EQ(seen.selected, std::vector<std::string>{});
    }
    {
        Seen seen;
        auto answer = look_and_answer(seen, GTK_RESPONSE_CANCEL);
        show_question_dialog(GTK_WINDOW(owner), {"入力した日記は登録されていません。",
                                                 "「2021-10-24」の入力を保存しますか？",
                                                 {"キャンセル", "破棄", "保存"}});
        EXPECT_TRUE(answer.answered());
        // The first of the three captions is the default, so pressing Enter at once neither drops
        // the text nor stores it.
        EXPECT_EQ(seen.focused, "キャンセル");
        EXPECT_EQ(seen.default_button, "キャンセル");
        EXPECT_EQ(seen.selected, std::vector<std::string>{});
    }
    {
        Seen seen;
        auto answer = look_and_answer(seen, GTK_RESPONSE_OK);
        show_error_message_dialog(GTK_WINDOW(owner), "Unable to create file \"/x\"");
        EXPECT_TRUE(answer.answered());
        EXPECT_EQ(seen.focused, "OK");
        EXPECT_EQ(seen.selected, std::vector<std::string>{});
    }
    gtk_widget_destroy(owner);
}

class RealBoxes : public AppFixture {};

TEST_F(RealBoxes, TheBoxOfAChangeOnADayWithoutAnEntryOpensOnItsButton) {
    start();
    user_types("typed");
    auto recorded = information_box;
    // With the fixture's hook emptied, the program opens its real dialog; the hook is put back
    // before the checks.
    information_box = nullptr;
    Seen seen;
    auto answer = look_and_answer(seen, GTK_RESPONSE_OK);
    click(*Form1->PostBtn);
    information_box = recorded;
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(seen.focused, "OK");
    EXPECT_EQ(seen.selected, std::vector<std::string>{});
    // The button only informs on a day without an entry, so the typed text is still waiting to be
    // stored.
    EXPECT_TRUE(Form1->Unsaved());
}
