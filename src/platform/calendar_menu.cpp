/*
 * Builds a menu of one year's marked days and turns a chosen entry back into a date. The
 * constructor fills the menu once, month by month, from the marks the caller returns, so other
 * marks need a new object. A day's date travels with its entry as one packed integer, which the
 * activate handler unpacks for the callback.
 */
#include "platform/calendar_menu.h"

#include <cmath>

#include "platform/calendar_grid.h"

namespace zorvik {

namespace {

// Each entry carries its day, so that one handler serves them all.
constexpr const char* day_key = "zorvik-calendar-day";

} // namespace

CalendarMarksMenu::CalendarMarksMenu(int year, int shown_month, const MarksOf& marks_of,
                                     const std::string& header, const std::string& empty,
                                     Choose choose)
    : menu_(TopLevelPtr<GtkWidget>::adopt(gtk_menu_new())), choose_(std::move(choose)) {
    fill(year, shown_month, marks_of, header, empty);
}

void CalendarMarksMenu::fill(int year, int shown_month, const MarksOf& marks_of,
                             const std::string& header, const std::string& empty) {
    std::string year_text = std::to_string(year);
    bool any = false;
    for (int month = 1; month <= 12; ++month) {
        uint32_t marks = marks_of(month);
        for (int day = 1; day <= days_in_month(year, month); ++day) {
            if (!IsHoliday(day, marks)) continue;
            // The title waits for the first marked day, so a year without marks gets just the
            // greyed line after the loop.
            if (!any) {
                GtkWidget* title = gtk_menu_item_new_with_label(
                    calendar::fill_placeholder(header, year_text).c_str());
                gtk_widget_set_sensitive(title, FALSE);
                add_item(title);
                add_item(gtk_separator_menu_item_new());
                any = true;
            }
            std::string label =
                std::to_string(day) + " " + long_month_names.at(std::size_t(month - 1));
            GtkWidget* item;
            if (month == shown_month) {
                item = gtk_check_menu_item_new_with_label(label.c_str());
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
            } else {
                item = gtk_menu_item_new_with_label(label.c_str());
            }
            // Packed into the pointer itself, so nothing needs freeing: 5 March 2024 becomes
            // 20240305.
            g_object_set_data(G_OBJECT(item), day_key,
                              GINT_TO_POINTER(year * 10000 + month * 100 + day));
            // Connected after the check mark is set, because gtk_check_menu_item_set_active emits
            // "activate" itself and would otherwise choose a day while the menu is being built.
            items_.push_back(connect<&CalendarMarksMenu::on_activate>(item, "activate", this));
            add_item(item);
        }
    }
    if (!any) {
        GtkWidget* none =
            gtk_menu_item_new_with_label(calendar::fill_placeholder(empty, year_text).c_str());
        gtk_widget_set_sensitive(none, FALSE);
        add_item(none);
    }
}

void CalendarMarksMenu::add_item(GtkWidget* item) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), item);
    gtk_widget_show(item);
}

void CalendarMarksMenu::on_activate(GtkMenuItem* item) {
    int packed = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), day_key));
    // 20240305 gives 20240305 / 10000 = 2024, 202403 % 100 = 3 and 20240305 % 100 = 5.
    if (choose_) choose_(encode_date(packed / 10000, packed / 100 % 100, packed % 100));
}

} // namespace zorvik
