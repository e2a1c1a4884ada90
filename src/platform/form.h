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
    // `layout` is a resource ("/zorvik/unit1.ui"); a missing one is an error when the application
    // requires one.
    TForm(const char* layout, const char* window_id);
    ~TForm() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnResize;
    TNotifyEvent OnDestroy;
    TCloseQueryEvent OnCloseQuery;
    TPosition Position = TPosition::poDesigned;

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
    void ShowModal();
    void Close();
    // Counting the frames: to its right, else its left, else wherever on its monitor it covers
    // `keep_clear` (all of `owner` when null) least. Nothing when `owner` is not shown.
    void PlaceBeside(GtkWindow* owner_window, GtkWidget* clear_of);

    GtkWindow* window() const { return window_.get(); }
    GtkBuilder* builder() const { return builder_.get(); }
    // Checked against the expected GTK type.
    GtkWidget* widget(const char* id, GType type = GTK_TYPE_WIDGET) const;
    double scale() const { return scale_; }
    int scaled(int value) const;

    void finish_creation();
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
    // Last, so that the window's last signals reach nothing of this object.
    Connection delete_, size_allocate_, show_;
};

void set_focus_chain(GtkWidget* container, std::initializer_list<GtkWidget*> widgets);

} // namespace zorvik
