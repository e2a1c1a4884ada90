// One entry a day, shown whole: "登録" on a day with an entry, days of several rows shown and
// merged, "削除" over unsaved text asked first and taken back, Ctrl+S, the question's three
// answers, and the status bar's texts.
#include "app_fixture.h"
#include "engine_file.h"

#include <filesystem>

#include <gdk/gdkkeysyms.h>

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
const char* const rows_of_two = "この日の 2 件の日記を続けて表示しています。";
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
    // Writes rows as another program does.
    void others_add(const std::vector<std::pair<std::string, std::string>>& rows) {
        make_diary(db_path(), rows);
    }
    void ctrl_s() { press_key(Form1->Memo1->widget(), GDK_s, GDK_CONTROL_MASK); }
    void ctrl_z() { press_key(Form1->Memo1->widget(), GDK_z, GDK_CONTROL_MASK); }
    // The history file's rows as "<entry_id>|<action>|<diary>", in the order kept.
    std::vector<std::string> kept() const {
        Db history(dir.file("Vekta-history.db"));
        return history.column("SELECT ifnull(entry_id, 'null') || '|' || action || '|' || diary"
                              " FROM Versions ORDER BY ID");
    }
};

} // namespace

TEST_F(OneEntry, RegisterOnADayWithAnEntryStoresNothingAndSaysWhy) {
    show_and_click(dec16);
    // Saved text: only the note.
    click(*Form1->InsertBtn);
    EXPECT_TRUE(boxes.informations.empty());
    EXPECT_EQ(status(), "この日の日記は登録済みです。");
    EXPECT_EQ(diaries("2026-12-16"), std::vector<std::string>{"one\n"});

    // Edited text: the box, and the text stays, unsaved.
    user_types("more\n");
    EXPECT_EQ(status(), "未登録") << "the note went with the edit";
    click(*Form1->InsertBtn);
    ASSERT_EQ(boxes.informations.size(), 1u);
    EXPECT_EQ(boxes.informations[0].primary, "この日の日記はすでにあります。");
    EXPECT_EQ(boxes.informations[0].secondary,
              "入力した内容は「変更」または Ctrl+S で保存します。");
    EXPECT_EQ(diaries("2026-12-16"), std::vector<std::string>{"one\n"});
    EXPECT_EQ(editor(), "one\nmore\n");
    EXPECT_TRUE(Form1->Unsaved());
    EXPECT_EQ(status(), "未登録");

    click(*Form1->PostBtn);
    EXPECT_EQ(diaries("2026-12-16"), std::vector<std::string>{"one\nmore\n"});
    EXPECT_EQ(status(), "変更しました。");

    // A day without an entry registers as it always has, the untouched empty day included.
    show_and_click(dec18);
    click(*Form1->InsertBtn);
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"\n"});
    EXPECT_EQ(status(), "登録しました。");
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(OneEntry, ADayOfSeveralRowsIsShownWholeAndAChangeMergesTheRowsItShowed) {
    struct Case {
        std::vector<std::string> rows;
        std::string shown;
    } cases[] = {
        {{"a\n", "b"}, "a\n\nb\n"},
        {{"", "b\n"}, "b\n"},
        {{"x", "\n", "y\n"}, "x\n\ny\n"},
    };
    TDateTime day = encode_date(2026, 12, 20);
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> seeded;
        for (const auto& row : c.rows)
            seeded.emplace_back(day_text(day), row);
        others_add(seeded);
        show_and_click(day);
        EXPECT_EQ(editor(), c.shown);
        EXPECT_EQ(status(), messages::rows_note(int(c.rows.size())));
        // Unedited, "変更" still merges: the shown text is what the day keeps.
        click(*Form1->PostBtn);
        EXPECT_EQ(diaries(day_text(day)), std::vector<std::string>{c.shown});
        EXPECT_EQ(status(), messages::merged(int(c.rows.size())));
        day = day + 1;
    }

    // Edited text, and a row that another program added after the load: the change stores
    // nothing and shows the day as it is now, the typed text after it; the next one merges it.
    show_and_click(dec17);
    EXPECT_EQ(editor(), "a\n\nb\n");
    user_types("c\n");
    EXPECT_EQ(status(), std::string("未登録\u3000") + rows_of_two);
    others_add({{"2026-12-17", "later"}});
    click(*Form1->PostBtn);
    EXPECT_EQ(diaries("2026-12-17"), (std::vector<std::string>{"a\n", "b", "later"}));
    EXPECT_EQ(editor(), "a\n\nb\n\nlater\n\na\n\nb\nc\n");
    EXPECT_EQ(status(), std::string("未登録\u3000") + messages::changed_elsewhere + "\u3000" +
                            messages::rows_note(3));
    click(*Form1->PostBtn);
    EXPECT_EQ(diaries("2026-12-17"), (std::vector<std::string>{"a\n\nb\n\nlater\n\na\n\nb\nc\n"}));
    EXPECT_EQ(status(), "3 件を 1 件にまとめました。");
    EXPECT_EQ(WindowProbe::mark_count(*Form1), 5) << "the marks follow the rows that went";
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(OneEntry, AMergeThatFailsAnywhereLeavesEveryRowAndNothingPending) {
    show_and_click(dec17);
    user_types("merged\n");
    const std::vector<std::string> before = {"a\n", "b"};
    {
        // The first statement meets another connection's lock.
        Db other(db_path());
        other.exec("BEGIN EXCLUSIVE");
        click(*Form1->PostBtn);
        EXPECT_EQ(errors.messages(), std::vector<std::string>{locked});
        other.exec("ROLLBACK");
    }
    EXPECT_EQ(diaries("2026-12-17"), before);
    EXPECT_TRUE(Form1->Unsaved());
    click(*Form1->PostBtn);
    EXPECT_EQ(diaries("2026-12-17"), std::vector<std::string>{"a\n\nb\nmerged\n"});

    // The second statement fails: the row to remove is refused.
    show_and_click(dec18);
    others_add({{"2026-12-19", "a\n"}, {"2026-12-19", "b"}});
    show_and_click(dec18 + 1);
    user_types("merged\n");
    Db(db_path()).exec("CREATE TRIGGER refuse BEFORE DELETE ON MyDb "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    click(*Form1->PostBtn);
    ASSERT_EQ(errors.messages().size(), 2u);
    EXPECT_EQ(errors.messages()[1], "SQLite3Connection1 : refused");
    EXPECT_EQ(diaries("2026-12-19"), before);
    EXPECT_TRUE(file_is_free(db_path())) << "nothing of it stays pending";
    EXPECT_TRUE(Form1->Unsaved());
    EXPECT_EQ(status(), std::string("未登録\u3000") + rows_of_two);
    Db(db_path()).exec("DROP TRIGGER refuse");
    click(*Form1->PostBtn);
    EXPECT_EQ(diaries("2026-12-19"), std::vector<std::string>{"a\n\nb\nmerged\n"});
}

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

TEST_F(OneEntry, CtrlSRegistersOrChangesAndWhileSavedStoresNothing) {
    // An untouched empty day: nothing at all.
    show_and_click(dec18);
    ctrl_s();
    EXPECT_TRUE(diaries("2026-12-18").empty());
    EXPECT_EQ(status(), messages::keys_line);
    user_types("new\n");
    ctrl_s();
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"new\n"});
    EXPECT_EQ(status(), "登録しました。");
    ctrl_s();
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"new\n"});
    EXPECT_EQ(status(), "この日の日記は登録済みです。");
    user_types("more\n");
    ctrl_s();
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"new\nmore\n"});
    EXPECT_EQ(status(), "変更しました。");
    EXPECT_TRUE(boxes.informations.empty());
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(OneEntry, TheQuestionsSaveStoresAndGoesOnAndAFailingStoreGoesNowhere) {
    show_and_click(dec18);
    user_types("eighteenth\n");
    boxes.answers = {save};
    click_calendar_day(dec16);
    EXPECT_EQ(boxes.asked(), std::vector<std::string>{"「2026-12-18」の入力を保存しますか？"});
    EXPECT_EQ(diaries("2026-12-18"), std::vector<std::string>{"eighteenth\n"});
    EXPECT_EQ(editor(), "one\n") << "and then the date change went on";

    user_types("changed\n");
    boxes.answers = {save};
    click_calendar_day(dec17);
    EXPECT_EQ(diaries("2026-12-16"), std::vector<std::string>{"one\nchanged\n"});
    EXPECT_EQ(editor(), "a\n\nb\n");

    // A store that fails: the error box, the calendar back on the editor's day, text unsaved.
    user_types("locked\n");
    click(*Form1->PostBtn);
    user_types("out\n");
    {
        Db other(db_path());
        other.exec("BEGIN EXCLUSIVE");
        boxes.answers = {save};
        click_calendar_day(dec16);
        other.exec("ROLLBACK");
    }
    EXPECT_EQ(errors.messages(), std::vector<std::string>{locked});
    EXPECT_EQ(calendar_day(), "2026-12-17");
    EXPECT_EQ(editor(), "a\n\nb\nlocked\nout\n");
    EXPECT_TRUE(Form1->Unsaved());
    EXPECT_EQ(diaries("2026-12-17"), std::vector<std::string>{"a\n\nb\nlocked\n"});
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

TEST_F(OneEntry, TheQuestionsCancelAndDiscardStoreNothing) {
    show_and_click(dec16);
    user_types("x");
    boxes.answers = {cancel, discard};
    click_calendar_day(dec18);
    EXPECT_EQ(calendar_day(), "2026-12-16");
    click_calendar_day(dec18);
    EXPECT_EQ(calendar_day(), "2026-12-18");
    EXPECT_EQ(boxes.questions.size(), 2u);
    EXPECT_EQ(diaries("2026-12-16"), std::vector<std::string>{"one\n"});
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

TEST_F(OneEntry, DeleteOverUnsavedTextAsksFirstAndKeepsThatTextInTheHistory) {
    struct Case {
        TDateTime day;
        std::string shown;             // what the day's load showed
        std::vector<std::string> kept; // what "削除" then keeps
    } cases[] = {
        {dec16, "one\n", {"1|削除|one\n", "1|削除|one\ntyped\n"}},
        {dec18, "", {"null|削除|typed\n"}},
    };
    for (const Case& c : cases) {
        std::string day = day_text(c.day);
        SCOPED_TRACE(day);
        std::vector<std::string> before = kept();
        show_and_click(c.day);
        user_types("typed\n");
        boxes.questions.clear();
        boxes.parents.clear();
        boxes.answers = {cancel};
        click(*Form1->DelBtn);
        ASSERT_EQ(boxes.questions.size(), 1u);
        EXPECT_EQ(boxes.questions[0].primary, "この日の日記を削除しますか？");
        EXPECT_EQ(boxes.questions[0].secondary, "入力して保存していない内容も消えます。");
        EXPECT_EQ(boxes.questions[0].buttons, (std::vector<std::string>{"キャンセル", "削除"}));
        EXPECT_EQ(boxes.parents[0], Form1->window());
        // "キャンセル": nothing changes.
        EXPECT_EQ(editor(), c.shown + "typed\n");
        EXPECT_TRUE(Form1->Unsaved());
        EXPECT_EQ(status(), "未登録");
        EXPECT_EQ(diaries(day).size(), c.shown.empty() ? 0u : 1u);
        EXPECT_EQ(kept(), before);

        boxes.answers = {1};
        click(*Form1->DelBtn);
        EXPECT_EQ(boxes.questions.size(), 2u);
        EXPECT_TRUE(diaries(day).empty());
        EXPECT_EQ(editor(), "");
        EXPECT_FALSE(Form1->Unsaved());
        EXPECT_EQ(status(), "削除しました。Ctrl+Z で元に戻せます。");
        std::vector<std::string> now_kept = kept();
        ASSERT_GE(now_kept.size(), before.size());
        EXPECT_EQ(std::vector<std::string>(now_kept.begin() + long(before.size()), now_kept.end()),
                  c.kept);
        // Ctrl+Z still brings the text back, unsaved.
        ctrl_z();
        EXPECT_EQ(editor(), c.shown + "typed\n");
        EXPECT_TRUE(Form1->Unsaved());
        boxes.answers = {discard};
        show_and_click(dec17);
    }

    // Saved text: "削除" asks nothing, as before.
    boxes.questions.clear();
    click(*Form1->DelBtn);
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_TRUE(diaries("2026-12-17").empty());
    EXPECT_TRUE(errors.texts.empty());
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
