// Steps of about the same time whatever the disk and the machine's load, so that input never
// waits long for one. The job times its step and says how long it took.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

namespace zorvik {

class StepPacer {
public:
    struct Rule {
        std::chrono::microseconds step_time;                // what a step should take
        int64_t first;                                      // the first step's size
        int64_t least;                                      // no step is smaller
        int64_t most = std::numeric_limits<int64_t>::max(); // nor larger
        // One quick step says little of the next: at most this many times the step before.
        int64_t growth;
        // The next step goes halfway from the step before to the paced size, not all the way.
        bool halfway = false;
        // One too short to time says little of its pace; one timed at nothing leaves the size.
        std::chrono::microseconds shortest{0};
    };

    explicit StepPacer(const Rule& rule) : rule_(rule), size_(rule.first) {}

    int64_t size() const { return size_; }
    // `done` is fewer than size() at the work's end.
    void pace(int64_t done, std::chrono::steady_clock::duration took);
    // Its data may come from the disk where the steps before found them read ahead.
    void restart();

private:
    Rule rule_;
    int64_t size_;
};

} // namespace zorvik
