/*
 * Draws filled boxes, frames, arrows and centred text with cairo and Pango, shrinking text that is
 * too large for its box. Measuring and drawing share one layout: fit() leaves the text, font and
 * logical_ extents in place, and text() draws from them at once. Another fit() in between would
 * replace all three.
 */
#include "platform/calendar_painter.h"

#include <algorithm>
#include <cmath>

namespace zorvik {

RGB rgb(const GdkColor& c) {
    return {c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0};
}

// The fonts are copies, so changing weight or size leaves the widget's style alone; fitted_ is the
// one that gets resized.
CalendarPainter::CalendarPainter(cairo_t* cr, GtkWidget* widget)
    : cr_(cr),
      layout_(GObjectPtr<PangoLayout>::adopt(gtk_widget_create_pango_layout(widget, nullptr))),
      normal_(pango_font_description_copy(gtk_widget_get_style(widget)->font_desc)),
      bold_(pango_font_description_copy(normal_.get())),
      fitted_(pango_font_description_copy(normal_.get())) {
    pango_font_description_set_weight(bold_.get(), PANGO_WEIGHT_BOLD);
}

void CalendarPainter::fill(Rect r, RGB c) {
    set_colour(c);
    cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    cairo_fill(cr_);
}

void CalendarPainter::frame(Rect r, double line, RGB c) {
    set_colour(c);
    cairo_set_line_width(cr_, line);
    cairo_rectangle(cr_, r.x + line / 2, r.y + line / 2, r.width - line, r.height - line);
    cairo_stroke(cr_);
}

void CalendarPainter::focus_frame(Rect r, double line, RGB c) {
    double dash = line * 2;
    cairo_set_dash(cr_, &dash, 1, 0);
    frame(r, line, c);
    // The dash stays in the cairo context, so without this reset later frames would be dashed too.
    cairo_set_dash(cr_, nullptr, 0, 0);
}

// `dir` is 1 for right and -1 for left. A single arrow spans -0.7s to 0.7s around the centre; a
// double one spans -1.3s to 0.1s and -0.1s to 1.3s, so the pair is centred as well.
void CalendarPainter::arrow(Rect r, int dir, bool twice, RGB c) {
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

// Returns `pixels` unchanged if the text fits, so 0 still means the style's size; otherwise the
// smaller whole size, at least 1. `share` limits the width alone. With 94 pixels of room, a text
// 120 wide at 16 pixels starts again at floor(16 * 94 / 120) = 12.
int CalendarPainter::fit(std::string_view s, Rect r, bool bold, double share, int pixels) {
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

void CalendarPainter::text(std::string_view s, Rect r, bool bold, RGB c, double share, int pixels) {
    fit(s, r, bold, share, pixels);
    set_colour(c);
    // Pango draws from the layout's origin, so the logical offset is taken off to centre the box
    // itself.
    cairo_move_to(cr_, r.x + (r.width - logical_.width) / 2.0 - logical_.x,
                  r.y + (r.height - logical_.height) / 2.0 - logical_.y);
    pango_cairo_show_layout(cr_, layout_.get());
}

PangoRectangle CalendarPainter::extents() {
    PangoRectangle logical;
    pango_layout_get_extents(layout_.get(), nullptr, &logical);
    // Sizes round up, so that a text 10.2 pixels wide counts as 11 and is not taken to fit in 10.
    return {logical.x / PANGO_SCALE, logical.y / PANGO_SCALE, PANGO_PIXELS_CEIL(logical.width),
            PANGO_PIXELS_CEIL(logical.height)};
}

PangoRectangle CalendarPainter::extents_at(int pixels) {
    pango_font_description_set_absolute_size(fitted_.get(), double(pixels * PANGO_SCALE));
    pango_layout_set_font_description(layout_.get(), fitted_.get());
    return extents();
}

double CalendarPainter::pixel_size() const {
    double size = pango_font_description_get_size(normal_.get()) / double(PANGO_SCALE);
    if (pango_font_description_get_size_is_absolute(normal_.get())) return size;
    // Pango reports a negative resolution when none is set, hence the 96 fallback: 10 points then
    // make 10 * 96 / 72 = 13.3 pixels.
    double dpi = pango_cairo_context_get_resolution(pango_layout_get_context(layout_.get()));
    return size * (dpi > 0 ? dpi : 96.0) / 72.0;
}

void CalendarPainter::set_colour(RGB c) {
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
}

} // namespace zorvik
