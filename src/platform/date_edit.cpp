#include "platform/date_edit.h"

#include <gdk/gdkkeysyms.h>

#include "platform/accessible.h"
#include "platform/calendar_heading.h"
#include "platform/date_reading.h"
#include "platform/guarded.h"

namespace zorvik {

namespace {

bool is_blank_text(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

bool contains_root_point(GtkWidget* widget, double x_root, double y_root) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window) return false;
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    return x_root >= x && x_root < x + a.width && y_root >= y && y_root < y + a.height;
}

} // namespace

TDateEdit::TDateEdit(GtkWidget* placeholder_box) {
    GtkWidget* entry = gtk_entry_new();
    // The box's width rules the field; the entry only fills what the button leaves.
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
    GtkWidget* button = gtk_button_new();
    gtk_container_add(GTK_CONTAINER(button), gtk_arrow_new(GTK_ARROW_DOWN, GTK_SHADOW_NONE));
    gtk_widget_set_size_request(button, button_width, -1);
    gtk_widget_set_can_focus(button, FALSE);
    gtk_box_pack_start(GTK_BOX(placeholder_box), entry, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(placeholder_box), button, FALSE, FALSE, 0);
    gtk_widget_show_all(entry);
    gtk_widget_show_all(button);
    entry_ = GObjectPtr<GtkWidget>::ref(entry);
    button_ = GObjectPtr<GtkWidget>::ref(button);
    // Before the field's own handlers: a date composed and ended with Tab or a click elsewhere
    // is read as typed.
    composition_ = std::make_unique<ImComposition>(entry);

    field_connections_.push_back(connect<&TDateEdit::on_focus_out>(entry, "focus-out-event", this));
    field_connections_.push_back(connect<&TDateEdit::on_activate>(entry, "activate", this));
    field_connections_.push_back(
        connect<&TDateEdit::on_entry_press>(entry, "button-press-event", this));
    field_connections_.push_back(
        connect<&TDateEdit::on_entry_release>(entry, "button-release-event", this));
    field_connections_.push_back(connect<&TDateEdit::on_button_clicked>(button, "clicked", this));
}

TDateEdit::~TDateEdit() {
    // An open drop-down lets go of its grabs before it goes.
    if (popup_) close_up();
}

std::string TDateEdit::display(TDateTime value) const {
    return value == 0 ? std::string() : format_date_time(DateFormat, value);
}

TDateTime TDateEdit::Date() {
    composition_->Commit();
    std::string text = Text();
    if (is_blank_text(fold_date_text(text))) return 0;
    auto read = read_date_text(text, DateFormat, now());
    if (!read) return last_valid_;
    last_valid_ = *read;
    return *read;
}

void TDateEdit::SetDate(TDateTime value) {
    last_valid_ = value;
    SetText(display(value));
}

std::string TDateEdit::Text() const {
    return gtk_entry_get_text(GTK_ENTRY(entry_.get()));
}

void TDateEdit::SetText(const std::string& text) {
    gtk_entry_set_text(GTK_ENTRY(entry_.get()), text.c_str());
}

void TDateEdit::SetAccessibleNames(const std::string& entry_name, const std::string& button_name) {
    set_accessible_name(entry_.get(), entry_name);
    set_accessible_name(button_.get(), button_name);
    calendar_name_ = button_name;
    if (calendar_) set_accessible_name(calendar_, calendar_name_);
}

void TDateEdit::end_editing() {
    std::string shown = display(Date());
    if (Text() != shown) SetText(shown);
}

gboolean TDateEdit::on_focus_out(GtkWidget* widget, GdkEventFocus*) {
    // Losing the focus with the whole window (another window activated) is no end of editing.
    // The window gives up its toplevel focus before it tells its focus widget.
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (GTK_IS_WINDOW(top) && gtk_window_is_active(GTK_WINDOW(top)) &&
        gtk_window_has_toplevel_focus(GTK_WINDOW(top)))
        end_editing();
    return FALSE;
}

void TDateEdit::on_activate(GtkEntry*) {
    end_editing();
}

gboolean TDateEdit::on_entry_press(GtkWidget*, GdkEventButton* event) {
    if (event->type == GDK_2BUTTON_PRESS && event->button == 1) double_clicked_ = true;
    return FALSE;
}

// The calendar opens on the release that ends the double click, so that the entry sees that
// release before the drop-down takes the pointer and does not go on selecting text.
gboolean TDateEdit::on_entry_release(GtkWidget*, GdkEventButton* event) {
    if (event->button == 1 && double_clicked_) {
        double_clicked_ = false;
        DropDown();
    }
    return FALSE;
}

void TDateEdit::on_button_clicked(GtkButton*) {
    DropDown();
}

GtkWidget* TDateEdit::popup_calendar() const {
    return popup_ && gtk_widget_get_visible(popup_.get()) ? calendar_ : nullptr;
}

void TDateEdit::create_popup() {
    popup_ = TopLevelPtr<GtkWidget>::adopt(gtk_window_new(GTK_WINDOW_POPUP));
    GtkWidget* popup = popup_.get();
    gtk_window_set_type_hint(GTK_WINDOW(popup), GDK_WINDOW_TYPE_HINT_COMBO);
    gtk_widget_add_events(popup, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_OUT);
    calendar_ = gtk_calendar_new();
    // The month heading is ours, with arrows that scale; the calendar shows the day names.
    gtk_calendar_set_display_options(GTK_CALENDAR(calendar_), GTK_CALENDAR_SHOW_DAY_NAMES);
    heading_ = std::make_unique<CalendarHeading>(GTK_CALENDAR(calendar_));
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), heading_->widget(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), calendar_, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(frame), box);
    if (!calendar_name_.empty()) set_accessible_name(calendar_, calendar_name_);
    gtk_container_add(GTK_CONTAINER(popup), frame);
    gtk_widget_show_all(frame);

    popup_connections_.push_back(
        connect<&TDateEdit::on_popup_press>(popup, "button-press-event", this));
    popup_connections_.push_back(connect<&TDateEdit::on_popup_key>(popup, "key-press-event", this));
    popup_connections_.push_back(
        connect<&TDateEdit::on_popup_grab_broken>(popup, "grab-broken-event", this));
    popup_connections_.push_back(
        connect<&TDateEdit::on_calendar_press>(calendar_, "button-press-event", this));
    popup_connections_.push_back(
        connect<&TDateEdit::on_calendar_release>(calendar_, "button-release-event", this));
    popup_connections_.push_back(
        connect<&TDateEdit::on_day_selected>(calendar_, "day-selected", this));
    popup_connections_.push_back(
        connect<&TDateEdit::on_month_changed>(calendar_, "month-changed", this));
    popup_connections_.push_back(
        connect<&TDateEdit::on_day_double_click>(calendar_, "day-selected-double-click", this));
}

void TDateEdit::place_popup() {
    GtkWidget* field = gtk_widget_get_parent(entry_.get());
    GdkWindow* window = field ? gtk_widget_get_window(field) : nullptr;
    if (!window) return;
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(field, &a);
    x += a.x;
    y += a.y;
    GtkRequisition size;
    gtk_widget_size_request(popup_.get(), &size);

    GdkScreen* screen = gtk_widget_get_screen(field);
    GdkRectangle monitor;
    gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_window(screen, window),
                                    &monitor);
    int below = y + a.height;
    // Below the field as a rule; above it when only that keeps the calendar on the screen.
    if (below + size.height > monitor.y + monitor.height && y - size.height >= monitor.y)
        below = y - size.height;
    if (x + size.width > monitor.x + monitor.width) x = monitor.x + monitor.width - size.width;
    if (x < monitor.x) x = monitor.x;
    gtk_window_move(GTK_WINDOW(popup_.get()), x, below);
}

void TDateEdit::DropDown() {
    if (popup_calendar()) return;
    TDateTime value = Date();
    if (value == 0) value = now();
    if (!popup_) create_popup();

    GtkWidget* top = gtk_widget_get_toplevel(entry_.get());
    if (GTK_IS_WINDOW(top)) {
        // Grabs work within a window group: the drop-down must share the (maybe modal) window's.
        gtk_window_group_add_window(gtk_window_get_group(GTK_WINDOW(top)),
                                    GTK_WINDOW(popup_.get()));
        gtk_window_set_transient_for(GTK_WINDOW(popup_.get()), GTK_WINDOW(top));
    }

    DateParts d = decode_date(value);
    GtkCalendar* calendar = GTK_CALENDAR(calendar_);
    gtk_calendar_select_day(calendar, 1);
    gtk_calendar_select_month(calendar, guint(d.month - 1), guint(d.year));
    gtk_calendar_select_day(calendar, guint(d.day));
    focus_selected_day(calendar);
    pressing_days_ = day_pressed_ = false;

    place_popup();
    gtk_widget_show(popup_.get());
    gtk_widget_grab_focus(calendar_);
    gtk_grab_add(popup_.get());
    GdkWindow* window = gtk_widget_get_window(popup_.get());
    gdk_pointer_grab(
        window, TRUE,
        GdkEventMask(GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK),
        nullptr, nullptr, GDK_CURRENT_TIME);
    gdk_keyboard_grab(window, TRUE, GDK_CURRENT_TIME);
}

// The arrow keys move the calendar's keyboard focus from where it last was, or from its first
// cell: they start from the field's day instead. The toolkit has no call for this; the
// calendar's fields are read and set as its own click does.
void TDateEdit::focus_selected_day(GtkCalendar* calendar) {
    constexpr int current_month = 1; // the calendar's mark of the shown month's own days
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 7; ++column)
            if (calendar->day_month[row][column] == current_month &&
                calendar->day[row][column] == calendar->selected_day) {
                calendar->focus_row = row;
                calendar->focus_col = column;
                gtk_widget_queue_draw(GTK_WIDGET(calendar));
                return;
            }
}

void TDateEdit::close_up() {
    if (!popup_calendar()) return;
    pressing_days_ = day_pressed_ = false;
    gtk_grab_remove(popup_.get());
    GdkDisplay* display = gtk_widget_get_display(popup_.get());
    gdk_display_pointer_ungrab(display, GDK_CURRENT_TIME);
    gdk_display_keyboard_ungrab(display, GDK_CURRENT_TIME);
    gtk_widget_hide(popup_.get());
}

void TDateEdit::choose(GtkCalendar* calendar) {
    guint year = 0, month = 0, day = 0;
    gtk_calendar_get_date(calendar, &year, &month, &day);
    close_up();
    if (day != 0 && is_valid_date(int(year), int(month) + 1, int(day)))
        SetDate(encode_date(int(year), int(month) + 1, int(day)));
}

gboolean TDateEdit::on_popup_press(GtkWidget* widget, GdkEventButton* event) {
    if (contains_root_point(widget, event->x_root, event->y_root)) return FALSE;
    close_up();
    return TRUE;
}

gboolean TDateEdit::on_popup_key(GtkWidget*, GdkEventKey* event) {
    switch (event->keyval) {
    case GDK_Escape:
        close_up();
        return TRUE;
    case GDK_Return:
    case GDK_KP_Enter:
    case GDK_ISO_Enter: {
        // The arrow keys move the calendar's focus and leave its selection; Return takes the
        // focused day, which the calendar selects on Space.
        GdkEventPtr space(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
        space->key.keyval = GDK_space;
        gtk_widget_event(calendar_, space.get());
        choose(GTK_CALENDAR(calendar_));
        return TRUE;
    }
    default:
        return FALSE;
    }
}

gboolean TDateEdit::on_popup_grab_broken(GtkWidget*, GdkEvent*) {
    close_up();
    return FALSE;
}

// The calendar selects a day also when its month changes (its arrows, its keys); only a press
// on the days themselves, whose window lies right under the calendar's own, chooses one.
gboolean TDateEdit::on_calendar_press(GtkWidget* widget, GdkEventButton* event) {
    if (event->type == GDK_BUTTON_PRESS && event->button == 1) {
        pressing_days_ = gdk_window_get_parent(event->window) == gtk_widget_get_window(widget);
        day_pressed_ = false;
    }
    return FALSE;
}

gboolean TDateEdit::on_calendar_release(GtkWidget*, GdkEventButton* event) {
    if (event->button != 1 || !pressing_days_) return FALSE;
    bool chosen = day_pressed_;
    pressing_days_ = day_pressed_ = false;
    if (chosen) choose(GTK_CALENDAR(calendar_));
    return FALSE;
}

void TDateEdit::on_day_selected(GtkCalendar*) {
    if (pressing_days_) day_pressed_ = true;
}

// A new month shows the selected day's number: the keys go on from there.
void TDateEdit::on_month_changed(GtkCalendar* calendar) {
    focus_selected_day(calendar);
}

void TDateEdit::on_day_double_click(GtkCalendar* calendar) {
    if (popup_calendar()) choose(calendar);
}

} // namespace zorvik
