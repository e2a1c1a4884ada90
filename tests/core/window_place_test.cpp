// Where a window goes beside another: the rules as plain arithmetic.
#include <gtest/gtest.h>

#include "platform/window_place.h"

using namespace zorvik;

namespace {

const ScreenRect monitor{0, 0, 1600, 1200};

TEST(WindowPlace, BesideTheOwnerRightThenLeftLevelWithItAndOnTheMonitor) {
    struct Case {
        ScreenRect owner;
        int width, height;
        int x, y;
    } cases[] = {
        {{0, 100, 700, 330}, 530, 390, 700, 100},    // room on the right
        {{1000, 100, 600, 330}, 530, 390, 470, 100}, // none on the right: on the left
        {{1070, 100, 530, 330}, 530, 390, 540, 100}, // exactly room on the left
        {{0, 100, 1070, 330}, 530, 390, 1070, 100},  // exactly room on the right
        {{0, 1000, 700, 200}, 530, 390, 700, 810},   // kept on the monitor below
        {{0, -50, 700, 200}, 530, 390, 700, 0},      // and above
        {{1600, 0, 700, 330}, 530, 390, 1070, 0},    // an owner off to the right
    };
    for (const auto& c : cases) {
        ScreenRect keep_clear{c.owner.x, c.owner.y, 260, c.owner.height};
        ScreenRect place = place_beside(c.owner, keep_clear, c.width, c.height, monitor);
        EXPECT_EQ(place.x, c.x) << c.owner.x << "," << c.owner.y;
        EXPECT_EQ(place.y, c.y) << c.owner.x << "," << c.owner.y;
        EXPECT_EQ(place.width, c.width);
        EXPECT_EQ(place.height, c.height);
    }
    // A second monitor to the right of the first.
    ScreenRect second{1600, 0, 1280, 1024};
    EXPECT_EQ(place_beside({2400, 0, 480, 300}, {2400, 0, 200, 300}, 530, 390, second).x, 1870);
}

TEST(WindowPlace, WithNoRoomBesideItCoversWhatMustStayClearLeast) {
    // A wide owner low on the screen whose calendar is at its left: the window goes above it.
    ScreenRect owner{100, 800, 1400, 300};
    ScreenRect calendar{100, 800, 512, 300};
    ScreenRect place = place_beside(owner, calendar, 1040, 720, monitor);
    EXPECT_EQ(overlap(place, calendar), 0);
    EXPECT_LE(place.right(), monitor.right());
    EXPECT_LE(place.bottom(), monitor.bottom());
    // Where it cannot keep clear, the least it can cover.
    ScreenRect big{0, 0, 1500, 1100};
    place = place_beside({50, 50, 1550, 1150}, {50, 50, 500, 1150}, big.width, big.height, monitor);
    EXPECT_EQ(overlap(place, {50, 50, 500, 1150}), 450LL * 1050);
    EXPECT_EQ(place.x, 100);
    EXPECT_EQ(place.y, 0);
}

TEST(WindowPlace, OverlapIsTheSharedArea) {
    EXPECT_EQ(overlap({0, 0, 10, 10}, {5, 5, 10, 10}), 25);
    EXPECT_EQ(overlap({0, 0, 10, 10}, {10, 0, 10, 10}), 0);
    EXPECT_EQ(overlap({0, 0, 10, 10}, {20, 20, 1, 1}), 0);
}

} // namespace
