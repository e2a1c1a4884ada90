// A month calendar drawn on a GtkDrawingArea; the days that OnGetHolidays names are marked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "platform/calendar_grid.h"
#include "platform/calendar_painter.h"
#include "platform/connection.h"
#include "platform/date_time.h"
#include "platform/object.h"

namespace zorvik {

using TGetHolidaysEvent =
    std::function<void(TObject* Sender, int32_t AMonth, int32_t AYear, uint32_t& Holidays)>;

// The marks set (ClearHolidays, AddHoliday, IsHoliday) is declared in calendar_grid.h.

class CalendarMarksMenu;
class CalendarAccessible;

class TCalendarLite : public TObject {
public:
    explicit TCalendarLite(GtkWidget* drawing_area);
    ~TCalendarLite() override;

    TDateTime Date() const { return date_; }
    // Fires OnMonthChange when the month changes; OnDateChange stays silent, the caller knowing.
    void SetDate(TDateTime value);

    // After its press has moved Date.
    TNotifyEvent OnClick;
    TNotifyEvent OnMonthChange;
    TGetHolidaysEvent OnGetHolidays;
    // Fires on the user's moves, after OnMonthChange and before the render, and when Return or
    // Space asks for the shown day again. A press fires it at once with MouseHeld() true, and its
    // release brings OnClick; a release away from the control, or one taken by another window's
    // grab (a modal box), brings OnDateChange once more instead, with MouseHeld() false.
    TNotifyEvent OnDateChange;
    bool MouseHeld() const { return left_pressed_; }

    struct {
        RGB BackgroundColor{1.0, 1.0, 225 / 255.0};              // clInfoBk
        RGB HolidayColor{166 / 255.0, 202 / 255.0, 240 / 255.0}; // clSkyBlue
        RGB TodayFrameColor{0.5, 0.5, 0.5};                      // clGray
    } Colors;

    // Bit (weekday - 1) set for the weekend days, weekday 1 being Sunday.
    unsigned WeekendDays = (1u << 0) | (1u << 6);

    struct {
        std::string TodayFormat = "Today is %s";
        std::string HolidaysHeader = "Holidays in %d";
        std::string NoHolidays = "There are no holidays set for %d";
        std::string MonthYearFormat = "mmmm yyyy";
    } DisplayTexts;

    // Renders at once; before the control is realized only assistive technology hears of it.
    void Invalidate();

    GtkWidget* widget() const { return area_; }

    // Built without showing it; valid until the next one is built or the control goes.
    GtkWidget* build_marks_menu();
    GtkWidget* marks_menu() const;

private:
    void on_size_allocate(GtkWidget* widget, GtkAllocation* allocation);
    gboolean on_expose(GtkWidget* widget, GdkEventExpose* event);
    gboolean on_button_press(GtkWidget* widget, GdkEventButton* event);
    gboolean on_button_release(GtkWidget* widget, GdkEventButton* event);
    gboolean on_key_press(GtkWidget* widget, GdkEventKey* event);
    void on_grab_notify(GtkWidget* widget, gboolean was_grabbed);
    gboolean on_grab_broken(GtkWidget* widget, GdkEvent* event);
    void end_press_elsewhere();
    gboolean on_focus_change(GtkWidget* widget, GdkEventFocus* event);
    uint32_t holidays_of(int month, int year);
    void move_date(TDateTime value);
    void tell_accessible(uint32_t holidays);
    void render_soon();
    void tell_accessible_now();

    struct Frame;
    void draw_title(CalendarPainter& p, const Frame& f);
    void draw_day_names(CalendarPainter& p, const Frame& f);
    void draw_cells(CalendarPainter& p, const Frame& f, const calendar::MonthView& view);
    void draw_today_row(CalendarPainter& p, const Frame& f, TDateTime today);

    GtkWidget* area_;
    TDateTime date_ = 0;
    bool left_pressed_ = false;
    bool press_moved_ = false;
    std::unique_ptr<CalendarMarksMenu> menu_;
    std::unique_ptr<CalendarAccessible> accessible_;
    // Each render tells assistive technology what it shows.
    unsigned renders_ = 0;
    // Last, so that they let go first.
    std::vector<Connection> connections_;
};

} // namespace zorvik
