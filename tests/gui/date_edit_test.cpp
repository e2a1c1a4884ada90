/*
 * Drives a TDateEdit inside a real GTK window with simulated clicks and key presses, and checks
 * the text, the date value and the drop-down calendar that result. The fixture builds the field in
 * a box of fixed size above a plain entry, in a modal window, and waits until that window is
 * active before a test body runs. Tests open the calendar through the button, a double click or
 * DropDown, choose or cancel in it, then read Text and Date back. Most expected days are compared
 * as text, so that a failure prints a readable date.
 */
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <gdk/gdkkeysyms.h>

#include "gui_support.h"
#include "platform/calendar_heading.h"
#include "platform/date_edit.h"

using namespace zorvik;
using namespace zorvik::test;

namespace {

// The innermost visible GdkWindow under x, y of `window`, with x, y made relative to it: the
// calendar and the entry take their clicks on inner windows of their own.
GdkWindow* window_at(GdkWindow* window, int& x, int& y) {
    // Each pass goes one level down and the loop ends at a window with no visible child under the
    // point. A point 40, 30 over a child at 32, 24 becomes 8, 6, which is what that child's own
    // children are measured against in the next pass.
    for (bool descended = true; descended;) {
        descended = false;
        for (GList* l = gdk_window_peek_children(window); l; l = l->next) {
            auto* child = static_cast<GdkWindow*>(l->data);
            int cx = 0, cy = 0, w = 0, h = 0;
            if (!gdk_window_is_visible(child)) continue;
            gdk_window_get_position(child, &cx, &cy);
            gdk_drawable_get_size(child, &w, &h);
            // The right and bottom edges are exclusive, so a point on the border of two neighbours
            // belongs to one of them only.
            if (x >= cx && x < cx + w && y >= cy && y < cy + h) {
                x -= cx;
                y -= cy;
                window = child;
                descended = true;
                break;
            }
        }
    }
    return window;
}

// Handling events after each press and each release lets the widget react before the next one
// arrives. With presses at 2, two quick pairs on the same spot are what GDK reports as a double
// click.
void click(GdkWindow* window, int x, int y, int presses = 1) {
    for (int i = 0; i < presses; ++i) {
        gdk_test_simulate_button(window, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
        pump();
        gdk_test_simulate_button(window, x, y, 1, GdkModifierType(0), GDK_BUTTON_RELEASE);
        pump();
    }
}

// The calendar's inner windows, top to bottom: heading, day names, days.
std::vector<GdkWindow*> inner_windows(GdkWindow* parent) {
    std::vector<GdkWindow*> windows;
    for (GList* l = gdk_window_peek_children(parent); l; l = l->next)
        if (gdk_window_is_visible(static_cast<GdkWindow*>(l->data)))
            windows.push_back(static_cast<GdkWindow*>(l->data));
    // The child list carries no promise about places on the screen, so the windows are sorted by
    // position. The pair puts y first: rows from top to bottom, then left to right within a row.
    auto top = [](GdkWindow* w) {
        int x = 0, y = 0;
        gdk_window_get_position(w, &x, &y);
        return std::pair(y, x);
    };
    std::sort(windows.begin(), windows.end(), [&](auto* a, auto* b) { return top(a) < top(b); });
    return windows;
}

// Drops the time of day, so two values on the same day compare equal as text.
std::string day_text(TDateTime value) {
    return format_date_time("yyyy-MM-dd", value);
}

class DateEditTest : public ::testing::Test {
protected:
    // The field is built before gtk_widget_show_all, so its widgets are shown together with the
    // box. Activation comes last because it needs a realized window, and the focus and key tests
    // need an active one.
    void SetUp() override {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_move(GTK_WINDOW(window_), 100, 100);
        gtk_window_set_default_size(GTK_WINDOW(window_), 500, 400);
        GtkWidget* fixed = gtk_fixed_new();
        box_ = gtk_hbox_new(FALSE, 0);
        // The layout test expects exactly this size: 120 wide, 27 high.
        gtk_widget_set_size_request(box_, 120, 27);
        gtk_fixed_put(GTK_FIXED(fixed), box_, 32, 24);
        other_ = gtk_entry_new();
        gtk_fixed_put(GTK_FIXED(fixed), other_, 32, 80);
        gtk_container_add(GTK_CONTAINER(window_), fixed);
        field_ = std::make_unique<TDateEdit>(box_);
        // The listing window's fields live in a modal window, which holds a grab of its own.
        gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
        gtk_widget_show_all(window_);
        activate(window_);
    }

    // The field goes before the window that holds its box; MayOutliveItsWindow covers the opposite
    // order and leaves window_ null, hence the check.
    void TearDown() override {
        field_.reset();
        if (window_) gtk_widget_destroy(window_);
        pump();
        // An error box shown at any point of a test fails it here. The message is evaluated only
        // on failure, so front() is not called on an empty list.
        EXPECT_TRUE(errors_.texts.empty()) << errors_.texts.front();
    }

    // The window must have been shown already, as window->window is null until it is realized.
    // Focus is granted asynchronously by the window manager, so asking for it is followed by a
    // wait. A failed ASSERT leaves only this function, not the calling test.
    static void activate(GtkWidget* window) {
        ASSERT_TRUE(wait_until([&] { return gdk_window_is_viewable(window->window); }));
        gtk_window_present(GTK_WINDOW(window));
        ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
    }

    void end_editing_with_enter() { press_key(field_->entry(), GDK_Return); }

    // Returns null if the calendar did not open, so callers check the result. It uses EXPECT
    // because ASSERT needs a function that returns void. The second wait lets the popup get on
    // screen before keys or clicks are sent to it.
    GtkWidget* open_by_button() {
        gtk_test_widget_click(field_->button(), 1, GdkModifierType(0));
        EXPECT_TRUE(wait_until([&] { return field_->popup_calendar() != nullptr; }));
        GtkWidget* calendar = field_->popup_calendar();
        if (calendar) {
            EXPECT_TRUE(wait_until([&] { return gtk_widget_is_drawable(calendar); }));
        }
        return calendar;
    }

    static std::string shown_date(GtkWidget* calendar) {
        guint y = 0, m = 0, d = 0;
        gtk_calendar_get_date(GTK_CALENDAR(calendar), &y, &m, &d);
        // GtkCalendar counts months from 0, so October comes back as 9 and needs the 1 added.
        return day_text(encode_date(int(y), int(m) + 1, int(d)));
    }

    // Declared first and therefore destroyed last, after field_.
    ErrorBoxRecorder errors_;
    GtkWidget* window_ = nullptr;
    GtkWidget* box_ = nullptr;
    GtkWidget* other_ = nullptr;
    std::unique_ptr<TDateEdit> field_;
};

TEST_F(DateEditTest, FillsItsBoxWithTheEntryAndTheCalendarButton) {
    GtkAllocation entry, button, box;
    gtk_widget_get_allocation(field_->entry(), &entry);
    gtk_widget_get_allocation(field_->button(), &button);
    gtk_widget_get_allocation(box_, &box);
    EXPECT_EQ(box.width, 120);
    EXPECT_EQ(button.width, 23);
    EXPECT_EQ(entry.x, box.x);
    // With the button at 23 the entry gets the other 97, and no gap is left between them.
    EXPECT_EQ(entry.width + button.width, 120);
    EXPECT_EQ(entry.height, 27);
    // A layout size, which the window's density scaling multiplies.
    int w = 0, h = 0;
    gtk_widget_get_size_request(field_->button(), &w, &h);
    EXPECT_EQ(w, 23);
}

TEST_F(DateEditTest, ShowsItsDateAsDayText) {
    // The fraction is the time of day, 18:00 here; the text leaves it out.
    TDateTime evening = encode_date(2021, 10, 24) + 0.75;
    field_->SetDate(evening);
    EXPECT_EQ(field_->Text(), "2021-10-24");
    field_->DateFormat = "yyy-mm-dd";
    // Year 21 is taken as it stands, with no century added, and is padded to four digits even
    // under a three-letter year format.
    field_->SetDate(encode_date(21, 3, 4));
    EXPECT_EQ(field_->Text(), "0021-03-04");
    // The value 0 means no date, and shows as an empty text rather than as a day.
    field_->SetDate(0);
    EXPECT_EQ(field_->Text(), "");
    EXPECT_EQ(field_->Date(), 0);
}

TEST_F(DateEditTest, UnreadableTextStandsForTheLastValidDate) {
    TDateTime evening = encode_date(2021, 10, 24) + 0.75;
    field_->SetDate(evening);
    field_->SetText("abc");
    // Compared with the fraction included: falling back to the last valid date brings back its
    // time of day too, not just the day.
    EXPECT_EQ(field_->Date(), evening);
    end_editing_with_enter();
    EXPECT_EQ(field_->Text(), "2021-10-24");

    // Typed text that reads becomes the last valid date, shown in display form.
    field_->SetText(" 2020-2-29 ");
    // Surrounding spaces and a one-digit month are accepted. 2020 is a leap year, so the 29th is a
    // real day.
    EXPECT_EQ(field_->Date(), encode_date(2020, 2, 29));
    field_->SetText("2021年10月24日");
    // Return was not pressed on the text before this one, yet it already counts as the last valid
    // date: the unreadable text falls back to 29 February, not to October 2021.
    end_editing_with_enter();
    EXPECT_EQ(field_->Text(), "2020-02-29");

    // An empty text is the date value 0 and leaves the last valid date alone.
    field_->SetText("  ");
    end_editing_with_enter();
    EXPECT_EQ(field_->Text(), "");
    EXPECT_EQ(field_->Date(), 0);
    // Also unreadable, so the date goes from 0 back to the last valid one, which the empty text
    // had not replaced.
    field_->SetText("30 February");
    EXPECT_EQ(field_->Date(), encode_date(2020, 2, 29));
}

TEST_F(DateEditTest, TextTypedThroughAnInputMethodIsReadAndShownInAscii) {
    field_->SetDate(encode_date(2021, 10, 24));
    // Full-width digits, with the long vowel mark that a Japanese keyboard gives in place of a
    // hyphen.
    field_->SetText("２０２６ー１２ー２０");
    end_editing_with_enter();
    EXPECT_EQ(field_->Text(), "2026-12-20");
    EXPECT_EQ(field_->Date(), encode_date(2026, 12, 20));
    // Ideographic spaces alone are an empty text, and leave the last valid date alone.
    field_->SetText("\u3000\u3000");
    end_editing_with_enter();
    EXPECT_EQ(field_->Text(), "");
    // Wide digits do not make the year, month and day characters readable, so the text falls back
    // to 20 December 2026, across the empty text in between.
    field_->SetText("２０２１年１０月２４日");
    end_editing_with_enter();
    EXPECT_EQ(field_->Text(), "2026-12-20");
}

TEST_F(DateEditTest, EditingEndsWhenTheFocusMovesWithinTheActiveWindow) {
    field_->SetDate(encode_date(2021, 10, 24));
    gtk_widget_grab_focus(field_->entry());
    // Slashes are read as separators, and the year 21 again stays in the first century.
    field_->SetText("21/10/25");
    gtk_widget_grab_focus(other_);
    pump();
    EXPECT_EQ(field_->Text(), "0021-10-25");

    // Another window taking the focus is no end of editing: the typed text stays.
    gtk_widget_grab_focus(field_->entry());
    field_->SetText("abc");
    GtkWidget* second = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(second);
    activate(second);
    EXPECT_FALSE(gtk_window_is_active(GTK_WINDOW(window_)));
    EXPECT_EQ(field_->Text(), "abc");
    gtk_widget_destroy(second);
    activate(window_);
    // The entry is still the focus widget of its own window, so moving to the other entry next is
    // a real focus change that ends the editing.
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window_)), field_->entry());
    gtk_widget_grab_focus(other_);
    pump();
    EXPECT_EQ(field_->Text(), "0021-10-25");
}

TEST_F(DateEditTest, TheButtonDropsDownACalendarOnTheFieldsDate) {
    field_->SetDate(encode_date(2021, 10, 24) + 0.5);
    GtkWidget* calendar = open_by_button();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(shown_date(calendar), "2021-10-24");
    // The day names are the calendar's, the month heading the field's own.
    EXPECT_EQ(gtk_calendar_get_display_options(GTK_CALENDAR(calendar)),
              GTK_CALENDAR_SHOW_DAY_NAMES);
    ASSERT_NE(field_->popup_heading(), nullptr);
    EXPECT_TRUE(gtk_widget_is_drawable(field_->popup_heading()->widget()));

    // Right below the field.
    int fx = 0, fy = 0, px = 0, py = 0;
    // A GtkHBox has no window of its own, so this is the origin of the window it draws on, and the
    // box's allocation has to be added to get its place on the screen.
    gdk_window_get_origin(gtk_widget_get_window(box_), &fx, &fy);
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(calendar)), &px, &py);
    GtkAllocation box;
    gtk_widget_get_allocation(box_, &box);
    EXPECT_EQ(px, fx + box.x);
    EXPECT_EQ(py, fy + box.y + box.height);

    // A click on a day of the third row (10 to 16 October) chooses it.
    GdkWindow* days = inner_windows(gtk_widget_get_window(calendar)).back();
    int w = 0, h = 0;
    gdk_drawable_get_size(days, &w, &h);
    // The grid has 7 columns and 6 rows. Half the width is the middle of the fourth column, and
    // 5/12 of the height is the middle of the third row. That is the 13th when weeks start on
    // Sunday and the 14th when they start on Monday, so a range is checked below.
    click(days, w * 7 / 14, h * 5 / 12);
    EXPECT_EQ(field_->popup_calendar(), nullptr);
    TDateTime chosen = field_->Date();
    // popup_calendar() is null while closed, but the widget lives on and can still be asked for
    // its date.
    EXPECT_EQ(day_text(chosen), shown_date(calendar));
    DateParts d = decode_date(chosen);
    EXPECT_EQ(d.year * 100 + d.month, 202110);
    EXPECT_GE(d.day, 10);
    EXPECT_LE(d.day, 16);
    EXPECT_EQ(field_->Text(), day_text(chosen));
}

TEST_F(DateEditTest, TheMonthArrowsMoveTheCalendarWithoutChoosing) {
    field_->SetDate(encode_date(2021, 10, 24));
    GtkWidget* calendar = open_by_button();
    ASSERT_NE(calendar, nullptr);
    // The heading's arrows, left to right: month back, month on, year back, year on.
    const auto& arrows = field_->popup_heading()->arrows();
    gtk_test_widget_click(arrows[1], 1, GdkModifierType(0));
    pump();
    ASSERT_EQ(field_->popup_calendar(), calendar);
    EXPECT_EQ(shown_date(calendar), "2021-11-24");
    EXPECT_EQ(field_->Text(), "2021-10-24");

    // Return takes the day the arrows led to; until then the field kept its old text.
    press_key(calendar, GDK_Return);
    EXPECT_EQ(field_->popup_calendar(), nullptr);
    EXPECT_EQ(field_->Text(), "2021-11-24");

    // A year back, then a month on from 31 January: the day is lowered to the shorter month's.
    field_->SetDate(encode_date(2021, 1, 31));
    // The same widget is used for the next opening, which is why the arrows fetched above still
    // serve.
    ASSERT_EQ(open_by_button(), calendar);
    // The order matters. Year first gives 31 January 2020, then 29 February 2020; month first
    // would stop at 28 February 2021 and end on 28 February 2020.
    for (GtkWidget* arrow : {arrows[2], arrows[1]}) {
        gtk_test_widget_click(arrow, 1, GdkModifierType(0));
        pump();
    }
    EXPECT_EQ(shown_date(calendar), "2020-02-29");
    press_key(calendar, GDK_Escape);
    EXPECT_EQ(field_->Text(), "2021-01-31");
}

TEST_F(DateEditTest, TheHeadingsArrowsScaleWithTheDensity) {
    // Four arrows at two densities make eight widths; entry i + 4 is the same arrow as entry i at
    // twice the density.
    std::vector<int> widths;
    for (int dpi : {96, 192}) {
        set_screen_dpi(dpi);
        // Each density gets a field of its own, as each window is built for its screen.
        field_ = std::make_unique<TDateEdit>(gtk_hbox_new(FALSE, 0));
        field_->DropDown();
        ASSERT_NE(field_->popup_calendar(), nullptr);
        ASSERT_TRUE(wait_until([&] { return gtk_widget_is_drawable(field_->popup_calendar()); }));
        for (GtkWidget* arrow : field_->popup_heading()->arrows()) {
            GtkAllocation a;
            gtk_widget_get_allocation(arrow, &a);
            widths.push_back(a.width);
        }
        press_key(field_->popup_calendar(), GDK_Escape);
    }
    // Back to the density the other tests' pixel sizes rely on.
    set_screen_dpi(96);
    ASSERT_EQ(widths.size(), 8u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(widths[std::size_t(i)], 20);
        // Two pixels of slack allow for rounding when sizes are scaled.
        EXPECT_NEAR(widths[std::size_t(i + 4)], 2 * widths[std::size_t(i)], 2) << i;
    }
}

TEST_F(DateEditTest, ReturnTakesTheDayTheArrowKeysMovedToAndEscapeTakesNothing) {
    // Each case starts again from Sunday 24 October 2021. Down then Left goes to the 31st and back
    // to the 30th; four times Up passes the 17th, 10th and 3rd and lands on 26 September.
    struct Case {
        std::vector<guint> keys;
        const char* text;
    } cases[] = {
        {{GDK_Right, GDK_Right, GDK_Return}, "2021-10-26"},
        {{GDK_Down, GDK_Left, GDK_KP_Enter}, "2021-10-30"},
        {{GDK_Up, GDK_Up, GDK_Up, GDK_Up, GDK_Return}, "2021-09-26"}, // a grey day of September
        {{GDK_Right, GDK_Escape}, "2021-10-24"},
        {{GDK_Return}, "2021-10-24"},
    };
    for (const Case& c : cases) {
        field_->SetDate(encode_date(2021, 10, 24));
        GtkWidget* calendar = open_by_button();
        ASSERT_NE(calendar, nullptr);
        for (guint key : c.keys)
            press_key(calendar, key);
        EXPECT_EQ(field_->popup_calendar(), nullptr) << c.text;
        EXPECT_EQ(field_->Text(), c.text);
    }
}

TEST_F(DateEditTest, EscapeOrAClickOutsideClosesTheCalendarUnchanged) {
    field_->SetDate(encode_date(2021, 10, 24));
    GtkWidget* calendar = open_by_button();
    ASSERT_NE(calendar, nullptr);
    press_key(calendar, GDK_Escape);
    EXPECT_EQ(field_->popup_calendar(), nullptr);

    ASSERT_NE(open_by_button(), nullptr);
    // Inside the 500 by 400 window but far from the field, whose box starts at 32, 24 and whose
    // calendar drops down from y 51.
    click(gtk_widget_get_window(window_), 480, 380);
    EXPECT_EQ(field_->popup_calendar(), nullptr);
    EXPECT_EQ(field_->Text(), "2021-10-24");
    // The pointer is free again: the window takes clicks as before.
    EXPECT_FALSE(gdk_display_pointer_is_grabbed(gdk_display_get_default()));
}

TEST_F(DateEditTest, ADoubleClickOnTheTextOpensTheCalendarOnTheTypedDate) {
    field_->SetDate(encode_date(2021, 10, 24));
    field_->SetText("2019-7-4");
    int x = 10, y = 10;
    GdkWindow* text = window_at(gtk_widget_get_window(field_->entry()), x, y);
    // The double click comes while the typed text has not been ended by Return or a focus change,
    // so the calendar has to read it for itself.
    click(text, x, y, 2);
    ASSERT_TRUE(wait_until([&] { return field_->popup_calendar() != nullptr; }));
    EXPECT_EQ(shown_date(field_->popup_calendar()), "2019-07-04");
    press_key(field_->popup_calendar(), GDK_Escape);

    // An empty field opens on today.
    field_->SetText("");
    field_->DropDown();
    ASSERT_NE(field_->popup_calendar(), nullptr);
    EXPECT_EQ(shown_date(field_->popup_calendar()), day_text(now()));
}

TEST_F(DateEditTest, MayOutliveItsWindow) {
    field_->SetDate(encode_date(2021, 10, 24));
    field_->DropDown();
    ASSERT_NE(field_->popup_calendar(), nullptr);
    // The window goes while the calendar is open, and with it the field's widgets; field_ must
    // then still be destroyable, and the pointer grab must be gone. window_ is set to null so that
    // TearDown does not destroy it again.
    gtk_widget_destroy(std::exchange(window_, nullptr));
    pump();
    field_.reset();
    pump();
    EXPECT_FALSE(gdk_display_pointer_is_grabbed(gdk_display_get_default()));
}

} // namespace
