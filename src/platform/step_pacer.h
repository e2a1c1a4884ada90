// The size of a long job's next step, from the pace of the step before: steps of about the same
// time whatever the disk and the machine's load, so that input never waits long for one. Every
// job that runs in steps from the main loop sizes them here (a search's slices, a daily copy's
// pages, the history's reading of the copies), each with its own rule. No display, no clock of
// its own: the job times its step and says how long it took.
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
        // One quick step says little of the next: a step is at most this many times the step
        // before (or `least`, when that was smaller).
        int64_t growth;
        // The next step goes halfway from the step before to the paced size, not all the way.
        bool halfway = false;
        // A step counts as taking at least this: one too short to time says little of its
        // pace. A step timed at nothing leaves the size as it was.
        std::chrono::microseconds shortest{0};
    };

    explicit StepPacer(const Rule& rule) : rule_(rule), size_(rule.first) {}

    // The next step's size.
    int64_t size() const { return size_; }
    // The step just done handled `done` units (fewer than size() at the work's end) in `took`.
    void pace(int64_t done, std::chrono::steady_clock::duration took);
    // The next step is small again, no larger than the first: its data may come from the disk
    // where the steps before found them read ahead.
    void restart();

private:
    Rule rule_;
    int64_t size_;
};

} // namespace zorvik
