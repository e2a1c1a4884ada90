// Undoing a step when what follows it fails: the owner of the undo runs it only when its scope is
// left by an exception, which then goes on unchanged.
#pragma once

#include <exception>
#include <utility>

namespace zorvik {

template <typename Undo> class OnFailure {
public:
    explicit OnFailure(Undo undo) : undo_(std::move(undo)) {}
    ~OnFailure() {
        if (std::uncaught_exceptions() <= exceptions_) return;
        try {
            undo_();
        } catch (...) {
            // The failure that is already on its way is the one to report.
        }
    }
    OnFailure(const OnFailure&) = delete;
    OnFailure& operator=(const OnFailure&) = delete;

private:
    Undo undo_;
    int exceptions_ = std::uncaught_exceptions();
};

} // namespace zorvik
