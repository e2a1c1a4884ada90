#include "platform/calendar_lite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <gdk/gdkkeysyms.h>

#include "platform/calendar_accessible.h"
#include "platform/calendar_menu.h"
#include "platform/guarded.h"

namespace zorvik {

using calendar::Rect;

namespace {

struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
struct FontDeleter {
    void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};

constexpr RGB weekend_red{0.8, 0.0, 0.0};
// Red stays readable on the dark selection fill only when lighter.
constexpr RGB weekend_red_on_selection{1.0, 0.6, 0.6};
constexpr RGB grey_text{0.6, 0.6, 0.6};

RGB rgb(const GdkColor& c) {
    return {c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0};
}

// One layout for a whole expose, so that drawing 50 texts allocates next to nothing. The texts
// are set in the widget's own font (and its bold variant) through the widget's own Pango
// context: that font is the one the rest of the window already uses, at the screen's density,
// so the first paint loads one new font instead of one for each size. A text is set smaller
// only where the control has been made too small for it.
class Painter {
public:
    Painter(cairo_t* cr, GtkWidget* widget)
        : cr_(cr), layout_(gtk_widget_create_pango_layout(widget, nullptr)),
          normal_(pango_font_description_copy(gtk_widget_get_style(widget)->font_desc)),
          bold_(pango_font_description_copy(normal_.get())),
          fitted_(pango_font_description_copy(normal_.get())) {
        pango_font_description_set_weight(bold_.get(), PANGO_WEIGHT_BOLD);
    }

    void fill(Rect r, RGB c) {
        set_colour(c);
        cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
        cairo_fill(cr_);
    }

    void frame(Rect r, double line, RGB c) {
        set_colour(c);
        cairo_set_line_width(cr_, line);
        cairo_rectangle(cr_, r.x + line / 2, r.y + line / 2, r.width - line, r.height - line);
        cairo_stroke(cr_);
    }

    // The size at which `s` fits within `share` of the width of `r`, starting from `pixels`:
    // 0 stands for the style's own size, anything else for whole pixels (few sizes keep the
    // fonts that a resize loads, and the toolkit caches, few). Leaves `s` laid out at that size.
    int fit(std::string_view s, Rect r, bool bold, double share = 0.94, int pixels = 0) {
        pango_layout_set_text(layout_.get(), s.data(), int(s.size()));
        PangoFontDescription* font = bold ? bold_.get() : normal_.get();
        pango_font_description_set_weight(fitted_.get(), pango_font_description_get_weight(font));
        if (pixels > 0) {
            logical_ = extents_at(pixels);
        } else {
            pango_layout_set_font_description(layout_.get(), font);
            logical_ = extents();
        }
        const double room_w = r.width * share, room_h = r.height;
        auto too_large = [&] { return logical_.width > room_w || logical_.height > room_h; };
        if (!too_large()) return pixels;
        double shrink = std::min(room_w / logical_.width, room_h / logical_.height);
        int from = pixels > 0 ? pixels : int(std::lround(pixel_size()));
        pixels = std::max(1, int(std::floor(from * shrink)));
        logical_ = extents_at(pixels);
        // Hinting does not scale exactly.
        while (too_large() && pixels > 1)
            logical_ = extents_at(--pixels);
        return pixels;
    }

    // Centred in `r`, at the size `fit` finds for it.
    void text(std::string_view s, Rect r, bool bold, RGB c, double share = 0.94, int pixels = 0) {
        fit(s, r, bold, share, pixels);
        set_colour(c);
        cairo_move_to(cr_, r.x + (r.width - logical_.width) / 2.0 - logical_.x,
                      r.y + (r.height - logical_.height) / 2.0 - logical_.y);
        pango_cairo_show_layout(cr_, layout_.get());
    }

    // Of two sizes from `fit`, the smaller.
    static int smaller(int a, int b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); }

    // One triangle pointing left (dir -1) or right (dir 1), or two for the year arrows.
    void arrow(Rect r, int dir, bool twice, RGB c) {
        double s = std::min(r.width, r.height) * 0.16;
        double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0;
        set_colour(c);
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            double tip = cx + dir * s * (twice ? (i == 0 ? 0.1 : 1.3) : 0.7);
            double base = tip - dir * s * 1.4;
            cairo_move_to(cr_, tip, cy);
            cairo_line_to(cr_, base, cy - s);
            cairo_line_to(cr_, base, cy + s);
            cairo_close_path(cr_);
        }
        cairo_fill(cr_);
    }

    void focus_frame(Rect r, double line, RGB c) {
        double dash = line * 2;
        cairo_set_dash(cr_, &dash, 1, 0);
        frame(r, line, c);
        cairo_set_dash(cr_, nullptr, 0, 0);
    }

private:
    PangoRectangle extents() {
        PangoRectangle logical;
        pango_layout_get_extents(layout_.get(), nullptr, &logical);
        return {logical.x / PANGO_SCALE, logical.y / PANGO_SCALE, PANGO_PIXELS_CEIL(logical.width),
                PANGO_PIXELS_CEIL(logical.height)};
    }
    PangoRectangle extents_at(int pixels) {
        pango_font_description_set_absolute_size(fitted_.get(), double(pixels * PANGO_SCALE));
        pango_layout_set_font_description(layout_.get(), fitted_.get());
        return extents();
    }
    // The style's font size in pixels at the resolution the widget's context draws at.
    double pixel_size() const {
        double size = pango_font_description_get_size(normal_.get()) / double(PANGO_SCALE);
        if (pango_font_description_get_size_is_absolute(normal_.get())) return size;
        double dpi = pango_cairo_context_get_resolution(pango_layout_get_context(layout_.get()));
        return size * (dpi > 0 ? dpi : 96.0) / 72.0;
    }
    void set_colour(RGB c) { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }

    cairo_t* cr_;
    std::unique_ptr<PangoLayout, LayoutDeleter> layout_;
    std::unique_ptr<PangoFontDescription, FontDeleter> normal_, bold_, fitted_;
    PangoRectangle logical_{};
};

} // namespace

TCalendarLite::TCalendarLite(GtkWidget* drawing_area)
    : area_(drawing_area), area_ref_(GObjectPtr<GtkWidget>::retain(drawing_area)),
      accessible_(std::make_unique<CalendarAccessible>(drawing_area)) {
    gtk_widget_set_can_focus(area_, TRUE);
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK);
    connect<&TCalendarLite::on_expose>(area_, "expose-event", this);
    connect<&TCalendarLite::on_button_press>(area_, "button-press-event", this);
    connect<&TCalendarLite::on_button_release>(area_, "button-release-event", this);
    connect<&TCalendarLite::on_key_press>(area_, "key-press-event", this);
    connect<&TCalendarLite::on_focus_change>(area_, "focus-in-event", this);
    connect<&TCalendarLite::on_focus_change>(area_, "focus-out-event", this);
    tell_accessible(0);
}

TCalendarLite::~TCalendarLite() {
    menu_.reset();
    g_signal_handlers_disconnect_matched(area_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
}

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

void TCalendarLite::Invalidate() {
    unsigned renders = renders_;
    if (GdkWindow* window = gtk_widget_get_window(area_)) {
        gdk_window_invalidate_rect(window, nullptr, FALSE);
        gdk_window_process_updates(window, FALSE);
    }
    if (renders_ == renders && accessible_->active()) {
        DateParts shown = decode_date(date_);
        tell_accessible(holidays_of(shown.month, shown.year));
    }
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
        [this](TDateTime day) { SetDate(calendar::with_time_of(day, date_)); });
    return menu_->widget();
}

GtkWidget* TCalendarLite::marks_menu() const {
    return menu_ ? menu_->widget() : nullptr;
}

gboolean TCalendarLite::on_expose(GtkWidget* widget, GdkEventExpose* event) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    const int w = a.width, h = a.height;
    GtkStyle* style = gtk_widget_get_style(widget);
    CairoPtr cr(gdk_cairo_create(event->window));
    gdk_cairo_region(cr.get(), event->region);
    cairo_clip(cr.get());

    DateParts shown = decode_date(date_);
    TDateTime today = now();
    calendar::MonthView view{date_, today, holidays_of(shown.month, shown.year), WeekendDays};
    ++renders_;
    tell_accessible(view.holidays);

    Painter p(cr.get(), widget);
    const double row_h = double(h) / calendar::row_count;
    const double line = std::max(1.0, std::round(row_h / 15));
    const RGB text = rgb(style->text[GTK_STATE_NORMAL]);
    const RGB chrome = rgb(style->bg[GTK_STATE_NORMAL]);
    using calendar::cell_rect;

    p.fill(cell_rect(w, h, calendar::title_row, 0, 7), chrome);
    p.arrow(cell_rect(w, h, 0, 0), -1, true, text);
    p.arrow(cell_rect(w, h, 0, 1), -1, false, text);
    // In the regular weight the longest titles ("September 2026") fit the style's size, and the
    // cells either side hold only small arrows, so the title may take all of its width.
    p.text(format_date_time(DisplayTexts.MonthYearFormat, date_), cell_rect(w, h, 0, 2, 3), false,
           text, 1.0);
    p.arrow(cell_rect(w, h, 0, 5), 1, false, text);
    p.arrow(cell_rect(w, h, 0, 6), 1, true, text);

    p.fill(
        {0, cell_rect(w, h, calendar::day_names_row, 0).y, w,
         cell_rect(w, h, calendar::today_row, 0).y - cell_rect(w, h, calendar::day_names_row, 0).y},
        Colors.BackgroundColor);
    // A row's texts share one size, that of the widest where the control is too small for
    // the style's.
    int names_size = 0;
    for (int column = 0; column < calendar::column_count; ++column)
        names_size = Painter::smaller(
            names_size, p.fit(short_day_names[column],
                              cell_rect(w, h, calendar::day_names_row, column), false));
    for (int column = 0; column < calendar::column_count; ++column)
        p.text(short_day_names[column], cell_rect(w, h, calendar::day_names_row, column), false,
               text, 0.94, names_size);

    const RGB selected_fill = rgb(style->base[GTK_STATE_SELECTED]);
    const RGB selected_text = rgb(style->text[GTK_STATE_SELECTED]);
    // Two bold digits are the widest day number.
    const int numbers_size = p.fit("30", calendar::day_cell_rect(w, h, 0), true);
    char number[4];
    for (int cell = 0; cell < calendar::cell_count; ++cell) {
        Rect r = calendar::day_cell_rect(w, h, cell);
        calendar::CellState s = calendar::cell_state(view, cell);
        if (s.selected) p.fill(r, selected_fill);
        RGB colour = s.selected ? selected_text : text;
        if (s.grey)
            colour = grey_text;
        else if (s.marked)
            colour = Colors.HolidayColor;
        else if (s.weekend)
            colour = s.selected ? weekend_red_on_selection : weekend_red;
        std::snprintf(number, sizeof number, "%d", s.day);
        p.text(number, r, s.marked, colour, 0.94, numbers_size);
        if (s.today) p.frame(r, line, Colors.TodayFrameColor);
        if (s.selected && gtk_widget_has_focus(widget))
            p.focus_frame({r.x + int(line), r.y + int(line), r.width - int(line) * 2,
                           r.height - int(line) * 2},
                          line, selected_text);
    }

    Rect bottom = cell_rect(w, h, calendar::today_row, 0, 7);
    p.fill(bottom, chrome);
    p.text(calendar::fill_placeholder(DisplayTexts.TodayFormat,
                                      format_date_time("mmm dd, yyyy", today)),
           bottom, true, text);
    return TRUE;
}

gboolean TCalendarLite::on_button_press(GtkWidget* widget, GdkEventButton* event) {
    // A double click sends two presses before its own event; those have done the moving.
    if (event->type != GDK_BUTTON_PRESS) return TRUE;
    if (gtk_widget_get_can_focus(widget) && !gtk_widget_has_focus(widget))
        gtk_widget_grab_focus(widget);
    if (event->button == 1) {
        left_pressed_ = true;
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        calendar::Hit hit = calendar::hit_test(a.width, a.height, int(std::floor(event->x)),
                                               int(std::floor(event->y)));
        if (auto to = calendar::date_after_hit(date_, hit, now())) SetDate(*to);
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
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    bool over = event->x >= 0 && event->y >= 0 && event->x < a.width && event->y < a.height;
    if (over && OnClick) OnClick(this);
    return TRUE;
}

gboolean TCalendarLite::on_key_press(GtkWidget*, GdkEventKey* event) {
    const bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
    std::optional<TDateTime> to;
    switch (event->keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        to = calendar::step_days(date_, -1);
        break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        to = calendar::step_days(date_, 1);
        break;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        to = calendar::step_days(date_, -7);
        break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        to = calendar::step_days(date_, 7);
        break;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
        to = calendar::step_months(date_, ctrl ? -12 : -1);
        break;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
        to = calendar::step_months(date_, ctrl ? 12 : 1);
        break;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
        to = calendar::with_time_of(now(), date_);
        break;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
        if (OnClick) OnClick(this);
        return TRUE;
    default:
        return FALSE;
    }
    if (to) SetDate(*to);
    return TRUE;
}

gboolean TCalendarLite::on_focus_change(GtkWidget* widget, GdkEventFocus*) {
    gtk_widget_queue_draw(widget);
    return FALSE;
}

} // namespace zorvik
