// What a widget shows on the screen, read back from the X server, for the tests that look at the
// drawing itself.
#pragma once

#include <gtk/gtk.h>

#include "platform/calendar_grid.h"
#include "platform/calendar_painter.h"
#include "platform/gobject_ptr.h"

namespace zorvik::test {

class Pixels {
public:
    using Rect = calendar::Rect;

    // The widget's whole window as it stands once every request sent so far has been drawn.
    explicit Pixels(GtkWidget* widget);

    bool valid() const { return bool(pixbuf_); }
    const guchar* at(int x, int y) const;
    // Whether every channel at x, y lies within `tolerance` of c's, on a scale of 0 to 255.
    bool near(int x, int y, RGB c, int tolerance) const;
    // The pixels within r that are near c.
    int count(Rect r, RGB c, int tolerance = 12) const;
    // The bounding box of the dark (text and arrow) pixels within r: those whose channels add
    // up to less than `darker_than`. Its width is 0 or less when there are none.
    Rect ink(Rect r, int darker_than = 250) const;

private:
    GObjectPtr<GdkPixbuf> pixbuf_;
    const guchar* data_ = nullptr;
    int stride_ = 0, channels_ = 0;
};

} // namespace zorvik::test
