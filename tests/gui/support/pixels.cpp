/*
 * Copies a widget's window from the X server into a pixbuf once, in the constructor, and answers
 * later questions from that copy, so drawing done afterwards does not show in it. The scans rely
 * on the caller for a rectangle inside the window.
 */
#include "pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zorvik::test {

Pixels::Pixels(GtkWidget* widget) {
    GdkWindow* window = gtk_widget_get_window(widget);
    int width = 0, height = 0;
    gdk_drawable_get_size(window, &width, &height);
    gdk_flush();
    pixbuf_ = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_get_from_drawable(nullptr, window, nullptr, 0, 0, 0, 0, width, height));
    // data_ stays null here, so valid() must be asked before any pixel is read.
    if (!pixbuf_) return;
    data_ = gdk_pixbuf_get_pixels(pixbuf_.get());
    stride_ = gdk_pixbuf_get_rowstride(pixbuf_.get());
    channels_ = gdk_pixbuf_get_n_channels(pixbuf_.get());
}

const guchar* Pixels::at(int x, int y) const {
    return data_ + y * stride_ + x * channels_;
}

bool Pixels::near(int x, int y, RGB c, int tolerance) const {
    const guchar* p = at(x, y);
    // Colours are fractions: 0.5 becomes 128, so a tolerance of 12 accepts 116 to 140.
    return std::abs(p[0] - int(std::lround(c.r * 255))) <= tolerance &&
           std::abs(p[1] - int(std::lround(c.g * 255))) <= tolerance &&
           std::abs(p[2] - int(std::lround(c.b * 255))) <= tolerance;
}

int Pixels::count(Rect r, RGB c, int tolerance) const {
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            n += near(x, y, c, tolerance);
    return n;
}

Pixels::Rect Pixels::ink(Rect r, int darker_than) const {
    // Starts inside out: for x 10 and width 20 without dark pixels, the width ends as -1 - 30 + 1
    // = -30.
    int x0 = r.x + r.width, y0 = r.y + r.height, x1 = -1, y1 = -1;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const guchar* p = at(x, y);
            if (p[0] + p[1] + p[2] < darker_than) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

} // namespace zorvik::test
