// Paginated and drawn in bounded steps from the main loop while GTK shows its progress.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "platform/gobject_ptr.h"
#include "platform/object.h"

namespace zorvik {

class TPrintDialog : public TObject {
public:
    std::string JobName;
    std::string Header;
    std::string FontFamily = "Sans";
    double FontSize = 10.5;
    std::string FileName;
    std::string ExportFileName;
    std::function<bool(std::string_view line)> KeepWithNext;

    // A failed print is reported in an error box over `parent`; false for it and for a cancel. The
    // dialog keeps the settings and page setup for the next print.
    bool Execute(GtkWindow* parent, std::string text);

    // The longest step is timed on the clock and in thread processor time, which a loaded machine
    // does not stretch.
    struct Timing {
        int pages = 0;
        double longest_step_ms = 0;
        double longest_step_cpu_ms = 0;
        double finish_ms = 0;
    };
    const Timing& LastTiming() const { return timing_; }

    static constexpr double step_ms = 20;

private:
    GObjectPtr<GtkPrintSettings> settings_;
    GObjectPtr<GtkPageSetup> page_setup_;
    Timing timing_;
};

} // namespace zorvik
