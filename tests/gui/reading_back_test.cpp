// Reading the diary back in the main window: the window of the same day in other years (opened
// by Ctrl+T and the editor's menu, following the calendar and the store, showing a row's day),
// and the status bar's keys line, which a note or unsaved text replaces.
#include <gdk/gdkkeysyms.h>

#include "app_fixture.h"
#include "diary.h"
#include "unit5.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

class ReadingBack : public AppFixture {
protected:
    void start_on(TDateTime day) {
        make_diary(db_path(), years);
        start();
        show_and_click(day);
        ASSERT_EQ(calendar_day(), day_text(day));
    }
    void open_with_ctrl_t() {
        press_key(Form1->Memo1->widget(), GDK_t, GDK_CONTROL_MASK);
        ASSERT_NE(Form5, nullptr);
        ASSERT_TRUE(wait_until([] { return Form5->Visible(); }));
    }
    // The list once it has followed what the main window did.
    std::vector<std::string> rows() {
        EXPECT_TRUE(wait_until([] { return !Form5->ReadPending(); }));
        std::vector<std::string> out;
        for (int i = 0; i < Form5->ListView1->Count(); ++i)
            out.push_back(Form5->ListView1->Cell(i, 0) + " | " + Form5->ListView1->Cell(i, 1));
        return out;
    }
    std::string label() const { return gtk_label_get_text(GTK_LABEL(Form5->Label1->widget())); }
    // A double click on the row, as the pointer sends it to the list.
    void double_click_row(int row) {
        auto* view = GTK_TREE_VIEW(Form5->ListView1->widget());
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        GdkRectangle cell;
        gtk_tree_view_get_cell_area(view, path, nullptr, &cell);
        gtk_tree_path_free(path);
        GdkWindow* bin = gtk_tree_view_get_bin_window(view);
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE, GDK_BUTTON_PRESS,
                                  GDK_2BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->button.window = GDK_WINDOW(g_object_ref(bin));
            event->button.send_event = TRUE;
            event->button.time = GDK_CURRENT_TIME;
            event->button.x = cell.x + 8;
            event->button.y = cell.y + cell.height / 2.0;
            event->button.button = 1;
            event->button.device = gdk_device_get_core_pointer();
            if (type == GDK_BUTTON_RELEASE) event->button.state = GDK_BUTTON1_MASK;
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
        pump();
    }

    const std::vector<std::pair<std::string, std::string>> years = {
        {"2018-10-24", "\n  \nthe first year\n"},
        {"2019-10-24", "morning\nevening\n"},
        {"2020-10-24", "a leap year\n"},
        {"2021-10-24", "this year\n"},
        {"2023-10-24", "later\n"},
        {"2020-10-25", "the day after\n"},
        {"2019-10-25", "one row\n"},
        {"2019-10-25", "two rows\n"},
    };
};

using Rows = std::vector<std::string>;

} // namespace

TEST_F(ReadingBack, CtrlTListsTheOtherYearsAndTheListFollowsTheCalendar) {
    start_on(oct24);
    open_with_ctrl_t();
    EXPECT_STREQ(gtk_window_get_title(Form5->window()), "過去の同じ日");
    EXPECT_EQ(gtk_window_get_transient_for(Form5->window()), Form1->window());
    EXPECT_EQ(label(), "10月24日");
    EXPECT_EQ(rows(), (Rows{"2023-10-24 (火) | later", "2020-10-24 (土) | a leap year",
                            "2019-10-24 (木) | morning…", "2018-10-24 (水) | the first year"}));
    EXPECT_EQ(Form5->ListView1->ItemIndex(), 0);
    EXPECT_EQ(Form5->Memo1->Text(), "later\n") << "the selected row's text below the list";
    Form5->ListView1->SetItemIndex(2);
    EXPECT_EQ(Form5->Memo1->Text(), "morning\nevening\n");

    // A click on the next day: the list follows it once the day is shown.
    click_calendar_day(oct25);
    EXPECT_EQ(rows(), (Rows{"2020-10-25 (日) | the day after", "2019-10-25 (金) | one row…"}));
    EXPECT_EQ(label(), "10月25日");
    EXPECT_EQ(Form5->Memo1->Text(), "the day after\n");
    Form5->ListView1->SetItemIndex(1);
    EXPECT_EQ(Form5->Memo1->Text(), "one row\n\ntwo rows\n") << "the rows joined as the editor";

    // The keys: back a day.
    press_key(Form1->Calendar1->widget(), GDK_Left);
    ASSERT_TRUE(wait_until([] { return day_text(Form5->ListedDay()) == "2021-10-24"; }));
    EXPECT_EQ(rows().size(), 4u);

    // A day without other years.
    show_and_click(encode_date(2021, 10, 26));
    EXPECT_EQ(rows(), Rows{});
    EXPECT_EQ(Form5->StatusBar1->SimpleText(), "この日の過去の日記はありません。");
    EXPECT_EQ(Form5->Memo1->Text(), "");

    // Closed with Escape, it reads nothing while the calendar moves on.
    press_key(Form5->ListView1->widget(), GDK_Escape);
    EXPECT_FALSE(Form5->Visible());
    show_and_click(oct25);
    EXPECT_FALSE(Form5->ReadPending());
    EXPECT_EQ(Form5->Entries().size(), 0u) << "still the list of the 26th";
    // The editor's menu opens it again, read for the calendar's day.
    Form1->open_years_window();
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(ReadingBack, ReturnAndADoubleClickShowTheDayAndTheListStaysForTheNextYear) {
    start_on(oct24);
    open_with_ctrl_t();
    ASSERT_EQ(rows().size(), 4u);

    Form5->ListView1->SetItemIndex(1);
    press_key(Form5->ListView1->widget(), GDK_Return);
    EXPECT_EQ(calendar_day(), "2020-10-24");
    EXPECT_EQ(Form1->Memo1->Text(), "a leap year\n");
    EXPECT_TRUE(Form5->Visible()) << "the window stays open";
    EXPECT_EQ(day_text(Form5->ListedDay()), "2021-10-24") << "the list stays";
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_EQ(Form5->MarkedRow(), 1);
    EXPECT_EQ(Form5->ListView1->Cell(1, 0), "<b>2020-10-24 (土)</b>") << "the day shown, marked";
    EXPECT_EQ(Form5->ListView1->ItemIndex(), 1);

    double_click_row(2);
    EXPECT_EQ(calendar_day(), "2019-10-24");
    EXPECT_EQ(Form1->Memo1->Text(), "morning\nevening\n");
    EXPECT_EQ(Form5->MarkedRow(), 2);

    // A store of the day shown: the list reads it at once, its selection kept.
    user_types("night\n");
    press_key(Form1->Memo1->widget(), GDK_s, GDK_CONTROL_MASK);
    ASSERT_FALSE(Form1->Unsaved());
    EXPECT_EQ(rows()[2], "<b>2019-10-24 (木)</b> | morning…");
    EXPECT_EQ(Form5->ListView1->ItemIndex(), 2);
    EXPECT_EQ(Form5->Memo1->Text(), "morning\nevening\nnight\n");

    // Unsaved text: the question first; キャンセル keeps the text and its day.
    user_types("more");
    ASSERT_TRUE(Form1->Unsaved());
    Form5->ListView1->SetItemIndex(0);
    boxes.answers = {false};
    press_key(Form5->ListView1->widget(), GDK_Return);
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(boxes.parents[0], Form5->window()) << "over the window the action came from";
    EXPECT_EQ(calendar_day(), "2019-10-24");
    EXPECT_TRUE(Form1->Unsaved());
    // 破棄: the row's day is shown.
    boxes.answers = {true};
    press_key(Form5->ListView1->widget(), GDK_Return);
    EXPECT_EQ(boxes.questions.size(), 2u);
    EXPECT_EQ(calendar_day(), "2023-10-24");
    EXPECT_EQ(Form1->Memo1->Text(), "later\n");
    EXPECT_EQ(Form5->MarkedRow(), 0);
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(ReadingBack, TheStatusBarShowsTheKeysUntilANoteOrUnsavedTextTakesItsPlace) {
    const std::string keys =
        "Ctrl+S 保存\u3000Ctrl+F 検索\u3000Ctrl+H 履歴\u3000Ctrl+T 過去の同じ日";
    start_on(encode_date(2021, 10, 26));
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), keys);
    user_types("a walk");
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "未登録");
    click(*Form1->InsertBtn);
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "登録しました。");
    user_types(".");
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "未登録") << "the note goes with the edit";
    press_key(Form1->Memo1->widget(), GDK_s, GDK_CONTROL_MASK);
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "変更しました。");
    // Another day: nothing to say, so the keys again; a day of two rows says so instead.
    click_calendar_day(oct24);
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), keys);
    show_and_click(encode_date(2019, 10, 25));
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "この日の 2 件の日記を続けて表示しています。");
}
