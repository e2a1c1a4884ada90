#include "platform/calendar_lite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include <gdk/gdkkeysyms.h>

#include "platform/calendar_accessible.h"
#include "platform/calendar_menu.h"
#include "platform/density.h"

namespace zorvik {

using calendar::Rect;

namespace {

constexpr RGB weekend_red{0.8, 0.0, 0.0};
// Red stays readable on the dark selection fill only when lighter.
constexpr RGB weekend_red_on_selection{1.0, 0.6, 0.6};
constexpr RGB grey_text{0.6, 0.6, 0.6};

} // namespace

TCalendarLite::TCalendarLite(GtkWidget* drawing_area)
    : area_(drawing_area), accessible_(std::make_unique<CalendarAccessible>(drawing_area)) {
    gtk_widget_set_can_focus(area_, TRUE);
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK);
    connections_.push_back(connect<&TCalendarLite::on_size_allocate>(area_, "size-allocate", this));
    connections_.push_back(connect<&TCalendarLite::on_expose>(area_, "expose-event", this));
    connections_.push_back(
        connect<&TCalendarLite::on_button_press>(area_, "button-press-event", this));
    connections_.push_back(
        connect<&TCalendarLite::on_button_release>(area_, "button-release-event", this));
    // A modal box, a menu or another client's grab takes the release of a press held here.
    connections_.push_back(connect<&TCalendarLite::on_grab_notify>(area_, "grab-notify", this));
    connections_.push_back(
        connect<&TCalendarLite::on_grab_broken>(area_, "grab-broken-event", this));
    connections_.push_back(connect<&TCalendarLite::on_key_press>(area_, "key-press-event", this));
    connections_.push_back(connect<&TCalendarLite::on_focus_change>(area_, "focus-in-event", this));
    connections_.push_back(
        connect<&TCalendarLite::on_focus_change>(area_, "focus-out-event", this));
    tell_accessible(0);
}

TCalendarLite::~TCalendarLite() = default;

void TCalendarLite::SetDate(TDateTime value) {
    int old_month = decode_date(date_).month;
    date_ = value;
    if (decode_date(value).month != old_month && OnMonthChange) {
        try {
            OnMonthChange(this);
        } catch (...) {
            // The handler is abandoned, but the control must not go on showing the old month.
            gtk_widget_queue_draw(area_);
            throw;
        }
    }
    Invalidate();
}

void TCalendarLite::move_date(TDateTime value) {
    bool other_day = std::floor(value) != std::floor(date_);
    int old_month = decode_date(date_).month;
    date_ = value;
    // A failing month change still lets the date change be told, so that whoever follows the
    // date hears of every move; the first failure goes on once both have run.
    std::exception_ptr failure;
    if (decode_date(value).month != old_month && OnMonthChange) {
        try {
            OnMonthChange(this);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (other_day && OnDateChange) {
        try {
            OnDateChange(this);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) {
        gtk_widget_queue_draw(area_);
        std::rethrow_exception(failure);
    }
    render_soon();
}

void TCalendarLite::Invalidate() {
    unsigned renders = renders_;
    if (GdkWindow* window = gtk_widget_get_window(area_)) {
        gdk_window_invalidate_rect(window, nullptr, FALSE);
        gdk_window_process_updates(window, FALSE);
    }
    if (renders_ == renders) tell_accessible_now();
}

void TCalendarLite::render_soon() {
    // Drawn by the main loop once the event's handlers (the new month's marks, the date's
    // followers) have run, so that a new month is drawn once, with its marks.
    if (GdkWindow* window = gtk_widget_get_window(area_))
        gdk_window_invalidate_rect(window, nullptr, FALSE);
    tell_accessible_now();
}

void TCalendarLite::tell_accessible_now() {
    if (!accessible_->active()) return;
    DateParts shown = decode_date(date_);
    tell_accessible(holidays_of(shown.month, shown.year));
}

void TCalendarLite::tell_accessible(uint32_t holidays) {
    if (!accessible_->active()) return;
    accessible_->update({date_, now(), holidays, WeekendDays},
                        format_date_time(DisplayTexts.MonthYearFormat, date_));
}

uint32_t TCalendarLite::holidays_of(int month, int year) {
    uint32_t holidays = 0;
    if (OnGetHolidays) OnGetHolidays(this, month, year, holidays);
    return holidays;
}

GtkWidget* TCalendarLite::build_marks_menu() {
    menu_.reset();
    DateParts shown = decode_date(date_);
    menu_ = std::make_unique<CalendarMarksMenu>(
        shown.year, shown.month, [&](int month) { return holidays_of(month, shown.year); },
        DisplayTexts.HolidaysHeader, DisplayTexts.NoHolidays,
        [this](TDateTime day) { move_date(calendar::with_time_of(day, date_)); });
    return menu_->widget();
}

GtkWidget* TCalendarLite::marks_menu() const {
    return menu_ ? menu_->widget() : nullptr;
}

void TCalendarLite::on_size_allocate(GtkWidget* widget, GtkAllocation* allocation) {
    // The size request is the control's minimum: where its parent has less room, the control
    // keeps it and is cut off by the window's edge rather than squeezed.
    int min_width = -1, min_height = -1;
    gtk_widget_get_size_request(widget, &min_width, &min_height);
    if (allocation->width >= min_width && allocation->height >= min_height) return;
    GtkAllocation kept = *allocation;
    kept.width = std::max(kept.width, min_width);
    kept.height = std::max(kept.height, min_height);
    gtk_widget_set_allocation(widget, &kept);
    if (GdkWindow* window = gtk_widget_get_window(widget))
        gdk_window_move_resize(window, kept.x, kept.y, kept.width, kept.height);
}

struct TCalendarLite::Frame {
    int w, h;
    double line;
    RGB text, chrome;
    RGB selected_fill, selected_text;
    bool focused;
    Rect cell(int row, int column, int span = 1) const {
        return calendar::cell_rect(w, h, row, column, span);
    }
};

gboolean TCalendarLite::on_expose(GtkWidget* widget, GdkEventExpose* event) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    GtkStyle* style = gtk_widget_get_style(widget);
    CairoPtr cr(gdk_cairo_create(event->window));
    gdk_cairo_region(cr.get(), event->region);
    cairo_clip(cr.get());

    DateParts shown = decode_date(date_);
    TDateTime today = now();
    calendar::MonthView view{date_, today, holidays_of(shown.month, shown.year), WeekendDays};
    ++renders_;
    tell_accessible(view.holidays);

    // Frames grow with the cells, but no thicker than two pixels at 96 dpi: a frame that grew
    // with a tall or a wide cell would cover it in stripes.
    const Rect cell = calendar::day_cell_rect(a.width, a.height, 0);
    const double thickest = std::max(1.0, std::round(2.0 * screen_dpi() / 96));
    const double line =
        std::clamp(std::round(std::min(cell.width, cell.height) / 15.0), 1.0, thickest);
    const Frame f{a.width,
                  a.height,
                  line,
                  rgb(style->text[GTK_STATE_NORMAL]),
                  rgb(style->bg[GTK_STATE_NORMAL]),
                  rgb(style->base[GTK_STATE_SELECTED]),
                  rgb(style->text[GTK_STATE_SELECTED]),
                  gtk_widget_has_focus(widget) != FALSE};
    CalendarPainter p(cr.get(), widget);
    draw_title(p, f);
    draw_day_names(p, f);
    draw_cells(p, f, view);
    draw_today_row(p, f, today);
    return TRUE;
}

void TCalendarLite::draw_title(CalendarPainter& p, const Frame& f) {
    p.fill(f.cell(calendar::title_row, 0, 7), f.chrome);
    p.arrow(f.cell(calendar::title_row, 0), -1, true, f.text);
    p.arrow(f.cell(calendar::title_row, 1), -1, false, f.text);
    // In the regular weight the longest titles ("September 2026") fit the style's size, and the
    // cells either side hold only small arrows, so the title may take all of its width.
    p.text(format_date_time(DisplayTexts.MonthYearFormat, date_), f.cell(calendar::title_row, 2, 3),
           false, f.text, 1.0);
    p.arrow(f.cell(calendar::title_row, 5), 1, false, f.text);
    p.arrow(f.cell(calendar::title_row, 6), 1, true, f.text);
}

void TCalendarLite::draw_day_names(CalendarPainter& p, const Frame& f) {
    const int top = f.cell(calendar::day_names_row, 0).y;
    p.fill({0, top, f.w, f.cell(calendar::today_row, 0).y - top}, Colors.BackgroundColor);
    // A row's texts share one size, that of the widest where the control is too small.
    int size = 0;
    for (int column = 0; column < calendar::column_count; ++column)
        size = CalendarPainter::smaller(
            size, p.fit(short_day_names[column], f.cell(calendar::day_names_row, column), false));
    for (int column = 0; column < calendar::column_count; ++column)
        p.text(short_day_names[column], f.cell(calendar::day_names_row, column), false, f.text,
               0.94, size);
}

void TCalendarLite::draw_cells(CalendarPainter& p, const Frame& f,
                               const calendar::MonthView& view) {
    // Two bold digits are the widest day number.
    const int size = p.fit("30", calendar::day_cell_rect(f.w, f.h, 0), true);
    const int inset = int(f.line);
    char number[4];
    for (int cell = 0; cell < calendar::cell_count; ++cell) {
        Rect r = calendar::day_cell_rect(f.w, f.h, cell);
        calendar::CellState s = calendar::cell_state(view, cell);
        if (s.blank) continue;
        if (s.selected) p.fill(r, f.selected_fill);
        RGB colour = s.selected ? f.selected_text : f.text;
        if (s.grey)
            colour = grey_text;
        else if (s.marked)
            colour = Colors.HolidayColor;
        else if (s.weekend)
            colour = s.selected ? weekend_red_on_selection : weekend_red;
        std::snprintf(number, sizeof number, "%d", s.day);
        p.text(number, r, s.marked, colour, 0.94, size);
        if (s.today) p.frame(r, f.line, Colors.TodayFrameColor);
        if (s.selected && f.focused)
            p.focus_frame({r.x + inset, r.y + inset, r.width - inset * 2, r.height - inset * 2},
                          f.line, f.selected_text);
    }
}

void TCalendarLite::draw_today_row(CalendarPainter& p, const Frame& f, TDateTime today) {
    Rect bottom = f.cell(calendar::today_row, 0, 7);
    p.fill(bottom, f.chrome);
    p.text(calendar::fill_placeholder(DisplayTexts.TodayFormat,
                                      format_date_time("mmm dd, yyyy", today)),
           bottom, true, f.text);
}

gboolean TCalendarLite::on_button_press(GtkWidget* widget, GdkEventButton* event) {
    // A double click sends two presses before its own event; those have done the moving.
    if (event->type != GDK_BUTTON_PRESS) return TRUE;
    if (gtk_widget_get_can_focus(widget) && !gtk_widget_has_focus(widget))
        gtk_widget_grab_focus(widget);
    if (event->button == 1) {
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        calendar::Hit hit = calendar::hit_test(a.width, a.height, int(std::floor(event->x)),
                                               int(std::floor(event->y)));
        std::optional<TDateTime> to = calendar::date_after_hit(date_, hit, now());
        // A blank cell beyond the calendar's first or last day holds no day to click.
        if (hit.area == calendar::Area::Day && !to) return TRUE;
        left_pressed_ = true;
        if (to) {
            press_moved_ = std::floor(*to) != std::floor(date_);
            move_date(*to);
        }
    } else if (event->button == 3) {
        GtkWidget* menu = build_marks_menu();
        gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, event->button,
                       event->time);
    }
    return TRUE;
}

gboolean TCalendarLite::on_button_release(GtkWidget* widget, GdkEventButton* event) {
    if (event->button != 1 || !left_pressed_) return TRUE;
    left_pressed_ = false;
    bool moved = std::exchange(press_moved_, false);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    bool over = event->x >= 0 && event->y >= 0 && event->x < a.width && event->y < a.height;
    if (over) {
        if (OnClick) OnClick(this);
    } else if (moved && OnDateChange) {
        OnDateChange(this);
    }
    return TRUE;
}

void TCalendarLite::on_grab_notify(GtkWidget*, gboolean was_grabbed) {
    if (!was_grabbed) end_press_elsewhere();
}

gboolean TCalendarLite::on_grab_broken(GtkWidget*, GdkEvent*) {
    end_press_elsewhere();
    return FALSE;
}

void TCalendarLite::end_press_elsewhere() {
    // The release will not come here: the press ends now, as one released away from the control
    // does, so that whoever waits for the release to follow the date is told.
    if (!std::exchange(left_pressed_, false)) return;
    if (std::exchange(press_moved_, false) && OnDateChange) OnDateChange(this);
}

namespace {

enum class KeyStep { Day, Week, Month, Today, Choose };
struct KeyRule {
    guint key, keypad_key;
    KeyStep step;
    int direction;
};
constexpr KeyRule key_rules[] = {
    {GDK_KEY_Left, GDK_KEY_KP_Left, KeyStep::Day, -1},
    {GDK_KEY_Right, GDK_KEY_KP_Right, KeyStep::Day, 1},
    {GDK_KEY_Up, GDK_KEY_KP_Up, KeyStep::Week, -1},
    {GDK_KEY_Down, GDK_KEY_KP_Down, KeyStep::Week, 1},
    {GDK_KEY_Page_Up, GDK_KEY_KP_Page_Up, KeyStep::Month, -1},
    {GDK_KEY_Page_Down, GDK_KEY_KP_Page_Down, KeyStep::Month, 1},
    {GDK_KEY_Home, GDK_KEY_KP_Home, KeyStep::Today, 0},
    {GDK_KEY_Return, GDK_KEY_KP_Enter, KeyStep::Choose, 0},
    {GDK_KEY_space, GDK_KEY_KP_Space, KeyStep::Choose, 0},
};

const KeyRule* key_rule(guint keyval) {
    for (const KeyRule& rule : key_rules)
        if (keyval == rule.key || keyval == rule.keypad_key) return &rule;
    return nullptr;
}

} // namespace

gboolean TCalendarLite::on_key_press(GtkWidget*, GdkEventKey* event) {
    const KeyRule* rule = key_rule(event->keyval);
    if (!rule) return FALSE;
    const int months = (event->state & GDK_CONTROL_MASK) != 0 ? 12 : 1;
    std::optional<TDateTime> to;
    switch (rule->step) {
    case KeyStep::Day:
        to = calendar::step_days(date_, rule->direction);
        break;
    case KeyStep::Week:
        to = calendar::step_days(date_, 7 * rule->direction);
        break;
    case KeyStep::Month:
        to = calendar::step_months(date_, months * rule->direction);
        break;
    case KeyStep::Today:
        to = calendar::with_time_of(now(), date_);
        break;
    case KeyStep::Choose:
        // The keyboard's way to show the day: not a click, which only the mouse makes.
        if (OnDateChange) OnDateChange(this);
        return TRUE;
    }
    if (to) move_date(*to);
    return TRUE;
}

gboolean TCalendarLite::on_focus_change(GtkWidget* widget, GdkEventFocus*) {
    gtk_widget_queue_draw(widget);
    return FALSE;
}

} // namespace zorvik
