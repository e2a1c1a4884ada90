// One entry a day through the window: a merge that the engine refuses, "削除" taken back with
// Ctrl+Z, Ctrl+S, the close's question, an input method's composition and the real dialogs. The
// rules themselves are tested without a display in tests/core/day_*_test.cpp.
#include <filesystem>

#include <gdk/gdkkeysyms.h>

#include "app_fixture.h"
#include "engine_file.h"
#include "platform/date_time.h"
#include "platform/exe_dir.h"
#include "unit4.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

const TDateTime dec16 = encode_date(2026, 12, 16);
const TDateTime dec17 = dec16 + 1;
const TDateTime dec18 = dec16 + 2;
const std::string locked = "SQLite3Connection1 : database is locked";
enum Answer { cancel, discard, save };

class OneEntry : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // 16 December has one row, 17 December two, 18 December none.
        make_diary(db_path(),
                   {{"2026-12-16", "one\n"}, {"2026-12-17", "a\n"}, {"2026-12-17", "b"}});
        start();
    }
    std::string editor() const { return Form1->Memo1->Text(); }
    std::string status() const { return Form1->StatusBar1->SimpleText(); }
    void ctrl_s() { press_key(Form1->Memo1->widget(), GDK_s, GDK_CONTROL_MASK); }
    void ctrl_z() { press_key(Form1->Memo1->widget(), GDK_z, GDK_CONTROL_MASK); }
};

} // namespace

TEST_F(OneEntry, AMergeWhoseGrowthTheEngineRefusesStoresNothing) {
    show_and_click(dec17);
    std::string text;
    while (text.size() < 20000)
        text += "line " + std::to_string(text.size()) + "\n";
    Form1->Memo1->SetText(text);
    ProgramConnection program(db_path());
    // The program's connection was opened before this test could reach it: the store opens it
    // again at the next action.
    Form1->Store->Close();
    Form1->RunPendingLoad();
    program.exec("PRAGMA max_page_count = 2");
    click(*Form1->PostBtn);
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{"SQLite3Connection1 : database or disk is full"});
    EXPECT_EQ(diaries("2026-12-17"), (std::vector<std::string>{"a\n", "b"}));
    EXPECT_TRUE(Form1->Unsaved());
}

TEST_F(OneEntry, DeleteAndCtrlZBringBackTheWholeTextUnsaved) {
    show_and_click(dec17);
    user_types("edit\n");
    click(*Form1->DelBtn);
    EXPECT_TRUE(diaries("2026-12-17").empty());
    EXPECT_EQ(editor(), "");
    EXPECT_EQ(status(), "削除しました。Ctrl+Z で元に戻せます。");
    ctrl_z();
    EXPECT_EQ(editor(), "a\n\nb\nedit\n");
    EXPECT_TRUE(Form1->Unsaved());
    EXPECT_EQ(status(), "未登録");
    // Ctrl+S now registers it, as the one entry of the day.
    ctrl_s();
    EXPECT_EQ(diaries("2026-12-17"), std::vector<std::string>{"a\n\nb\nedit\n"});
    EXPECT_EQ(status(), "登録しました。");
}

TEST_F(OneEntry, CtrlZAfterAStoreGoesBackToTheStoredTextFirst) {
    show_and_click(dec18);
    user_types("a");
    user_types("b");
    click(*Form1->InsertBtn);
    user_types("c"); // the same word, typed on: one step with "ab" but for the store between
    ctrl_z();
    EXPECT_EQ(editor(), "ab");
    EXPECT_FALSE(Form1->Unsaved());
    user_types("d");
    click(*Form1->PostBtn);
    user_types("e");
    ctrl_z();
    EXPECT_EQ(editor(), "abd");
}

TEST_F(OneEntry, TheQuestionsSaveOnACloseStoresAndClosesOrKeepsTheWindowWhenItFails) {
    show_and_click(dec18);
    user_types("typed\n");
    {
        Db other(db_path());
        click(*Form1->InsertBtn);
        user_types("more\n");
        other.exec("BEGIN EXCLUSIVE");
        boxes.answers = {save};
        Form1->Close();
        pump();
        other.exec("ROLLBACK");
    }
    EXPECT_EQ(errors.messages(), std::vector<std::string>{locked});
    EXPECT_FALSE(Application.Terminated());
    EXPECT_FALSE(std::filesystem::exists(ini_path())) << "no settings written";
    EXPECT_TRUE(Form1->Unsaved());

    boxes.answers = {save};
    Form1->Close();
    pump();
    EXPECT_TRUE(Application.Terminated());
    EXPECT_TRUE(std::filesystem::exists(ini_path()));
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"typed\nmore\n"});
}

TEST_F(OneEntry, ASecondCloseWhileTheQuestionIsOpenAsksNothingMore) {
    show_and_click(dec16);
    user_types("x");
    // The window manager's close button pressed again while the question waits for an answer.
    auto answer = question_box;
    int asked = 0;
    question_box = [&](GtkWindow* parent, const Question& question) {
        if (asked++ == 0) Form1->Close();
        return answer(parent, question);
    };
    boxes.answers = {cancel};
    Form1->Close();
    pump();
    question_box = answer;
    EXPECT_EQ(boxes.questions.size(), 1u);
    EXPECT_FALSE(Application.Terminated());
    EXPECT_TRUE(Form1->Unsaved());
}

TEST_F(OneEntry, AnInputMethodsCompositionCountsAsTyped) {
    show_and_click(dec16);
    click(*Form1->InsertBtn);
    EXPECT_EQ(status(), "この日の日記は登録済みです。");
    GtkWidget* view = Form1->Memo1->widget();
    g_signal_emit_by_name(view, "preedit-changed", "にほん");
    EXPECT_TRUE(Form1->Unsaved());
    EXPECT_EQ(status(), "未登録") << "the note went with the composition";
    // Closing while composing asks, over the main window.
    boxes.answers = {cancel};
    Form1->Close();
    pump();
    ASSERT_EQ(boxes.parents.size(), 1u);
    EXPECT_EQ(boxes.parents[0], Form1->window());
    EXPECT_FALSE(Application.Terminated());
    // The close put the composition into the text before it asked: it stays there, typed, when
    // the input method then ends its composition.
    g_signal_emit_by_name(view, "preedit-changed", "");
    EXPECT_EQ(Form1->Memo1->Text(), "one\nにほん");
    EXPECT_TRUE(Form1->Unsaved());
    EXPECT_EQ(status(), "未登録");
}

TEST_F(OneEntry, TheRealQuestionAnswersWithTheButtonChosenWhateverTheButtonOrderSetting) {
    auto recorded = question_box;
    question_box = nullptr;
    g_object_set(gtk_settings_get_default(), "gtk-alternative-button-order", TRUE, nullptr);
    const Question question{messages::unsaved,
                            messages::save_question("2026-12-16"),
                            {messages::keep, messages::discard, messages::save}};
    struct Case {
        int response;
        int answer;
    } cases[] = {{GTK_RESPONSE_CANCEL, cancel},
                 {GTK_RESPONSE_DELETE_EVENT, cancel}, // Escape and the close button
                 {1, discard},
                 {2, save}};
    for (const auto& c : cases) {
        QuestionAnswer answer(c.response);
        EXPECT_EQ(ask_question(Form1->window(), question), c.answer) << c.response;
        EXPECT_TRUE(answer.answered());
        EXPECT_EQ(answer.secondary_text, "「2026-12-16」の入力を保存しますか？");
        EXPECT_EQ(answer.buttons.size(), 3u);
    }
    g_object_set(gtk_settings_get_default(), "gtk-alternative-button-order", FALSE, nullptr);
    question_box = recorded;
}

// The user's road: a line typed under a day's entry, "削除" beside "登録", the real question
// answered with Escape and then with its "削除" button, another day clicked; the history window
// then lists the typed line.
TEST_F(OneEntry, TheDeleteQuestionIsTheRealDialogAndTheDroppedLineIsInTheHistoryWindow) {
    show_and_click(dec16);
    user_types("a line typed today\n");
    auto recorded = question_box;
    question_box = nullptr;
    struct Seen {
        std::string text, secondary, focused;
        GtkWindow* transient = nullptr;
    };
    // Answers the question as the user does: Escape, or a click on the button of `caption`.
    auto answer_with = [](Seen& seen, std::string caption) {
        return DialogAnswer(GTK_TYPE_MESSAGE_DIALOG, "", [&seen, caption](GtkWindow* dialog) {
            gchar *t = nullptr, *secondary = nullptr;
            g_object_get(dialog, "text", &t, "secondary-text", &secondary, nullptr);
            seen.text = t ? t : "";
            seen.secondary = secondary ? secondary : "";
            g_free(t);
            g_free(secondary);
            seen.transient = gtk_window_get_transient_for(dialog);
            GtkWidget* focus = gtk_window_get_focus(dialog);
            seen.focused =
                focus && GTK_IS_BUTTON(focus) ? gtk_button_get_label(GTK_BUTTON(focus)) : "";
            if (caption.empty()) {
                press_key(GTK_WIDGET(dialog), GDK_Escape);
                return true;
            }
            GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(dialog));
            GList* children = gtk_container_get_children(GTK_CONTAINER(area));
            for (GList* l = children; l; l = l->next)
                if (GTK_IS_BUTTON(l->data) && caption == gtk_button_get_label(GTK_BUTTON(l->data)))
                    gtk_button_clicked(GTK_BUTTON(l->data));
            g_list_free(children);
            return true;
        });
    };
    {
        Seen seen;
        DialogAnswer escape = answer_with(seen, "");
        click(*Form1->DelBtn);
        EXPECT_TRUE(escape.answered());
        EXPECT_EQ(seen.text, "この日の日記を削除しますか？");
        EXPECT_EQ(seen.secondary, "入力して保存していない内容も消えます。");
        EXPECT_EQ(seen.focused, "キャンセル") << "the default";
        EXPECT_EQ(seen.transient, Form1->window());
        EXPECT_EQ(diaries("2026-12-16"), std::vector<std::string>{"one\n"});
        EXPECT_EQ(editor(), "one\na line typed today\n");
    }
    {
        Seen seen;
        DialogAnswer remove = answer_with(seen, "削除");
        click(*Form1->DelBtn);
        EXPECT_TRUE(remove.answered());
    }
    question_box = recorded;
    EXPECT_TRUE(diaries("2026-12-16").empty());
    boxes.questions.clear();
    click_calendar_day(dec18);
    EXPECT_TRUE(boxes.questions.empty()) << "nothing unsaved is left to ask about";
    click_calendar_day(dec16);
    EXPECT_FALSE(std::filesystem::exists(dir.file("Vekta-draft.txt")));

    // The history window lists the typed text above the stored one, both as deleted.
    if (!Form4) Application.CreateForm(Form4, *Form1->Store, Form1->window());
    Form4->Load("2026-12-16", exe_dir() + "backups");
    ASSERT_EQ(Form4->Versions().size(), 2u);
    EXPECT_EQ(Form4->Versions()[0].kind, history::Kind::Deleted);
    EXPECT_EQ(Form4->Versions()[0].text, "one\na line typed today\n");
    EXPECT_EQ(Form4->Versions()[1].kind, history::Kind::Deleted);
    EXPECT_EQ(Form4->Versions()[1].text, "one\n");
    EXPECT_TRUE(errors.texts.empty());
}
