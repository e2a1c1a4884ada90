// The month calendar as assistive technology sees it: its children are the 42 day cells, and a
// screen reader hears of every change through the usual notifications.
#pragma once

#include <array>
#include <string>

#include <gtk/gtk.h>

#include "platform/calendar_grid.h"
#include "platform/gobject_ptr.h"

namespace zorvik {

class CalendarAccessible {
public:
    // Describes `area` when the accessibility module is loaded and does nothing otherwise. The
    // day cells need the area's accessible to be made here, before anything else asks for it.
    explicit CalendarAccessible(GtkWidget* area);
    ~CalendarAccessible();
    CalendarAccessible(const CalendarAccessible&) = delete;
    CalendarAccessible& operator=(const CalendarAccessible&) = delete;

    bool active() const { return bool(accessible_); }

    // Only what changed is notified.
    void update(const calendar::MonthView& view, const std::string& shown_month);

private:
    GObjectPtr<AtkObject> accessible_;
    std::array<GObjectPtr<AtkObject>, calendar::cell_count> cells_;
    bool has_cells_ = false;
    int selected_cell_ = -1;
    double selected_day_ = 0;
};

} // namespace zorvik
