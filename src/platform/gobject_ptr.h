// Owners for the C resources of GLib, GTK, Pango and Cairo: every such resource the program
// holds is held by one of these, so that no window or control frees anything by hand.
#pragma once

#include <utility>

#include <gtk/gtk.h>

#include "platform/c_ptr.h"

namespace zorvik {

using GCharPtr = CPtr<gchar, g_free>;
using GErrorPtr = CPtr<GError, g_error_free>;
using GBytesPtr = CPtr<GBytes, g_bytes_unref>;
using GListPtr = CPtr<GList, g_list_free>;
using GdkEventPtr = CPtr<GdkEvent, gdk_event_free>;
using CairoPtr = CPtr<cairo_t, cairo_destroy>;
using FontDescriptionPtr = CPtr<PangoFontDescription, pango_font_description_free>;

// One reference to a GObject, explicit about where it came from: `adopt` takes over a reference
// the caller already owns (a constructor's result), `ref` adds one, and `ref_sink` takes the
// floating reference of a fresh widget or adds one to an object that has none floating.
template <typename T> class GObjectPtr {
public:
    GObjectPtr() = default;
    static GObjectPtr adopt(T* p) { return GObjectPtr(p); }
    static GObjectPtr ref(T* p) {
        return GObjectPtr(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
    }
    static GObjectPtr ref_sink(T* p) {
        return GObjectPtr(p ? static_cast<T*>(g_object_ref_sink(p)) : nullptr);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }

    void reset() {
        if (p_) g_object_unref(std::exchange(p_, nullptr));
    }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    explicit GObjectPtr(T* p) : p_(p) {}
    T* p_ = nullptr;
};

// A widget that no container owns (a window, a dialog, a menu): destroyed, which takes it off
// the screen and out of the toolkit's lists, when its owner goes. It holds a reference of its
// own, so the memory stays valid until then whatever else lets go first.
template <typename T> class TopLevelPtr {
public:
    TopLevelPtr() = default;
    static TopLevelPtr adopt(T* widget) {
        TopLevelPtr owner;
        owner.ref_ = GObjectPtr<T>::ref_sink(widget);
        return owner;
    }
    TopLevelPtr(TopLevelPtr&&) noexcept = default;
    TopLevelPtr& operator=(TopLevelPtr&& other) noexcept {
        if (this != &other) {
            reset();
            ref_ = std::move(other.ref_);
        }
        return *this;
    }
    ~TopLevelPtr() { reset(); }

    void reset() {
        if (ref_) gtk_widget_destroy(GTK_WIDGET(ref_.get()));
        ref_.reset();
    }
    T* get() const { return ref_.get(); }
    explicit operator bool() const { return bool(ref_); }

private:
    GObjectPtr<T> ref_;
};

} // namespace zorvik
