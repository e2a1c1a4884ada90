/*
 * Multiplies the lengths stored in a tree of GTK widgets, working down from the widget given. The
 * new values replace the old ones in place, so a tree must be scaled only once: a spacing of 6 at
 * factor 1.5 becomes 9, and a second pass would make it 14.
 */
#include "platform/density.h"

#include <cmath>

#include "platform/gobject_ptr.h"

namespace zorvik {

// GDK answers -1 when no resolution has been set; 96 then makes the factor 1.
int screen_dpi() {
    double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
    return resolution > 0 ? int(std::lround(resolution)) : 96;
}

int scale_length(int value, double factor) {
    return value > 0 ? int(std::lround(value * factor)) : value;
}

namespace {

void scale_container(GtkContainer* container, double factor) {
    gtk_container_set_border_width(
        container, guint(scale_length(int(gtk_container_get_border_width(container)), factor)));
    if (GTK_IS_BOX(container))
        gtk_box_set_spacing(GTK_BOX(container),
                            scale_length(gtk_box_get_spacing(GTK_BOX(container)), factor));
    if (GTK_IS_ALIGNMENT(container)) {
        guint top, bottom, left, right;
        gtk_alignment_get_padding(GTK_ALIGNMENT(container), &top, &bottom, &left, &right);
        auto s = [&](guint v) { return guint(scale_length(int(v), factor)); };
        gtk_alignment_set_padding(GTK_ALIGNMENT(container), s(top), s(bottom), s(left), s(right));
    }
}

} // namespace

void scale_layout(GtkWidget* widget, double factor) {
    int w = -1, h = -1;
    gtk_widget_get_size_request(widget, &w, &h);
    // One side may be unset while the other is not; scale_length passes its -1 through, so that
    // side keeps its natural size.
    if (w > 0 || h > 0)
        gtk_widget_set_size_request(widget, scale_length(w, factor), scale_length(h, factor));
    if (!GTK_IS_CONTAINER(widget)) return;
    GtkContainer* container = GTK_CONTAINER(widget);
    scale_container(container, factor);
    GListPtr children(gtk_container_get_children(container));
    for (GList* item = children.get(); item; item = item->next) {
        auto* child = GTK_WIDGET(item->data);
        // Only a GtkFixed stores positions for its children; other containers work them out from
        // the sizes and spacings scaled here.
        if (GTK_IS_FIXED(widget)) {
            int x = 0, y = 0;
            gtk_container_child_get(container, child, "x", &x, "y", &y, nullptr);
            gtk_fixed_move(GTK_FIXED(widget), child, scale_length(x, factor),
                           scale_length(y, factor));
        }
        scale_layout(child, factor);
    }
}

} // namespace zorvik
