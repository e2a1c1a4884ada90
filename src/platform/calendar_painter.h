#pragma once

#include <string_view>

#include <gtk/gtk.h>

#include "platform/calendar_grid.h"
#include "platform/gobject_ptr.h"

namespace zorvik {

struct RGB {
    double r, g, b;
};

RGB rgb(const GdkColor& c);

// One layout for a whole expose, so that 50 texts allocate next to nothing. The widget's own
// font and Pango context are the window's, so the first paint loads one new font, not one a size.
class CalendarPainter {
public:
    using Rect = calendar::Rect;

    CalendarPainter(cairo_t* cr, GtkWidget* widget);

    void fill(Rect r, RGB c);
    void frame(Rect r, double line, RGB c);
    void focus_frame(Rect r, double line, RGB c);
    // Two triangles for the year arrows.
    void arrow(Rect r, int dir, bool twice, RGB c);

    // 0 stands for the style's own size, anything else for whole pixels (few sizes keep the fonts
    // that a resize loads few). Leaves `s` laid out at that size.
    int fit(std::string_view s, Rect r, bool bold, double share = 0.94, int pixels = 0);
    void text(std::string_view s, Rect r, bool bold, RGB c, double share = 0.94, int pixels = 0);
    static int smaller(int a, int b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); }

private:
    PangoRectangle extents();
    PangoRectangle extents_at(int pixels);
    // The style's font size in pixels at the resolution the widget's context draws at.
    double pixel_size() const;
    void set_colour(RGB c);

    cairo_t* cr_;
    GObjectPtr<PangoLayout> layout_;
    FontDescriptionPtr normal_, bold_, fitted_;
    PangoRectangle logical_{};
};

} // namespace zorvik
