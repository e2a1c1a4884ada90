// A month calendar drawn on a GtkDrawingArea: a title row with the month and year between
// year and month arrows, a row of day names, six week rows and a row with today's date. The
// days of the shown month that the OnGetHolidays handler names are drawn as marked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "platform/date_time.h"
#include "platform/object.h"

namespace zorvik {

using TGetHolidaysEvent = std::function<void(TObject* Sender, int32_t AMonth, int32_t AYear,
                                             uint32_t& Holidays)>;

// The marks set: bit d stands for day d.
void ClearHolidays(uint32_t& holidays);
void AddHoliday(int day, uint32_t& holidays);
bool IsHoliday(int day, uint32_t holidays);

struct RGB {
    double r, g, b;
};

class TCalendarLite : public TObject {
public:
    // Binds to the layout's drawing area and draws on it from now on.
    explicit TCalendarLite(GtkWidget* drawing_area);
    ~TCalendarLite() override;

    TDateTime Date() const { return date_; }
    // Moves the selection; fires OnMonthChange when the month number changes, then renders.
    void SetDate(TDateTime value);

    TNotifyEvent OnClick;
    TNotifyEvent OnMonthChange;
    TGetHolidaysEvent OnGetHolidays;

    struct {
        RGB BackgroundColor{1.0, 1.0, 225 / 255.0}; // clInfoBk
        RGB HolidayColor{166 / 255.0, 202 / 255.0, 240 / 255.0}; // clSkyBlue
        RGB TodayFrameColor{0.5, 0.5, 0.5}; // clGray
    } Colors;

    // Bit (weekday - 1) set for the weekend days, weekday 1 being Sunday.
    unsigned WeekendDays = (1u << 0) | (1u << 6);

    struct {
        std::string TodayFormat = "Today is %s";
        std::string HolidaysHeader = "Holidays in %d";
        std::string NoHolidays = "There are no holidays set for %d";
        std::string MonthYearFormat = "mmmm yyyy";
    } DisplayTexts;

    // The redraw request: renders anew at once; does nothing before the control is realized.
    void Invalidate();

    GtkWidget* widget() const { return area_; }

private:
    GtkWidget* area_;
    TDateTime date_ = 0;
};

} // namespace zorvik
