// The main loop under the editor's day: its idle calls, timers and first paint.
#pragma once

#include <gtk/gtk.h>

#include "day_editor.h"

namespace zorvik {

class MainDayLoop : public DayLoop {
public:
    // `window` is the toplevel whose first paint is waited for.
    explicit MainDayLoop(GtkWidget* window) : window_(window) {}

    std::unique_ptr<Later> when_idle(std::function<void()> call) override;
    std::unique_ptr<Later> after(unsigned milliseconds, std::function<void()> call) override;
    std::unique_ptr<Later> after_first_paint(std::function<void()> call) override;

private:
    GtkWidget* window_;
};

} // namespace zorvik
