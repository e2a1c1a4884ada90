// A top-level window built from an embedded GtkBuilder layout.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include <gtk/gtk.h>

#include "platform/connection.h"
#include "platform/gobject_ptr.h"
#include "platform/object.h"

namespace zorvik {

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

enum class TPosition { poDesigned, poMainFormCenter };

class TForm : public TObject {
public:
    // Loads the layout resource `layout` ("/zorvik/unit1.ui") and takes its window `window_id`.
    // A missing layout is an error when the application requires one.
    TForm(const char* layout, const char* window_id);
    ~TForm() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnResize;
    TNotifyEvent OnDestroy;
    TCloseQueryEvent OnCloseQuery;
    TPosition Position = TPosition::poDesigned;

    // Position of the window's frame on the screen and size of its client area.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    // Geometry set by the program is final: density scaling leaves it alone.
    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    void SetHeight(int value);
    // A size that is a layout value at 96 dpi, and is scaled with the layout.
    void SetDesignWidth(int value);
    void SetDesignHeight(int value);

    // The window takes any size it is given, down to the smallest the window system allows;
    // children larger than it are cut off at its edges.
    void SetAnySize();

    void Show();
    void Hide();
    bool Visible() const;
    // Shows the window modally and returns once it is hidden again.
    void ShowModal();
    // Asks the window to close as its title-bar button does.
    void Close();
    // Places the hidden window beside `owner`, counting the frames: to its right, else its
    // left, else wherever on its monitor it covers `keep_clear` (a widget of `owner`; the whole
    // of `owner` when null) least. Nothing when `owner` is not shown.
    void PlaceBeside(GtkWindow* owner_window, GtkWidget* clear_of);

    GtkWindow* window() const { return window_.get(); }
    GtkBuilder* builder() const { return builder_.get(); }
    // The layout's object of that id, checked against the expected GTK type.
    GtkWidget* widget(const char* id, GType type = GTK_TYPE_WIDGET) const;
    // The density factor the layout was scaled by (1 at 96 dpi).
    double scale() const { return scale_; }
    int scaled(int value) const;

    // Runs the creation handler, then scales the layout to the screen's density.
    void finish_creation();
    // Runs the destruction handler while the whole window object still exists.
    void run_destroy_handler();

private:
    gboolean on_delete(GtkWidget*, GdkEvent*);
    void on_size_allocate(GtkWidget*, GtkAllocation* allocation);
    void on_show(GtkWidget*);
    void apply_scaling();
    void place();

    GObjectPtr<GtkBuilder> builder_;
    TopLevelPtr<GtkWindow> window_;
    double scale_ = 1.0;
    int width_ = 0, height_ = 0, left_ = 0, top_ = 0;
    bool width_final_ = false, height_final_ = false, position_set_ = false;
    bool modal_ = false;
    bool closing_ = false;
    int last_width_ = -1, last_height_ = -1;
    // Last, so that they let go before the window is destroyed: its last signals reach nothing
    // of this object.
    Connection delete_, size_allocate_, show_;
};

// The order in which Tab moves the focus between the children of `container`.
void set_focus_chain(GtkWidget* container, std::initializer_list<GtkWidget*> widgets);

} // namespace zorvik
