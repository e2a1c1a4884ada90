// The calendar's first and last months in the program: they draw, their days with an entry are
// marked, the days beyond 0001-01-01 and 9999-12-31 are blank and do nothing, the keys stop at
// the ends, and a draft or a stored row of either end day comes back as on any other day.
#include <algorithm>
#include <filesystem>

#include <gdk/gdkkeysyms.h>

#include "app_fixture.h"
#include "pixels.h"

using namespace zorvik;
using namespace zorvik::test;
namespace fs = std::filesystem;

namespace {

class CalendarEnds : public AppFixture {
protected:
    GtkWidget* area() const { return Form1->Calendar1->widget(); }

    calendar::Rect cell_rect(int cell) const {
        GtkAllocation a;
        gtk_widget_get_allocation(area(), &a);
        return calendar::day_cell_rect(a.width, a.height, cell);
    }
    int cell_of(TDateTime day) const {
        DateParts shown = decode_date(Form1->Calendar1->Date());
        return calendar::cell_of_date(shown.year, shown.month, day);
    }
    // Whether the cell holds nothing but the days' background.
    bool blank(const Pixels& px, int cell) const {
        calendar::Rect r = cell_rect(cell);
        return px.count(r, Form1->Calendar1->Colors.BackgroundColor, 3) == r.width * r.height;
    }
    int marked_pixels(const Pixels& px, TDateTime day) const {
        return px.count(cell_rect(cell_of(day)), Form1->Calendar1->Colors.HolidayColor);
    }
};

TEST_F(CalendarEnds, TheFirstAndLastMonthsAndAYearBeforeAThousandDrawAndAreMarked) {
    make_diary(db_path(), {{"0001-01-01", "first day\n"},
                           {"0001-01-31", "x\n"},
                           {"0999-05-03", "x\n"},
                           {"0999-05-31", "x\n"},
                           {"9999-12-01", "x\n"},
                           {"9999-12-31", "last day\n"}});
    start();
    struct Case {
        TDateTime shown;
        std::vector<int> marked;
        int unmarked_day;
        std::vector<int> blank_cells;
    };
    for (const Case& c : {
             // 1 January of the year 1 is a Monday: the Sunday before it is no date.
             Case{encode_date(1, 1, 15), {1, 31}, 2, {0}},
             Case{encode_date(999, 5, 15), {3, 31}, 4, {}},
             // 31 December 9999 is a Friday: the rest of its week is no date.
             Case{encode_date(9999, 12, 15), {1, 31}, 2, {34, 35, 36, 37, 38, 39, 40, 41}},
         }) {
        SCOPED_TRACE(day_text(c.shown));
        Form1->Calendar1->SetDate(c.shown);
        pump();
        EXPECT_EQ(shown_marks(), c.marked);
        Pixels px(area());
        ASSERT_TRUE(px.valid());
        DateParts shown = decode_date(c.shown);
        for (int d : c.marked)
            EXPECT_GT(marked_pixels(px, encode_date(shown.year, shown.month, d)), 3) << d;
        EXPECT_EQ(marked_pixels(px, encode_date(shown.year, shown.month, c.unmarked_day)), 0);
        for (int cell = 0; cell < calendar::cell_count; ++cell) {
            bool expected =
                std::find(c.blank_cells.begin(), c.blank_cells.end(), cell) != c.blank_cells.end();
            EXPECT_EQ(blank(px, cell), expected) << "cell " << cell;
        }
    }
    EXPECT_TRUE(errors.texts.empty());

    // The end days' stored rows show on a click, as any day's do.
    show_and_click(encode_date(9999, 12, 31));
    EXPECT_EQ(Form1->Memo1->Text(), "last day\n");
    show_and_click(encode_date(1, 1, 1));
    EXPECT_EQ(Form1->Memo1->Text(), "first day\n");
    EXPECT_TRUE(errors.texts.empty());
}

TEST_F(CalendarEnds, ADraftOfAnEndDayComesBackAndTheKeysAndBlankCellsStopThere) {
    struct Key {
        guint keyval;
        GdkModifierType modifiers;
    };
    struct Case {
        const char* day;
        std::vector<Key> keys; // each of which would leave the calendar
        int blank_cell;
    };
    const auto none = GdkModifierType(0);
    for (const Case& c : {
             Case{"9999-12-31",
                  {{GDK_KEY_Right, none},
                   {GDK_KEY_Down, none},
                   {GDK_KEY_Page_Down, none},
                   {GDK_KEY_Page_Down, GDK_CONTROL_MASK}},
                  41},
             Case{"0001-01-01",
                  {{GDK_KEY_Left, none},
                   {GDK_KEY_Up, none},
                   {GDK_KEY_Page_Up, none},
                   {GDK_KEY_Page_Up, GDK_CONTROL_MASK}},
                  0},
         }) {
        SCOPED_TRACE(c.day);
        make_diary(db_path(), {{c.day, "stored\n"}});
        write_file(dir.file("Vekta-draft.txt"), std::string(c.day) + "\nstored\nand typed on\n");
        start();
        EXPECT_TRUE(errors.texts.empty());
        EXPECT_EQ(calendar_day(), c.day);
        EXPECT_EQ(Form1->Memo1->Text(), "stored\nand typed on\n");
        EXPECT_TRUE(Form1->Unsaved());
        EXPECT_EQ(shown_marks().size(), 1u);

        for (const Key& key : c.keys) {
            press_key(area(), key.keyval, key.modifiers);
            pump();
            EXPECT_EQ(calendar_day(), c.day) << gdk_keyval_name(key.keyval);
        }
        calendar::Rect r = cell_rect(c.blank_cell);
        click_widget_at(area(), r.x + r.width / 2, r.y + r.height / 2);
        EXPECT_EQ(calendar_day(), c.day) << "a blank cell moves nothing";
        EXPECT_TRUE(boxes.questions.empty()) << "and asks nothing";
        EXPECT_EQ(Form1->Memo1->Text(), "stored\nand typed on\n");
        EXPECT_TRUE(errors.texts.empty());

        // Stored from there as from any day.
        click(*Form1->PostBtn);
        EXPECT_EQ(diaries(c.day), std::vector<std::string>{"stored\nand typed on\n"});
        EXPECT_TRUE(errors.texts.empty());
        stop();
        for (const auto& entry : fs::directory_iterator(dir.path()))
            fs::remove_all(entry.path());
    }
}

} // namespace
