/*
 * Passes a button's clicks to a callback, draws a panel's bevel once the widget's default expose
 * handler has run, and keeps a single replaceable message on a status bar.
 */
#include "platform/controls.h"

#include "platform/gobject_ptr.h"

namespace zorvik {

TButton::TButton(GtkWidget* button)
    : button_(button), clicked_(connect<&TButton::on_clicked>(button_, "clicked", this)) {}

std::string TButton::Caption() const {
    return gtk_button_get_label(GTK_BUTTON(button_));
}

void TButton::on_clicked(GtkButton*) {
    if (OnClick) OnClick(this);
}

TPanel::TPanel(GtkWidget* widget)
    : widget_(widget), expose_(connect_after<&TPanel::on_expose>(widget_, "expose-event", this)) {
    gtk_widget_set_app_paintable(widget_, TRUE);
}

gboolean TPanel::on_expose(GtkWidget* widget, GdkEventExpose* event) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    CairoPtr owner(gdk_cairo_create(gtk_widget_get_window(widget)));
    cairo_t* cr = owner.get();
    gdk_cairo_region(cr, event->region);
    cairo_clip(cr);
    cairo_set_line_width(cr, 1);
    GtkStyle* style = gtk_widget_get_style(widget);
    // Half a pixel inwards puts one-pixel lines on pixel centres, so they stay sharp: with a.x =
    // 10 and a.width = 100, x0 is 10.5 and x1 is 109.5, the first and last columns.
    double x0 = a.x + 0.5, y0 = a.y + 0.5, x1 = a.x + a.width - 0.5, y1 = a.y + a.height - 0.5;
    gdk_cairo_set_source_color(cr, &style->light[GTK_STATE_NORMAL]);
    cairo_move_to(cr, x0, y1);
    cairo_line_to(cr, x0, y0);
    cairo_line_to(cr, x1, y0);
    cairo_stroke(cr);
    gdk_cairo_set_source_color(cr, &style->dark[GTK_STATE_NORMAL]);
    cairo_move_to(cr, x1, y0);
    cairo_line_to(cr, x1, y1);
    cairo_line_to(cr, x0, y1);
    cairo_stroke(cr);
    return FALSE;
}

void TStatusBar::SetSimpleText(const std::string& text) {
    if (text == simple_text_) return;
    GtkStatusbar* bar = GTK_STATUSBAR(bar_);
    guint context = gtk_statusbar_get_context_id(bar, "simple");
    // The bar stacks messages by context: popping the old one first keeps the stack from growing,
    // and an empty text then uncovers whatever lies below.
    gtk_statusbar_pop(bar, context);
    if (!text.empty()) gtk_statusbar_push(bar, context, text.c_str());
    simple_text_ = text;
}

} // namespace zorvik
