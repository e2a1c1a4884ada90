// Signals connected to member functions. Every GTK signal enters C++ through `Slot`, which runs
// the member inside `guarded`; every connection is held by a `Connection`, which lets go of the
// handler when it goes away, or earlier when the object that emits the signal is finalized.
#pragma once

#include <glib-object.h>

#include "platform/guarded.h"

namespace zorvik {

class Connection {
public:
    Connection() = default;
    Connection(gpointer instance, gulong id);
    ~Connection() { disconnect(); }
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void disconnect();
    bool connected() const { return instance_ != nullptr; }

    // For changes the program makes itself.
    void block() const;
    void unblock() const;
    class Block {
    public:
        explicit Block(const Connection& connection) : connection_(connection) {
            connection_.block();
        }
        ~Block() { connection_.unblock(); }
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;

    private:
        const Connection& connection_;
    };

private:
    void watch();
    void unwatch();

    // Cleared by GObject when the instance is disposed, which drops its handlers itself.
    GObject* instance_ = nullptr;
    gulong id_ = 0;
};

// A GTK signal connected to a member function, with the object as user data.
template <auto Method> struct Slot;
template <typename Self, typename Ret, typename... Args, Ret (Self::*Method)(Args...)>
struct Slot<Method> {
    static Ret call(Args... args, gpointer self) {
        return guarded([&] { return (static_cast<Self*>(self)->*Method)(args...); });
    }
};

template <auto Method, typename Self>
[[nodiscard]] Connection connect(gpointer instance, const char* signal, Self* self) {
    return {instance, g_signal_connect(instance, signal, G_CALLBACK(&Slot<Method>::call), self)};
}

template <auto Method, typename Self>
[[nodiscard]] Connection connect_after(gpointer instance, const char* signal, Self* self) {
    return {instance,
            g_signal_connect_after(instance, signal, G_CALLBACK(&Slot<Method>::call), self)};
}

} // namespace zorvik
