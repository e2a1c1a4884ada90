/*
 * Pairs a handler id with a weak pointer to the object that emits the signal. GObject clears that
 * pointer when the object goes, after which disconnect, block and unblock do nothing.
 */
#include "platform/connection.h"

#include <utility>

namespace zorvik {

// A null instance or an id of 0 gives a Connection that holds nothing.
Connection::Connection(gpointer instance, gulong id)
    : instance_(instance && id ? G_OBJECT(instance) : nullptr), id_(id) {
    watch();
}

Connection::Connection(Connection&& other) noexcept : id_(other.id_) {
    instance_ = other.instance_;
    // While other.instance_ is still set: unwatch does nothing on a null pointer, and the
    // registration at other's address would remain.
    other.unwatch();
    other.instance_ = nullptr;
    other.id_ = 0;
    watch();
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        disconnect();
        instance_ = other.instance_;
        id_ = other.id_;
        other.unwatch();
        other.instance_ = nullptr;
        other.id_ = 0;
        watch();
    }
    return *this;
}

// The weak pointer is registered at the address of the member, so a moved connection moves it.
void Connection::watch() {
    if (instance_) g_object_add_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
}

void Connection::unwatch() {
    if (instance_) g_object_remove_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
}

void Connection::disconnect() {
    if (!instance_) return;
    GObject* instance = instance_;
    unwatch();
    instance_ = nullptr;
    gulong id = std::exchange(id_, 0);
    // The handler can be gone while the instance lives, and GLib warns about disconnecting an
    // unknown id.
    if (g_signal_handler_is_connected(instance, id)) g_signal_handler_disconnect(instance, id);
}

void Connection::block() const {
    if (instance_) g_signal_handler_block(instance_, id_);
}

void Connection::unblock() const {
    if (instance_) g_signal_handler_unblock(instance_, id_);
}

} // namespace zorvik
