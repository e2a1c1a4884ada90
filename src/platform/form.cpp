#include "platform/form.h"

#include <cmath>
#include <stdexcept>

#include "platform/application.h"
#include "platform/guarded.h"

namespace zorvik {

int screen_dpi() {
    double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
    return resolution > 0 ? int(std::lround(resolution)) : 96;
}

TForm::TForm(const char* layout, const char* window_id) {
    GBytes* bytes = g_resources_lookup_data(layout, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) {
        if (Application.RequireDerivedFormResource)
            throw std::runtime_error(std::string("Form resource ") + layout + " not found");
        builder_ = GObjectPtr<GtkBuilder>::adopt(gtk_builder_new());
        window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    } else {
        builder_ = GObjectPtr<GtkBuilder>::adopt(gtk_builder_new());
        gsize size = 0;
        auto* data = static_cast<const gchar*>(g_bytes_get_data(bytes, &size));
        GError* raw_error = nullptr;
        guint ok = gtk_builder_add_from_string(builder_.get(), data, size, &raw_error);
        g_bytes_unref(bytes);
        GErrorPtr error(raw_error);
        if (!ok)
            throw std::runtime_error(std::string("Form resource ") + layout + ": " +
                                     error->message);
        window_ = GTK_WINDOW(widget(window_id, GTK_TYPE_WINDOW));
    }
    gtk_window_get_default_size(window_, &width_, &height_);
    if (width_ <= 0 || height_ <= 0) gtk_window_get_size(window_, &width_, &height_);
    connect<&TForm::on_delete>(window_, "delete-event", this);
    connect<&TForm::on_size_allocate>(window_, "size-allocate", this);
    connect<&TForm::on_show>(window_, "show", this);
}

void TForm::run_destroy_handler() {
    guarded([&] {
        if (OnDestroy) OnDestroy(this);
    });
}

TForm::~TForm() {
    // The window's own handlers and those the derived window connected with itself as data
    // must not run on the parts of this object that are already gone.
    GSList* objects = gtk_builder_get_objects(builder_.get());
    for (GSList* item = objects; item; item = item->next)
        g_signal_handlers_disconnect_matched(item->data, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                             nullptr, this);
    g_slist_free(objects);
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

GtkWidget* TForm::widget(const char* id, GType type) const {
    GObject* object = gtk_builder_get_object(builder_.get(), id);
    if (!object || !G_TYPE_CHECK_INSTANCE_TYPE(object, type))
        throw std::runtime_error(std::string("The layout has no ") + g_type_name(type) + " \"" +
                                 id + "\"");
    return GTK_WIDGET(object);
}

int TForm::scaled(int value) const {
    return int(std::lround(value * scale_));
}

int TForm::Left() const {
    if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return left_;
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    return x;
}

int TForm::Top() const {
    if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return top_;
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    return y;
}

int TForm::Width() const {
    if (!gtk_widget_get_realized(GTK_WIDGET(window_))) return width_;
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    return w;
}

int TForm::Height() const {
    if (!gtk_widget_get_realized(GTK_WIDGET(window_))) return height_;
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    return h;
}

void TForm::place() {
    // GTK refuses sizes below one pixel; the window then takes the smallest size it can.
    gtk_window_set_default_size(window_, std::max(width_, 1), std::max(height_, 1));
    gtk_window_resize(window_, std::max(width_, 1), std::max(height_, 1));
    if (position_set_) gtk_window_move(window_, left_, top_);
}

void TForm::SetLeft(int value) {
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
    gtk_widget_show(GTK_WIDGET(window_));
}

void TForm::Hide() {
    gtk_widget_hide(GTK_WIDGET(window_));
}

bool TForm::Visible() const {
    return gtk_widget_get_visible(GTK_WIDGET(window_));
}

void TForm::Close() {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window_))));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

void TForm::ShowModal() {
    TForm* main = Application.MainForm();
    if (main && main != this) gtk_window_set_transient_for(window_, main->window());
    if (Position == TPosition::poMainFormCenter)
        gtk_window_set_position(window_, GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_window_set_modal(window_, TRUE);
    modal_ = true;
    gtk_window_present(window_);
    while (modal_ && gtk_widget_get_visible(GTK_WIDGET(window_)))
        gtk_main_iteration();
    modal_ = false;
    gtk_window_set_modal(window_, FALSE);
}

gboolean TForm::on_delete(GtkWidget*, GdkEvent*) {
    if (this != Application.MainForm()) {
        Hide();
        return TRUE;
    }
    // A failing close handler abandons the close; the window stays open.
    bool can_close = guarded([&] {
        bool c = true;
        if (OnCloseQuery) OnCloseQuery(this, c);
        return c;
    });
    if (can_close) Application.Terminate();
    return TRUE;
}

void TForm::on_size_allocate(GtkWidget*, GtkAllocation* allocation) {
    if (allocation->width == last_width_ && allocation->height == last_height_) return;
    last_width_ = allocation->width;
    last_height_ = allocation->height;
    if (OnResize) OnResize(this);
}

void TForm::on_show(GtkWidget*) {
    if (OnShow) OnShow(this);
}

namespace {

int scale_length(int value, double factor) {
    return value > 0 ? int(std::lround(value * factor)) : value;
}

void scale_widget(GtkWidget* widget, double factor) {
    int w = -1, h = -1;
    gtk_widget_get_size_request(widget, &w, &h);
    if (w > 0 || h > 0)
        gtk_widget_set_size_request(widget, scale_length(w, factor), scale_length(h, factor));
    if (!GTK_IS_CONTAINER(widget)) return;
    GtkContainer* container = GTK_CONTAINER(widget);
    gtk_container_set_border_width(
        container, guint(scale_length(int(gtk_container_get_border_width(container)), factor)));
    if (GTK_IS_BOX(widget))
        gtk_box_set_spacing(GTK_BOX(widget),
                            scale_length(gtk_box_get_spacing(GTK_BOX(widget)), factor));
    if (GTK_IS_ALIGNMENT(widget)) {
        guint top, bottom, left, right;
        gtk_alignment_get_padding(GTK_ALIGNMENT(widget), &top, &bottom, &left, &right);
        auto s = [&](guint v) { return guint(scale_length(int(v), factor)); };
        gtk_alignment_set_padding(GTK_ALIGNMENT(widget), s(top), s(bottom), s(left), s(right));
    }
    GList* children = gtk_container_get_children(container);
    for (GList* item = children; item; item = item->next) {
        auto* child = GTK_WIDGET(item->data);
        if (GTK_IS_FIXED(widget)) {
            int x = 0, y = 0;
            gtk_container_child_get(container, child, "x", &x, "y", &y, nullptr);
            gtk_fixed_move(GTK_FIXED(widget), child, scale_length(x, factor),
                           scale_length(y, factor));
        }
        scale_widget(child, factor);
    }
    g_list_free(children);
}

} // namespace

void TForm::apply_scaling() {
    int dpi = screen_dpi();
    if (!Application.Scaled || dpi == 96) return;
    scale_ = dpi / 96.0;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window_));
    if (child) scale_widget(child, scale_);
    if (!width_final_) width_ = scaled(width_);
    if (!height_final_) height_ = scaled(height_);
    place();
}

void TForm::finish_creation() {
    guarded([&] {
        if (OnCreate) OnCreate(this);
    });
    apply_scaling();
}

} // namespace zorvik
