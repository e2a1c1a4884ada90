/*
 * Finds the place for a window next to its owner on one monitor. The right side is tried first,
 * then the left; if neither has room, 25 combinations of five columns and five rows are compared
 * by how much of `keep_clear` they cover, and then by their distance from the preferred place.
 */
#include "platform/window_place.h"

#include <algorithm>
#include <cstdlib>

namespace zorvik {

long long overlap(const ScreenRect& a, const ScreenRect& b) {
    long long w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
    long long h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
    // Both sides are tested because two negative ones would multiply to a positive area. Edges
    // that only touch give 0.
    return w > 0 && h > 0 ? w * h : 0;
}

namespace {

// `at` moved onto the span from `low` to `high` as far as `length` allows.
int onto(int at, int length, int low, int high) {
    // On a span from 0 to 100, a length of 20 at 90 moves to 80. A length of 120 starts at 0,
    // since `low` wins, and runs over the far end.
    return std::max(low, std::min(at, high - length));
}

} // namespace

ScreenRect place_beside(const ScreenRect& owner, const ScreenRect& keep_clear, int width,
                        int height, const ScreenRect& monitor) {
    int y = onto(owner.y, height, monitor.y, monitor.bottom());
    if (owner.right() + width <= monitor.right()) return {owner.right(), y, width, height};
    if (owner.x - width >= monitor.x) return {owner.x - width, y, width, height};

    // Nowhere beside it: the places on the monitor around what must stay clear, and its corners.
    int xs[] = {onto(owner.right() - width, width, monitor.x, monitor.right()),
                onto(keep_clear.right(), width, monitor.x, monitor.right()),
                onto(keep_clear.x - width, width, monitor.x, monitor.right()), monitor.x,
                onto(monitor.right() - width, width, monitor.x, monitor.right())};
    int ys[] = {y, onto(keep_clear.bottom(), height, monitor.y, monitor.bottom()),
                onto(keep_clear.y - height, height, monitor.y, monitor.bottom()), monitor.y,
                onto(monitor.bottom() - height, height, monitor.y, monitor.bottom())};
    // The first candidate, right edges level with the owner's, is the one distances are measured
    // from.
    ScreenRect best{xs[0], ys[0], width, height};
    long long best_cover = overlap(best, keep_clear);
    long long best_distance = 0;
    for (int cx : xs)
        for (int cy : ys) {
            ScreenRect place{cx, cy, width, height};
            long long cover = overlap(place, keep_clear);
            long long distance = std::llabs(cx - xs[0]) + std::llabs(cy - y);
            // A smaller cover wins at any distance; on a full tie the earlier candidate stays.
            if (cover < best_cover || (cover == best_cover && distance < best_distance)) {
                best = place;
                best_cover = cover;
                best_distance = distance;
            }
        }
    return best;
}

} // namespace zorvik
