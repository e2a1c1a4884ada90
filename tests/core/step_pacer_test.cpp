// The steps of long jobs sized by the pace of the step before.
#include <gtest/gtest.h>

#include "platform/step_pacer.h"

using namespace zorvik;
using std::chrono::microseconds;
using std::chrono::milliseconds;

namespace {

// 10 ms a step, 100 to start, 10 to 1000, at most fourfold.
const StepPacer::Rule rule{.step_time = milliseconds(10),
                           .first = 100,
                           .least = 10,
                           .most = 1000,
                           .growth = 4,
                           .shortest = microseconds(100)};

// The expected sizes follow from done * 10 ms / took, then the growth limit, then the bounds. For
// 400 done in 2 ms that gives 2000, fourfold growth allows 1600, and the most cuts it to 1000. For
// 2 done in 500 us it gives 40, which passes because growth is counted from the least, 4 * 10, and
// not from 4 * 2.
TEST(StepPacer, SizesTheNextStepToTakeTheStepTimeWithinItsBounds) {
    struct Case {
        int64_t done;
        microseconds took;
        int64_t next;
        const char* what;
    } cases[] = {
        {100, milliseconds(10), 100, "on time: the same again"},
        {100, milliseconds(20), 50, "twice as long: half"},
        {100, milliseconds(5), 200, "half as long: twice"},
        {100, milliseconds(1), 400, "ten times as fast: no more than fourfold"},
        {100, milliseconds(1000), 10, "far too slow: no fewer than the least"},
        {400, milliseconds(2), 1000, "never above the most"},
        {2, microseconds(500), 40, "the work's short end: growth counted from the least"},
        {2, milliseconds(1), 20, "the work's short end, paced by what it did"},
        {100, microseconds(0), 400, "a step too short to time counts as the shortest"},
        {100, microseconds(-5), 400, "and so does a clock that went back"},
    };
    for (const auto& c : cases) {
        // A fresh pacer for every case keeps one case's pace from affecting the next.
        StepPacer pacer(rule);
        pacer.pace(c.done, c.took);
        EXPECT_EQ(pacer.size(), c.next) << c.what;
    }
}

TEST(StepPacer, FollowsThePaceFromStepToStepAndStartsSmallAgain) {
    StepPacer pacer(rule);
    EXPECT_EQ(pacer.size(), 100);
    pacer.pace(100, milliseconds(1));
    EXPECT_EQ(pacer.size(), 400);
    pacer.pace(400, milliseconds(1));
    // 400 in 1 ms would pace to 4000 and fourfold growth would allow 1600, so the upper bound
    // decides.
    EXPECT_EQ(pacer.size(), 1000);
    // Restarting goes back to the first size, but not up to it.
    pacer.restart();
    EXPECT_EQ(pacer.size(), 100);
    pacer.pace(100, milliseconds(50));
    EXPECT_EQ(pacer.size(), 20);
    pacer.restart();
    // 100 in 50 ms gave 20, which is below the first size of 100, so restarting leaves it alone. A
    // job known to be slow does not begin with a step that is too long.
    EXPECT_EQ(pacer.size(), 20);
}

TEST(StepPacer, HalfwayGoesHalfTheWayToThePacedSize) {
    StepPacer::Rule halfway = rule;
    halfway.halfway = true;
    halfway.shortest = microseconds(0);
    StepPacer pacer(halfway);
    pacer.pace(100, milliseconds(20)); // paced 50
    EXPECT_EQ(pacer.size(), 75);
    pacer.pace(75, milliseconds(5)); // paced 150
    // Halfway between 75 and 150 is 112.5, and the fraction is dropped.
    EXPECT_EQ(pacer.size(), 112);
    // Without a shortest time, a step timed at nothing says nothing.
    pacer.pace(112, microseconds(0));
    EXPECT_EQ(pacer.size(), 112);
}

// The rule sets no upper bound, so the default applies. The plain product 2^61 * 10000 does not
// fit in 64 bits, and even the fourfold limit, 2^63, is one more than the largest int64_t, so the
// size must stop at that value.
TEST(StepPacer, HugeSizesNeitherOverflowNorPassTheMost) {
    StepPacer pacer({.step_time = milliseconds(10),
                     .first = int64_t(1) << 61,
                     .least = 1,
                     .growth = 4,
                     .shortest = microseconds(1)});
    pacer.pace(int64_t(1) << 61, microseconds(1));
    EXPECT_EQ(pacer.size(), std::numeric_limits<int64_t>::max());
}

} // namespace
