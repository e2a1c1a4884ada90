// Where a window goes beside another on the screen, as plain arithmetic on rectangles, so that
// the rules can be tested without a display.
#pragma once

namespace zorvik {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
};

long long overlap(const ScreenRect& a, const ScreenRect& b);

// To its right, top edges level, when it fits; else to its left; else wherever on the monitor
// it covers `keep_clear` least, as near the right of the owner as that allows.
ScreenRect place_beside(const ScreenRect& owner, const ScreenRect& keep_clear, int width,
                        int height, const ScreenRect& monitor);

} // namespace zorvik
