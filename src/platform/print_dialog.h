// The print dialog: a plain text printed through GTK's own print dialog (GtkPrintOperation), in
// one font, with a header and a page number on every page, paginated and drawn in bounded steps
// from the main loop while GTK shows its progress.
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
    // Printed at the top of every page; no header when empty.
    std::string Header;
    std::string FontFamily = "Sans";
    double FontSize = 10.5;
    // The file that the dialog's "Print to File" proposes.
    std::string FileName;
    // When set, Execute writes the pages to this PDF file without showing the dialog.
    std::string ExportFileName;
    // The lines that must stand on the same page as the line after them.
    std::function<bool(std::string_view line)> KeepWithNext;

    // Runs the dialog over `parent` and prints `text`. A print that fails is reported in an
    // error box over `parent`. True when the pages went to the printer or the file; false when
    // the user cancelled (in the dialog or during the progress) or the print failed. The dialog
    // keeps the settings and the page setup of a print for the next one.
    bool Execute(GtkWindow* parent, std::string text);

    // Figures of the last Execute: its pages, the longest run of one of its pagination or
    // drawing steps on the clock and in the thread's processor time (which a loaded machine does
    // not stretch), and the time GTK took after the last page to finish the output.
    struct Timing {
        int pages = 0;
        double longest_step_ms = 0;
        double longest_step_cpu_ms = 0;
        double finish_ms = 0;
    };
    const Timing& LastTiming() const { return timing_; }

    // Each step of pagination stops once it has run this long.
    static constexpr double step_ms = 20;

private:
    GObjectPtr<GtkPrintSettings> settings_;
    GObjectPtr<GtkPageSetup> page_setup_;
    Timing timing_;
};

} // namespace zorvik
