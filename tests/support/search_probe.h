// What the benchmarks reach of the search window's slices, which the window keeps to itself.
#pragma once

#include <functional>

#include "unit3.h"

namespace zorvik {

struct SearchProbe {
    // The step that the search's idle job runs for each slice, which a benchmark wraps to time.
    static std::function<IdleJob::Next()>& slice_step(TForm3& form) { return form.slice_step_; }
};

} // namespace zorvik
