/*
 * Thin objects over GTK widgets that are handed in as plain pointers, with no reference taken, so
 * a widget must outlive the calls made through its object. The button and the panel also give
 * their own address to a signal handler, so they must stay in place while connected.
 */
#pragma once

#include <string>

#include <gtk/gtk.h>

#include "platform/connection.h"
#include "platform/object.h"

namespace zorvik {

class TButton : public TObject {
public:
    explicit TButton(GtkWidget* button);
    TNotifyEvent OnClick;
    std::string Caption() const;
    GtkWidget* widget() const { return button_; }

private:
    void on_clicked(GtkButton*);
    GtkWidget* button_;
    // Declared after button_ because members are initialized in this order and the connection is
    // made through button_.
    Connection clicked_;
};

// A panel with a raised one-pixel bevel drawn along its edges.
class TPanel : public TObject {
public:
    explicit TPanel(GtkWidget* widget);
    GtkWidget* widget() const { return widget_; }

private:
    gboolean on_expose(GtkWidget*, GdkEventExpose*);
    GtkWidget* widget_;
    Connection expose_;
};

class TLabel : public TObject {
public:
    explicit TLabel(GtkWidget* label) : label_(label) {}
    std::string Caption() const { return gtk_label_get_text(GTK_LABEL(label_)); }
    GtkWidget* widget() const { return label_; }

private:
    GtkWidget* label_;
};

class TStatusBar : public TObject {
public:
    explicit TStatusBar(GtkWidget* bar) : bar_(bar) {}
    GtkWidget* widget() const { return bar_; }
    std::string SimpleText() const { return simple_text_; }
    void SetSimpleText(const std::string& text);

private:
    GtkWidget* bar_;
    // The last text set here; a message that other code pushes onto the bar does not change it.
    std::string simple_text_;
};

} // namespace zorvik
