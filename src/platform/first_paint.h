// Start-up's own work comes after the first paint, so that the window shows as soon as it can.
#pragma once

#include <functional>

#include <gtk/gtk.h>

#include "platform/connection.h"

namespace zorvik {

class AfterFirstPaint {
public:
    AfterFirstPaint() = default;
    AfterFirstPaint(const AfterFirstPaint&) = delete;
    AfterFirstPaint& operator=(const AfterFirstPaint&) = delete;

    // From inside the paint's handler: `work` schedules what follows on the main loop, whose idle
    // priorities run after the rest of the window has drawn. A window already shown calls it at
    // once.
    void Start(GtkWidget* window, std::function<void()> work);
    void Cancel() { painted_.disconnect(); }
    bool Waiting() const { return painted_.connected(); }

private:
    gboolean on_expose(GtkWidget*, GdkEventExpose*);

    std::function<void()> work_;
    Connection painted_;
};

} // namespace zorvik
