// The date field: a text entry that holds a date, with a button that drops down a calendar.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "platform/composition.h"
#include "platform/connection.h"
#include "platform/date_time.h"
#include "platform/gobject_ptr.h"
#include "platform/object.h"

namespace zorvik {

class CalendarHeading;

class TDateEdit : public TObject {
public:
    explicit TDateEdit(GtkWidget* placeholder_box);
    ~TDateEdit() override;

    // Rules both the display and the reading of typed text.
    std::string DateFormat = "yyyy-mm-dd";

    // An open composition goes into the text first; unreadable text gives the last valid date, an
    // empty text the date value 0.
    TDateTime Date();
    // Shows `value` by DateFormat (0 as an empty text) and makes it the last valid date.
    void SetDate(TDateTime value);
    std::string Text() const;
    void SetText(const std::string& text);

    // So that a screen reader's user knows which field is which.
    void SetAccessibleNames(const std::string& entry_name, const std::string& button_name);

    GtkWidget* entry() const { return entry_.get(); }
    GtkWidget* button() const { return button_.get(); }

    // Set to the field's date (today for 0).
    void DropDown();
    GtkWidget* popup_calendar() const;
    const CalendarHeading* popup_heading() const { return heading_.get(); }

private:
    static constexpr int button_width = 23;

    std::string display(TDateTime value) const;
    void end_editing();
    void close_up();
    void choose(GtkCalendar* calendar);
    static void focus_selected_day(GtkCalendar* calendar);
    void create_popup();
    void place_popup();

    gboolean on_focus_out(GtkWidget*, GdkEventFocus*);
    void on_activate(GtkEntry*);
    gboolean on_entry_press(GtkWidget*, GdkEventButton* event);
    gboolean on_entry_release(GtkWidget*, GdkEventButton* event);
    void on_button_clicked(GtkButton*);
    gboolean on_popup_press(GtkWidget*, GdkEventButton* event);
    gboolean on_popup_key(GtkWidget*, GdkEventKey* event);
    gboolean on_popup_grab_broken(GtkWidget*, GdkEvent*);
    gboolean on_calendar_press(GtkWidget*, GdkEventButton* event);
    gboolean on_calendar_release(GtkWidget*, GdkEventButton* event);
    void on_day_selected(GtkCalendar*);
    void on_month_changed(GtkCalendar* calendar);
    void on_day_double_click(GtkCalendar*);

    GObjectPtr<GtkWidget> entry_;
    GObjectPtr<GtkWidget> button_;
    std::unique_ptr<ImComposition> composition_;
    TopLevelPtr<GtkWidget> popup_;
    GtkWidget* calendar_ = nullptr;
    std::unique_ptr<CalendarHeading> heading_;
    std::string calendar_name_;
    TDateTime last_valid_ = 0;
    bool double_clicked_ = false;
    // A day selected by a press on the calendar's days, chosen when the button is released.
    bool pressing_days_ = false;
    bool day_pressed_ = false;
    // Last, so that they let go before the drop-down goes.
    std::vector<Connection> field_connections_;
    std::vector<Connection> popup_connections_;
};

} // namespace zorvik
