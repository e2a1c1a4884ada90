#include "platform/first_paint.h"

#include <utility>

namespace zorvik {

void AfterFirstPaint::Start(GtkWidget* window, std::function<void()> work) {
    painted_.disconnect();
    GdkWindow* shown = gtk_widget_get_window(window);
    if (shown && gdk_window_is_viewable(shown)) {
        work();
        return;
    }
    work_ = std::move(work);
    // After the window's own handler: its background and its children are drawn by then.
    painted_ = connect_after<&AfterFirstPaint::on_expose>(window, "expose-event", this);
}

gboolean AfterFirstPaint::on_expose(GtkWidget*, GdkEventExpose*) {
    painted_.disconnect();
    // The work may start this helper anew, or end it, as it runs.
    auto work = std::move(work_);
    work();
    return FALSE;
}

} // namespace zorvik
