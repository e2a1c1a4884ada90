// The one place where C++ meets GTK's C callbacks: every signal handler runs inside `guarded`
// (see connection.h), so no exception ever unwinds through a C frame. A failure abandons the
// handler and is shown in the application's error box.
#pragma once

#include <exception>
#include <type_traits>

namespace zorvik {

void report_exception(std::exception_ptr error) noexcept;

template <typename F> auto guarded(F&& f) noexcept -> decltype(f()) {
    using R = decltype(f());
    try {
        return f();
    } catch (...) {
        report_exception(std::current_exception());
        if constexpr (!std::is_void_v<R>) return R{};
    }
}

} // namespace zorvik
