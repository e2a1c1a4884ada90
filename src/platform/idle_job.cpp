#include "platform/idle_job.h"

#include <utility>

namespace zorvik {

namespace {

// How often a job that waits for a thread looks again: soon enough that the end is seen at
// once, seldom enough that the loop stays idle in between.
constexpr std::chrono::milliseconds wait_interval(20);

} // namespace

void IdleJob::Start(Steps step, std::function<void()> ended) {
    step_ = std::move(step);
    ended_ = std::move(ended);
    schedule(false);
}

void IdleJob::Stop() {
    source_.Remove();
}

void IdleJob::schedule(bool waiting) {
    waiting_ = waiting;
    if (waiting)
        source_.Timeout(
            wait_interval, [this] { return run(); }, G_PRIORITY_LOW);
    else
        source_.Idle([this] { return run(); }, G_PRIORITY_LOW);
}

bool IdleJob::run() {
    Next next = step_();
    // Stopped by its own step.
    if (!source_.Active()) return false;
    if (next == Next::Done) {
        source_.Remove();
        // The job may be started anew, or its owner end, from here.
        auto ended = std::move(ended_);
        if (ended) ended();
        return false;
    }
    bool waiting = next == Next::Wait;
    if (waiting == waiting_) return true;
    schedule(waiting);
    return false;
}

} // namespace zorvik
