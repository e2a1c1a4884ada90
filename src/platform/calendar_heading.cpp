#include "platform/calendar_heading.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/c_ptr.h"
#include "platform/date_time.h"
#include "platform/density.h"

namespace zorvik {

namespace {

// The months an arrow steps by, in the order of arrows().
constexpr std::array<int, 4> steps = {-1, 1, -12, 12};

GtkWidget* arrow_button(GtkArrowType direction) {
    GtkWidget* button = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_widget_set_can_focus(button, FALSE);
    gtk_container_add(GTK_CONTAINER(button), gtk_arrow_new(direction, GTK_SHADOW_NONE));
    const int width = int(std::lround(20.0 * screen_dpi() / 96));
    gtk_widget_set_size_request(button, width, -1);
    return button;
}

} // namespace

CalendarHeading::CalendarHeading(GtkCalendar* calendar)
    : calendar_(calendar), box_(gtk_hbox_new(FALSE, 0)), month_(gtk_label_new(nullptr)),
      year_(gtk_label_new(nullptr)) {
    for (std::size_t i = 0; i < arrows_.size(); ++i)
        arrows_[i] = arrow_button(i % 2 == 0 ? GTK_ARROW_LEFT : GTK_ARROW_RIGHT);
    GtkBox* box = GTK_BOX(box_);
    gtk_box_pack_start(box, arrows_[0], FALSE, FALSE, 0);
    gtk_box_pack_start(box, month_, TRUE, TRUE, 0);
    gtk_box_pack_start(box, arrows_[1], FALSE, FALSE, 0);
    gtk_box_pack_start(box, arrows_[2], FALSE, FALSE, 0);
    gtk_box_pack_start(box, year_, TRUE, TRUE, 0);
    gtk_box_pack_start(box, arrows_[3], FALSE, FALSE, 0);
    for (GtkWidget* arrow : arrows_)
        connections_.push_back(connect<&CalendarHeading::on_arrow>(arrow, "clicked", this));
    connections_.push_back(
        connect<&CalendarHeading::on_month_changed>(calendar_, "month-changed", this));
    show_month();
}

void CalendarHeading::on_arrow(GtkButton* button) {
    auto at = std::find(arrows_.begin(), arrows_.end(), GTK_WIDGET(button));
    if (at == arrows_.end()) return;
    guint year = 0, month = 0, day = 0;
    gtk_calendar_get_date(calendar_, &year, &month, &day);
    int index = int(year) * 12 + int(month) + steps.at(std::size_t(at - arrows_.begin()));
    int to_year = index / 12, to_month = index % 12;
    if (to_year < 1 || to_year > 9999) return;
    // The selected day is lowered to the last day of a shorter month before the month changes,
    // so that the calendar never holds a day that does not exist.
    int last = days_in_month(to_year, to_month + 1);
    if (int(day) > last) gtk_calendar_select_day(calendar_, guint(last));
    gtk_calendar_select_month(calendar_, guint(to_month), guint(to_year));
}

void CalendarHeading::on_month_changed(GtkCalendar*) {
    show_month();
}

void CalendarHeading::show_month() {
    guint year = 0, month = 0, day = 0;
    gtk_calendar_get_date(calendar_, &year, &month, &day);
    // The month's name in the user's language, as the toolkit's own heading shows it.
    CPtr<GDate, g_date_free> date(g_date_new_dmy(1, GDateMonth(month + 1), GDateYear(year)));
    char name[64] = "";
    g_date_strftime(name, sizeof name, "%B", date.get());
    gtk_label_set_text(GTK_LABEL(month_), name);
    gtk_label_set_text(GTK_LABEL(year_), std::to_string(year).c_str());
}

} // namespace zorvik
