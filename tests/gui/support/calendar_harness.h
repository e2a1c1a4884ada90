// The month calendar control alone in a window of its own, for the tests of the control: it
// starts on the main window's layout date and answers its marks from `marks`.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>

#include "gui_support.h"
#include "platform/calendar_grid.h"
#include "platform/calendar_lite.h"

namespace zorvik::test {

// The marks of a month that has the given days marked.
inline uint32_t marked_days(std::initializer_list<int> days) {
    uint32_t set = 0;
    for (int d : days)
        AddHoliday(d, set);
    return set;
}

class CalendarHarness : public ::testing::Test {
protected:
    void SetUp() override {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_move(GTK_WINDOW(window), 0, 0);
        area = gtk_drawing_area_new();
        gtk_widget_set_size_request(area, 256, 274);
        gtk_container_add(GTK_CONTAINER(window), area);
        calendar = std::make_unique<TCalendarLite>(area);
        calendar->SetDate(encode_date(2021, 10, 24));
        calendar->OnGetHolidays = [this](TObject*, int32_t month, int32_t, uint32_t& holidays) {
            ++holiday_requests;
            holidays = marks_of(month);
        };
    }

    void TearDown() override {
        calendar.reset();
        gtk_widget_destroy(window);
        set_screen_dpi(96);
        pump();
    }

    // Shows the window and gives the control the focus once it is viewable and has drawn
    // itself: every drawing asks for the shown month's marks, so a test that answers them in a
    // handler of its own counts `holiday_requests` there too.
    void show() {
        gtk_widget_show_all(window);
        ASSERT_TRUE(wait_until([&] {
            GdkWindow* w = gtk_widget_get_window(area);
            return w && gdk_window_is_viewable(w) && holiday_requests > 0;
        }));
        gtk_widget_grab_focus(area);
        pump();
    }

    // Gives the control width x height and draws it anew at that size; false when the window
    // did not take that size in time.
    [[nodiscard]] bool resize_to(int width, int height) {
        gtk_widget_set_size_request(area, width, height);
        gtk_window_resize(GTK_WINDOW(window), width, height);
        bool resized = wait_until([&] {
            GtkAllocation a;
            gtk_widget_get_allocation(area, &a);
            return a.width == width && a.height == height;
        });
        pump();
        calendar->Invalidate();
        return resized;
    }

    // Where a part of the control lies at its present size.
    calendar::Rect rect_of(calendar::Hit hit) const {
        GtkAllocation a;
        gtk_widget_get_allocation(area, &a);
        return calendar::hit_rect(a.width, a.height, hit);
    }

    // The marks of a month, answered for the month number alone, as the main window does.
    uint32_t marks_of(int month) const {
        auto found = marks.find(month);
        return found != marks.end() ? found->second : 0;
    }

    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    std::unique_ptr<TCalendarLite> calendar;
    std::map<int, uint32_t> marks;
    int holiday_requests = 0;
};

} // namespace zorvik::test
