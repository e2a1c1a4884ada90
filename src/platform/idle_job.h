// At low priority, so that input and drawing always go first. Each step should take well under
// 10 ms; work that cannot be cut so fine runs on a thread while the steps look at it.
#pragma once

#include <functional>

#include "platform/main_loop_source.h"

namespace zorvik {

class IdleJob {
public:
    enum class Next {
        Step, // more: the next step at the next idle moment
        Wait, // work goes on elsewhere (a thread): look again a little later, leaving the loop idle
        Done, // the work has ended
    };
    using Steps = std::function<Next()>;

    IdleJob() = default;
    IdleJob(const IdleJob&) = delete;
    IdleJob& operator=(const IdleJob&) = delete;

    // A step that throws reaches the error box and ends the job, without `ended`. A step may stop
    // the job; `ended` may start it anew or end its owner.
    void Start(Steps step, std::function<void()> ended = {});
    // No further step runs, nor `ended`.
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
