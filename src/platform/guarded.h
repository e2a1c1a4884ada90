// The one place where C++ meets GTK's C callbacks: every signal handler runs inside `guarded`,
// so no exception ever unwinds through a C frame. A failure abandons the handler and is shown in
// the application's error box.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include <glib-object.h>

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

// A GTK signal connected to a member function, with the object as user data.
template <auto Method> struct Slot;
template <typename Self, typename Ret, typename... Args, Ret (Self::*Method)(Args...)>
struct Slot<Method> {
    static Ret call(Args... args, gpointer self) {
        return guarded([&] { return (static_cast<Self*>(self)->*Method)(args...); });
    }
};

template <auto Method, typename Self>
gulong connect(gpointer instance, const char* signal, Self* self) {
    return g_signal_connect(instance, signal, G_CALLBACK(&Slot<Method>::call), self);
}

template <auto Method, typename Self>
gulong connect_after(gpointer instance, const char* signal, Self* self) {
    return g_signal_connect_after(instance, signal, G_CALLBACK(&Slot<Method>::call), self);
}

} // namespace zorvik
