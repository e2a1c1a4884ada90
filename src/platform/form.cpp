/*
 * Builds a top-level GTK window from a layout resource and runs its geometry, scaling, visibility
 * and closing. The geometry fields hold the requested values; the getters use them until the
 * window is visible (position) or realized (size), and ask GTK from then on. The setters change
 * the fields and hand them to GTK through place(). finish_creation() comes after construction: it
 * runs OnCreate first and scales afterwards, so sizes the handler fixed stay as given. GTK signals
 * connected in the constructor lead back to the form's event handlers.
 */
#include "platform/form.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/application.h"
#include "platform/density.h"
#include "platform/guarded.h"
#include "platform/window_place.h"

namespace zorvik {

TForm::TForm(const char* layout, const char* window_id) {
    builder_ = GObjectPtr<GtkBuilder>::adopt(gtk_builder_new());
    GBytesPtr bytes(g_resources_lookup_data(layout, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    if (!bytes) {
        if (Application.RequireDerivedFormResource)
            throw std::runtime_error(std::string("Form resource ") + layout + " not found");
        // The builder stays empty on this path, so a later widget() call throws for whatever id it
        // is given.
        window_ = TopLevelPtr<GtkWindow>::adopt(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    } else {
        gsize size = 0;
        auto* data = static_cast<const gchar*>(g_bytes_get_data(bytes.get(), &size));
        GError* raw_error = nullptr;
        guint ok = gtk_builder_add_from_string(builder_.get(), data, size, &raw_error);
        GErrorPtr error(raw_error);
        if (!ok)
            throw std::runtime_error(std::string("Form resource ") + layout + ": " +
                                     error->message);
        window_ = TopLevelPtr<GtkWindow>::adopt(GTK_WINDOW(widget(window_id, GTK_TYPE_WINDOW)));
    }
    GtkWindow* window = window_.get();
    gtk_window_get_default_size(window, &width_, &height_);
    // GTK reports -1 for a default size that was not set; if either dimension is missing, both are
    // taken from the window's current size.
    if (width_ <= 0 || height_ <= 0) gtk_window_get_size(window, &width_, &height_);
    delete_ = connect<&TForm::on_delete>(window, "delete-event", this);
    size_allocate_ = connect<&TForm::on_size_allocate>(window, "size-allocate", this);
    show_ = connect<&TForm::on_show>(window, "show", this);
}

// The destructor does not call this, so it has to run while the form is still whole. An exception
// from the handler is reported and goes no further.
void TForm::run_destroy_handler() {
    guarded([&] {
        if (OnDestroy) OnDestroy(this);
    });
}

// Members go in reverse order: first the signal connections, then the window, which is destroyed,
// then the builder.
TForm::~TForm() = default;

void set_focus_chain(GtkWidget* container, std::initializer_list<GtkWidget*> widgets) {
    GList* chain = nullptr;
    for (GtkWidget* w : widgets)
        chain = g_list_append(chain, w);
    // Taken only once the chain is complete, because the first append changes the list head.
    // Freeing it releases the list nodes, not the widgets.
    GListPtr owner(chain);
    gtk_container_set_focus_chain(GTK_CONTAINER(container), chain);
}

// An unknown id and a widget of the wrong type fail alike. The pointer returned is borrowed; the
// caller must not unref it.
GtkWidget* TForm::widget(const char* id, GType type) const {
    GObject* object = gtk_builder_get_object(builder_.get(), id);
    if (!object || !G_TYPE_CHECK_INSTANCE_TYPE(object, type))
        throw std::runtime_error(std::string("The layout has no ") + g_type_name(type) + " \"" +
                                 id + "\"");
    return GTK_WIDGET(object);
}

// Rounds to nearest, halves away from zero: at 120 dpi the scale is 1.25 and 10 gives 12.5, so 13.
// Until apply_scaling() has run, the scale is 1.0 and values come back unchanged.
int TForm::scaled(int value) const {
    return int(std::lround(value * scale_));
}

int TForm::Left() const {
    if (!gtk_widget_get_visible(GTK_WIDGET(window()))) return left_;
    int x = 0, y = 0;
    gtk_window_get_position(window(), &x, &y);
    return x;
}

int TForm::Top() const {
    if (!gtk_widget_get_visible(GTK_WIDGET(window()))) return top_;
    int x = 0, y = 0;
    gtk_window_get_position(window(), &x, &y);
    return y;
}

int TForm::Width() const {
    // Tests for realized, not visible: a window hidden after being shown still has its size in
    // GTK.
    if (!gtk_widget_get_realized(GTK_WIDGET(window()))) return width_;
    int w = 0, h = 0;
    gtk_window_get_size(window(), &w, &h);
    return w;
}

int TForm::Height() const {
    if (!gtk_widget_get_realized(GTK_WIDGET(window()))) return height_;
    int w = 0, h = 0;
    gtk_window_get_size(window(), &w, &h);
    return h;
}

namespace {

// GTK refuses sizes below one pixel, and X sizes above 32767 overflow its coordinates: a size
// outside gets the nearest the window system can show.
int showable_size(int value) {
    return std::clamp(value, 1, 32767);
}

} // namespace

void TForm::place() {
    // Sizes are clamped only on their way to GTK: a width_ of 0 stays 0 in the field but is
    // requested as 1.
    gtk_window_set_default_size(window(), showable_size(width_), showable_size(height_));
    gtk_window_resize(window(), showable_size(width_), showable_size(height_));
    // Until the program sets a position, the placement is left to GTK and the window manager.
    if (position_set_) gtk_window_move(window(), left_, top_);
}

void TForm::SetAnySize() {
    // Without a minimum of its own, GTK makes the children's size requests the window's
    // minimum; one pixel leaves the smallest size to the window system.
    GdkGeometry geometry{};
    geometry.min_width = 1;
    geometry.min_height = 1;
    gtk_window_set_geometry_hints(window(), nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

void TForm::SetLeft(int value) {
    // place() moves both coordinates together, so the other one is first refreshed from the
    // window, which the user may have dragged.
    top_ = Top();
    left_ = value;
    position_set_ = true;
    place();
}

void TForm::SetTop(int value) {
    left_ = Left();
    top_ = value;
    position_set_ = true;
    place();
}

void TForm::SetWidth(int value) {
    // Fetched first for the same reason: place() sends width and height as a pair.
    height_ = Height();
    width_ = std::max(value, 0);
    width_final_ = true;
    place();
}

void TForm::SetHeight(int value) {
    width_ = Width();
    height_ = std::max(value, 0);
    height_final_ = true;
    place();
}

void TForm::SetDesignWidth(int value) {
    // The value is placed unscaled for now; apply_scaling() multiplies it later, so it must be set
    // before that runs, for instance in OnCreate.
    width_final_ = false;
    width_ = value;
    place();
}

void TForm::SetDesignHeight(int value) {
    height_final_ = false;
    height_ = value;
    place();
}

void TForm::Show() {
    gtk_widget_show(GTK_WIDGET(window()));
}

void TForm::Hide() {
    gtk_widget_hide(GTK_WIDGET(window()));
}

bool TForm::Visible() const {
    return gtk_widget_get_visible(GTK_WIDGET(window()));
}

// Sends the window the same event as the window manager's close button, so both ways of closing go
// through on_delete().
void TForm::Close() {
    GdkEventPtr event(gdk_event_new(GDK_DELETE));
    // gdk_event_free() drops a reference to the event's window, so the event needs one of its own.
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window()))));
    event->any.send_event = TRUE;
    gtk_main_do_event(event.get());
}

void TForm::ShowModal() {
    TForm* main = Application.MainForm();
    if (main && main != this) gtk_window_set_transient_for(window(), main->window());
    // Centres on the transient parent, so it relies on the one set just above.
    if (Position == TPosition::poMainFormCenter)
        gtk_window_set_position(window(), GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_window_set_modal(window(), TRUE);
    modal_ = true;
    gtk_window_present(window());
    // A nested main loop: it blocks until the window is hidden, as on_delete() does for a
    // secondary form. The form must outlive it, since its members are read after each iteration.
    while (modal_ && gtk_widget_get_visible(GTK_WIDGET(window())))
        gtk_main_iteration();
    modal_ = false;
    gtk_window_set_modal(window(), FALSE);
}

gboolean TForm::on_delete(GtkWidget*, GdkEvent*) {
    if (this != Application.MainForm()) {
        Hide();
        // TRUE stops GTK's default handling, which would destroy the window; hidden, it can be
        // shown again.
        return TRUE;
    }
    // The window manager's close button stays live under a modal question that the close
    // handler asks: a second close waits for the first one's answer instead of asking again.
    if (closing_) return TRUE;
    closing_ = true;
    // A failing close handler abandons the close; the window stays open.
    bool can_close = guarded([&] {
        // Starts true so that a form without a handler closes. If the handler throws, guarded()
        // returns bool{}, which is false, and closing_ is still reset below.
        bool c = true;
        if (OnCloseQuery) OnCloseQuery(this, c);
        return c;
    });
    closing_ = false;
    if (can_close) Application.Terminate();
    return TRUE;
}

void TForm::on_size_allocate(GtkWidget*, GtkAllocation* allocation) {
    // GTK also allocates when the size is unchanged. The fields start at -1, so the first
    // allocation gets through, and they are updated before OnResize so that a nested allocation of
    // equal size stops here.
    if (allocation->width == last_width_ && allocation->height == last_height_) return;
    last_width_ = allocation->width;
    last_height_ = allocation->height;
    if (OnResize) OnResize(this);
}

void TForm::on_show(GtkWidget*) {
    if (OnShow) OnShow(this);
}

// At 144 dpi the scale is 1.5 and a design width of 400 becomes 600, while a final one keeps its
// value. The fields are multiplied in place, so a second run would scale them again.
void TForm::apply_scaling() {
    int dpi = screen_dpi();
    if (!Application.Scaled || dpi == 96) return;
    scale_ = dpi / 96.0;
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(window()))) scale_layout(child, scale_);
    if (!width_final_) width_ = scaled(width_);
    if (!height_final_) height_ = scaled(height_);
    place();
}

void TForm::finish_creation() {
    // A failing OnCreate is reported and scaling still follows.
    guarded([&] {
        if (OnCreate) OnCreate(this);
    });
    apply_scaling();
}

void TForm::PlaceBeside(GtkWindow* owner_window, GtkWidget* clear_of) {
    GdkWindow* owner = gtk_widget_get_window(GTK_WIDGET(owner_window));
    if (!owner || !gdk_window_is_visible(owner)) return;
    GdkRectangle frame;
    gdk_window_get_frame_extents(owner, &frame);
    int x = 0, y = 0;
    gdk_window_get_origin(owner, &x, &y);
    // The window manager frames this window as it framed the main window.
    int frame_width = frame.width - gdk_window_get_width(owner);
    int frame_height = frame.height - gdk_window_get_height(owner);
    ScreenRect keep_clear{frame.x, frame.y, frame.width, frame.height};
    int cx = 0, cy = 0;
    // If the widget's coordinates cannot be translated to the owner window, the whole frame
    // remains the area to keep clear.
    if (clear_of &&
        gtk_widget_translate_coordinates(clear_of, GTK_WIDGET(owner_window), 0, 0, &cx, &cy)) {
        GtkAllocation area;
        gtk_widget_get_allocation(clear_of, &area);
        // Window coordinates become screen coordinates: an origin at x 100 and a widget at 20 give
        // 120.
        keep_clear = {x + cx, y + cy, area.width, area.height};
    }
    GdkScreen* screen = gdk_window_get_screen(owner);
    GdkRectangle monitor;
    gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_window(screen, owner),
                                    &monitor);
    ScreenRect place = place_beside({frame.x, frame.y, frame.width, frame.height}, keep_clear,
                                    Width() + frame_width, Height() + frame_height,
                                    {monitor.x, monitor.y, monitor.width, monitor.height});
    // The result is the frame's top left corner, which is what gtk_window_move() takes under the
    // default gravity.
    SetLeft(place.x);
    SetTop(place.y);
}

} // namespace zorvik
