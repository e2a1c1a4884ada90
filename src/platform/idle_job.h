// Long work in bounded steps from the main loop's idle time, at low priority, so that input and
// drawing always go first: a copy of the diary, a search, reading backups, printing. Each step
// should take well under 10 ms; work that cannot be cut so fine (a sync, a whole-file check)
// runs on a thread of its own while the steps look at it now and then. GLib only.
//
//     IdleJob job_;  // a member, among the last
//     job_.Start([this] { return step(); }, [this] { report(); });
#pragma once

#include <functional>

#include "platform/main_loop_source.h"

namespace zorvik {

class IdleJob {
public:
    // What a step says of the work after it.
    enum class Next {
        Step, // more: the next step at the next idle moment
        Wait, // work goes on elsewhere (a thread): look again a little later, leaving the loop idle
        Done, // the work has ended
    };
    using Steps = std::function<Next()>;

    IdleJob() = default;
    IdleJob(const IdleJob&) = delete;
    IdleJob& operator=(const IdleJob&) = delete;

    // Runs `step` from the main loop until it says Done, then `ended` once. A step that throws
    // reaches the error box and ends the job, without `ended`. Starting again drops the job that
    // was running. A step may stop the job; `ended` may start it anew or end its owner.
    void Start(Steps step, std::function<void()> ended = {});
    // Drops the job: no further step runs, nor `ended`.
    void Stop();
    bool Running() const { return source_.Active(); }

private:
    void schedule(bool waiting);
    bool run();

    Steps step_;
    std::function<void()> ended_;
    bool waiting_ = false;
    MainLoopSource source_;
};

} // namespace zorvik
