// The calendar's right-click menu: the marked days of one year, those of the shown month checked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "platform/connection.h"
#include "platform/date_time.h"
#include "platform/gobject_ptr.h"

namespace zorvik {

class CalendarMarksMenu {
public:
    using MarksOf = std::function<uint32_t(int month)>;
    using Choose = std::function<void(TDateTime day)>;

    // Asks `marks_of` for months 1 to 12 of `year`. `header` and `empty` hold the year's "%d".
    CalendarMarksMenu(int year, int shown_month, const MarksOf& marks_of, const std::string& header,
                      const std::string& empty, Choose choose);
    CalendarMarksMenu(const CalendarMarksMenu&) = delete;
    CalendarMarksMenu& operator=(const CalendarMarksMenu&) = delete;

    GtkWidget* widget() const { return menu_.get(); }

private:
    void fill(int year, int shown_month, const MarksOf& marks_of, const std::string& header,
              const std::string& empty);
    void add_item(GtkWidget* item);
    void on_activate(GtkMenuItem* item);

    // The menu is owned by its own popup window; this keeps it alive until this object goes.
    TopLevelPtr<GtkWidget> menu_;
    Choose choose_;
    std::vector<Connection> items_;
};

} // namespace zorvik
