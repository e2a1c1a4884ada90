#include "platform/step_pacer.h"

#include <algorithm>

namespace zorvik {

void StepPacer::pace(int64_t done, std::chrono::steady_clock::duration took) {
    double micros = std::max(std::chrono::duration<double, std::micro>(took).count(),
                             double(rule_.shortest.count()));
    if (micros <= 0) return;
    double fitting = double(done) * double(rule_.step_time.count()) / micros;
    double paced = rule_.halfway ? (double(done) + fitting) / 2 : fitting;
    int64_t base = std::max(done, rule_.least);
    int64_t grown = base > rule_.most / rule_.growth ? rule_.most : base * rule_.growth;
    int64_t upper = std::max(rule_.least, std::min(grown, rule_.most));
    // Compared as doubles, converted only within the bounds: a double of the largest sizes may
    // round above what an int64_t holds.
    if (paced >= double(upper))
        size_ = upper;
    else if (paced <= double(rule_.least))
        size_ = rule_.least;
    else
        size_ = int64_t(paced);
}

void StepPacer::restart() {
    size_ = std::min(size_, rule_.first);
}

} // namespace zorvik
