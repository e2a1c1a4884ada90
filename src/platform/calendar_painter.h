// Drawing for the month calendar: filled and framed cells, arrows, and texts fitted into cells.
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

// One layout for a whole expose, so that drawing 50 texts allocates next to nothing. The texts
// are set in the widget's own font (and its bold variant) through the widget's own Pango
// context: that font is the one the rest of the window already uses, at the screen's density,
// so the first paint loads one new font instead of one for each size. A text is set smaller
// only where the control has been made too small for it.
class CalendarPainter {
public:
    using Rect = calendar::Rect;

    CalendarPainter(cairo_t* cr, GtkWidget* widget);

    void fill(Rect r, RGB c);
    void frame(Rect r, double line, RGB c);
    // A dashed frame: the keyboard focus.
    void focus_frame(Rect r, double line, RGB c);
    // One triangle pointing left (dir -1) or right (dir 1), or two for the year arrows.
    void arrow(Rect r, int dir, bool twice, RGB c);

    // The size at which `s` fits within `share` of the width of `r`, starting from `pixels`:
    // 0 stands for the style's own size, anything else for whole pixels (few sizes keep the
    // fonts that a resize loads, and the toolkit caches, few). Leaves `s` laid out at that size.
    int fit(std::string_view s, Rect r, bool bold, double share = 0.94, int pixels = 0);
    // Centred in `r`, at the size `fit` finds for it.
    void text(std::string_view s, Rect r, bool bold, RGB c, double share = 0.94, int pixels = 0);
    // Of two sizes from `fit`, the smaller.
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
