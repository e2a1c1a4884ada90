// The toolkit's calendar keeps its heading's arrows a few pixels wide at every density; these
// are buttons sized for the screen's density.
#pragma once

#include <array>
#include <vector>

#include <gtk/gtk.h>

#include "platform/connection.h"

namespace zorvik {

class CalendarHeading {
public:
    // Builds the heading of `calendar`, whose own heading is to be hidden; pack widget() above it.
    explicit CalendarHeading(GtkCalendar* calendar);
    CalendarHeading(const CalendarHeading&) = delete;
    CalendarHeading& operator=(const CalendarHeading&) = delete;

    GtkWidget* widget() const { return box_; }
    // Left to right: a month back, a month on, a year back, a year on.
    const std::array<GtkWidget*, 4>& arrows() const { return arrows_; }

private:
    void on_arrow(GtkButton* button);
    void on_month_changed(GtkCalendar*);
    void show_month();

    GtkCalendar* calendar_;
    GtkWidget* box_;
    GtkWidget* month_;
    GtkWidget* year_;
    std::array<GtkWidget*, 4> arrows_{};
    std::vector<Connection> connections_;
};

} // namespace zorvik
