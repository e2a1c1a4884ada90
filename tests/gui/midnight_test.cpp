// The local date's change while the program runs: the calendar's today moves, and the editor
// moves with it from the old today while its text is saved; unsaved text stays with its day.
// The clock is the program's one wall clock, set by each test.
#include <chrono>

#include <gdk/gdkkeysyms.h>

#include "app_fixture.h"
#include "local_moment.h"
#include "pixels.h"
#include "platform/calendar_grid.h"
#include "platform/date_time.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

using std::chrono::system_clock;

class Midnight : public AppFixture {
protected:
    // The clock stands where a test puts it.
    system_clock::time_point clock_ = local_moment(2026, 12, 31, 23, 59, 30);

    void SetUp() override {
        AppFixture::SetUp();
        set_wall_clock([this] { return clock_; });
        make_diary(db_path(), {{"2026-12-30", "thirtieth\n"},
                               {"2026-12-31", "new year's eve\n"},
                               {"2027-01-01", "written ahead\n"},
                               {"2027-01-05", "fifth\n"}});
    }
    void TearDown() override {
        AppFixture::TearDown();
        set_wall_clock(nullptr);
    }
    void start_before_midnight() {
        start();
        ASSERT_TRUE(wait_until([] { return !WindowProbe::load_pending(*Form1); }));
        ASSERT_EQ(calendar_day(), "2026-12-31");
        ASSERT_EQ(editor(), "new year's eve\n");
        ASSERT_TRUE(today_framed(encode_date(2026, 12, 31)));
    }
    void after_midnight() { clock_ = local_moment(2027, 1, 1, 0, 0, 30); }
    std::string editor() const { return Form1->Memo1->Text(); }
    void ctrl_s() { press_key(Form1->Memo1->widget(), GDK_s, GDK_CONTROL_MASK); }

    // Whether the calendar, as drawn, frames `day`'s cell of the page it shows as today's, and
    // no other cell of the page.
    static bool today_framed(TDateTime day) {
        pump();
        GtkWidget* area = Form1->Calendar1->widget();
        GtkAllocation size;
        gtk_widget_get_allocation(area, &size);
        DateParts shown = decode_date(Form1->Calendar1->Date());
        int today_cell = calendar::cell_of_date(shown.year, shown.month, day);
        Pixels px(area);
        const RGB grey = Form1->Calendar1->Colors.TodayFrameColor;
        for (int cell = 0; cell < calendar::cell_count; ++cell) {
            calendar::Rect r = calendar::day_cell_rect(size.width, size.height, cell);
            // The frame's left edge, which no day number reaches.
            bool framed = px.count({r.x, r.y + 2, 1, r.height - 4}, grey, 3) >= r.height - 4;
            if (framed != (cell == today_cell)) return false;
        }
        return true;
    }
};

} // namespace

TEST_F(Midnight, TheSavedTodayMovesToTheNewTodayAndTheMorningsTextIsStoredThere) {
    start_before_midnight();
    after_midnight();
    // Until the date is looked at, nothing moves.
    EXPECT_EQ(calendar_day(), "2026-12-31");
    Form1->FollowToday();
    EXPECT_TRUE(today_framed(encode_date(2027, 1, 1)));
    EXPECT_EQ(calendar_day(), "2027-01-01");
    EXPECT_EQ(editor(), "written ahead\n");
    EXPECT_FALSE(Form1->Unsaved());
    EXPECT_EQ(shown_marks(), (std::vector<int>{1, 5})) << "the new month's marks";
    // The morning's text goes to the morning's day.
    user_types("morning\n");
    ctrl_s();
    EXPECT_EQ(diaries("2027-01-01"), std::vector<std::string>{"written ahead\nmorning\n"});
    EXPECT_EQ(diaries("2026-12-31"), std::vector<std::string>{"new year's eve\n"});
    // Later looks on the same date change nothing.
    show_and_click(encode_date(2026, 12, 30));
    Form1->FollowToday();
    EXPECT_EQ(calendar_day(), "2026-12-30");
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(Midnight, UnsavedTextStaysWithItsDayAndOnlyTodayMoves) {
    start_before_midnight();
    user_types("late\n");
    after_midnight();
    Form1->FollowToday();
    EXPECT_TRUE(today_framed(encode_date(2027, 1, 1))) << "drawn on the old today's page";
    EXPECT_EQ(calendar_day(), "2026-12-31");
    EXPECT_EQ(editor(), "new year's eve\nlate\n");
    EXPECT_TRUE(Form1->Unsaved());
    EXPECT_TRUE(boxes.questions.empty());
    // Stored on its own day; the editor stays there after it.
    ctrl_s();
    EXPECT_EQ(diaries("2026-12-31"), std::vector<std::string>{"new year's eve\nlate\n"});
    Form1->FollowToday();
    EXPECT_EQ(calendar_day(), "2026-12-31");
}

TEST_F(Midnight, AnotherDayInTheEditorStaysAndOnlyTodayMoves) {
    start_before_midnight();
    show_and_click(encode_date(2026, 12, 30));
    after_midnight();
    Form1->FollowToday();
    EXPECT_EQ(calendar_day(), "2026-12-30");
    EXPECT_EQ(editor(), "thirtieth\n");
    EXPECT_TRUE(today_framed(encode_date(2027, 1, 1)));
}

// A button acts on the day it shows, and the editor follows at the next look; a modal window
// holds the move back until it has closed; a click on the old today chooses it.
TEST_F(Midnight, TheMoveWaitsForAModalWindowAndNeverOverrulesAButtonOrAClick) {
    start_before_midnight();
    after_midnight();
    click(*Form1->DelBtn);
    EXPECT_TRUE(diaries("2026-12-31").empty()) << "the day the editor showed";
    EXPECT_EQ(diaries("2027-01-01"), std::vector<std::string>{"written ahead\n"});
    EXPECT_EQ(calendar_day(), "2026-12-31");
    EXPECT_TRUE(today_framed(encode_date(2027, 1, 1))) << "the button's look drew it";
    with_listing_window([] {
        Form1->FollowToday();
        EXPECT_EQ(calendar_day(), "2026-12-31") << "not under the listing window";
    });
    Form1->FollowToday();
    EXPECT_EQ(calendar_day(), "2027-01-01");
    EXPECT_EQ(editor(), "written ahead\n");

    // The next midnight: a click on the old today's cell keeps it.
    clock_ = local_moment(2027, 1, 2, 0, 0, 5);
    click_calendar_day(encode_date(2027, 1, 1));
    Form1->FollowToday();
    EXPECT_EQ(calendar_day(), "2027-01-01");
    EXPECT_TRUE(today_framed(encode_date(2027, 1, 2)));
    EXPECT_TRUE(errors.texts.empty());
}

// The program's own watch on the date, which the daily copies wait for too, on a clock that
// runs on from two seconds before midnight.
TEST_F(Midnight, TheDateWatchMovesTheCalendarSoonAfterMidnight) {
    auto offset = local_moment(2026, 12, 31, 23, 59, 58) - system_clock::now();
    set_wall_clock([offset] { return system_clock::now() + offset; });
    start(true);
    ASSERT_TRUE(wait_until([] { return !WindowProbe::load_pending(*Form1); }));
    ASSERT_EQ(calendar_day(), "2026-12-31");
    // The watch looks a second after midnight; a busy machine may take longer.
    EXPECT_TRUE(
        wait_until([] { return calendar_day() == "2027-01-01"; }, std::chrono::seconds(60)));
    EXPECT_EQ(editor(), "written ahead\n");
    EXPECT_TRUE(today_framed(encode_date(2027, 1, 1)));
    EXPECT_TRUE(errors.texts.empty());
}
