/*
 * Prints a text through GTK's print operation, either from the print dialog or straight to an
 * export file. Execute sets the operation up and runs it; during that run GTK calls back into a
 * PrintRun, which first measures the paper and starts the page breaking, then paginates in time
 * slices until the page count is known, then draws one page per call. The handlers share one Pango
 * layout, made when printing begins and reused for the header and footer as well as the measuring.
 * Timings go by reference into the dialog's own record, and the settings and page setup are kept
 * for the next print after a run that GTK reports as applied.
 */
#include "platform/print_dialog.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>
#include <vector>

#include "platform/connection.h"
#include "platform/message_box.h"
#include "platform/text_pages.h"

namespace zorvik {

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// One print: the pages of the text and the handlers that GTK's print operation calls, each a
// bounded step from the main loop.
class PrintRun {
public:
    // The dialog and the timing record are held by reference, so both must outlive the run.
    PrintRun(const TPrintDialog& dialog, std::string text, TPrintDialog::Timing& timing)
        : dialog_(dialog), pages_(std::move(text), dialog.KeepWithNext), timing_(timing) {}

    void connect_to(GtkPrintOperation* operation) {
        connections_.push_back(connect<&PrintRun::on_begin_print>(operation, "begin-print", this));
        connections_.push_back(connect<&PrintRun::on_paginate>(operation, "paginate", this));
        connections_.push_back(connect<&PrintRun::on_draw_page>(operation, "draw-page", this));
    }

    GtkPageSetup* page_setup() const { return page_setup_.get(); }
    Clock::time_point last_page_drawn() const { return last_page_; }
    bool drew_pages() const { return drew_; }

private:
    // Times one handler from construction to the end of its scope, also when that scope is left by
    // an exception. The destructor only ever raises the maxima: steps of 12, 19 and 7 ms leave 19.
    class Step {
    public:
        explicit Step(PrintRun& run) : run_(run), start_(Clock::now()), cpu_start_(cpu_ms()) {}
        ~Step() {
            TPrintDialog::Timing& timing = run_.timing_;
            timing.longest_step_ms =
                std::max(timing.longest_step_ms, ms_between(start_, Clock::now()));
            timing.longest_step_cpu_ms =
                std::max(timing.longest_step_cpu_ms, cpu_ms() - cpu_start_);
        }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        Clock::time_point start() const { return start_; }

    private:
        // Processor time of the calling thread in milliseconds: 2 s and 500,000 ns give 2000.5.
        static double cpu_ms() {
            timespec now{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
        }
        PrintRun& run_;
        Clock::time_point start_;
        double cpu_start_;
    };

    void on_begin_print(GtkPrintOperation*, GtkPrintContext* context) {
        Step step(*this);
        // The context keeps ownership of its page setup, so a copy is taken that Execute can still
        // read once the operation has run.
        page_setup_ = GObjectPtr<GtkPageSetup>::adopt(
            gtk_page_setup_copy(gtk_print_context_get_page_setup(context)));
        layout_ = GObjectPtr<PangoLayout>::adopt(gtk_print_context_create_pango_layout(context));
        FontDescriptionPtr font(pango_font_description_new());
        pango_font_description_set_family(font.get(), dialog_.FontFamily.c_str());
        // Pango takes the size as an integer in 1/1024 of a point: 10.5 becomes 10752.
        pango_font_description_set_size(font.get(), int(dialog_.FontSize * PANGO_SCALE));
        pango_layout_set_font_description(layout_.get(), font.get());

        // The header and the footer each take a line and half a line's space from the text.
        pango_layout_set_text(layout_.get(), "0", -1);
        int line_height = 0;
        pango_layout_get_size(layout_.get(), nullptr, &line_height);
        band_ = 1.5 * line_height / PANGO_SCALE;
        double width = gtk_print_context_get_width(context);
        double height = gtk_print_context_get_height(context);
        body_top_ = dialog_.Header.empty() ? 0 : band_;
        width_ = width;
        height_ = height;
        // The footer's band is always taken, the header's only when there is a header. With a
        // height of 800 and a band of 30 the body gets 740 with a header and 770 without. The
        // lower bound of 1 keeps the height positive on very small paper.
        pages_.Begin(layout_.get(), width, std::max(height - body_top_ - band_, 1.0));
    }

    // GTK emits this signal again after each FALSE, so the pagination goes on from where the last
    // slice stopped; TRUE ends it.
    gboolean on_paginate(GtkPrintOperation* operation, GtkPrintContext*) {
        Step step(*this);
        try {
            // Counted from the start of the step, so that time already spent in the handler is
            // part of the slice.
            auto deadline = step.start() +
                            std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double, std::milli>(TPrintDialog::step_ms));
            if (!pages_.Paginate(deadline)) return FALSE;
        } catch (...) {
            // A step that failed would be asked for again and again.
            gtk_print_operation_cancel(operation);
            throw;
        }
        timing_.pages = pages_.PageCount();
        // GTK must know the number of pages before pagination ends, as drawing follows from it.
        gtk_print_operation_set_n_pages(operation, pages_.PageCount());
        return TRUE;
    }

    // GTK counts pages from zero, the footer from one: page 0 of three is marked "1 / 3".
    void on_draw_page(GtkPrintOperation*, GtkPrintContext* context, gint page) {
        Step step(*this);
        cairo_t* cr = gtk_print_context_get_cairo_context(context);
        PangoLayout* layout = layout_.get();
        // The layout was made before this page's cairo context was ready for drawing, so it is
        // brought in line with the context's transformation and resolution first.
        pango_cairo_update_layout(cr, layout);
        if (!dialog_.Header.empty()) draw_line(cr, dialog_.Header, 0, false);
        std::string footer = std::to_string(page + 1) + " / " + std::to_string(pages_.PageCount());
        // A band is one and a half lines, so dividing by 1.5 gives back one line height: at 800
        // with a band of 30 the footer starts at 780 and ends at the bottom edge, with half a line
        // free above it.
        draw_line(cr, footer, height_ - band_ / 1.5, true);
        pages_.DrawPage(cr, page, 0, body_top_);
        drew_ = true;
        // Overwritten at each page, so that after the run it marks the last one, from which
        // Execute measures the finishing time.
        last_page_ = Clock::now();
    }

    // What does not fit the width is left off.
    void draw_line(cairo_t* cr, const std::string& text, double y, bool centred) {
        PangoLayout* layout = layout_.get();
        pango_layout_set_text(layout, text.data(), int(text.size()));
        // Only the layout's first line is drawn, whatever else the text holds.
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
        if (!line) return;
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        double line_width = double(logical.width) / PANGO_SCALE;
        // With a width of 500, a line of 100 starts at 200; one of 600 would start at -50 and is
        // held at the left edge.
        double x = centred ? std::max(0.0, (width_ - line_width) / 2) : 0;
        double baseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
        // Cairo's current point is the baseline for a layout line, while `y` is the top of the
        // line, hence the added baseline.
        cairo_move_to(cr, x, y + baseline);
        pango_cairo_show_layout_line(cr, line);
    }

    const TPrintDialog& dialog_;
    TextPages pages_;
    TPrintDialog::Timing& timing_;
    GObjectPtr<PangoLayout> layout_;
    GObjectPtr<GtkPageSetup> page_setup_;
    double band_ = 0, body_top_ = 0, width_ = 0, height_ = 0;
    Clock::time_point last_page_;
    bool drew_ = false;
    // Declared last, so destroyed before the layout and the other state that the handlers use.
    std::vector<Connection> connections_;
};

std::set<GtkWidget*> top_levels() {
    std::set<GtkWidget*> windows;
    // The list itself is the caller's to free; the widgets in it carry no reference.
    GListPtr list(gtk_window_list_toplevels());
    for (GList* item = list.get(); item; item = item->next)
        windows.insert(GTK_WIDGET(item->data));
    return windows;
}

// GTK reports a job that its printer refused in an error box of its own, which it shows without
// waiting for it; this takes it down and gives its message. Without one, the job was cancelled.
std::string take_toolkit_error_box(const std::set<GtkWidget*>& before) {
    std::string message;
    for (GtkWidget* window : top_levels()) {
        // Windows that were there before the run belong to the application and are left alone.
        if (before.count(window) || !GTK_IS_MESSAGE_DIALOG(window)) continue;
        GtkMessageType type = GTK_MESSAGE_INFO;
        gchar* secondary = nullptr;
        g_object_get(window, "message-type", &type, "secondary-text", &secondary, nullptr);
        // g_object_get hands out a copy of the string, which has to be freed on each way out of
        // this pass, the `continue` below included.
        GCharPtr owned(secondary);
        if (type != GTK_MESSAGE_ERROR) continue;
        // The first message found is kept, but each new error box is taken down, even one without
        // a secondary text.
        if (secondary && message.empty()) message = secondary;
        gtk_widget_destroy(window);
    }
    return message;
}

} // namespace

bool TPrintDialog::Execute(GtkWindow* parent, std::string text) {
    timing_ = {};
    auto owner = GObjectPtr<GtkPrintOperation>::adopt(gtk_print_operation_new());
    GtkPrintOperation* operation = owner.get();
    gtk_print_operation_set_job_name(operation, JobName.c_str());

    // Working on a copy leaves the kept settings as they were if the user changes some and then
    // cancels.
    auto settings = GObjectPtr<GtkPrintSettings>::adopt(
        settings_ ? gtk_print_settings_copy(settings_.get()) : gtk_print_settings_new());
    // GTK's dialog chooses no printer of its own where none is installed: the first print of
    // a run starts on GTK's file printer, later ones on the printer chosen last.
    if (!gtk_print_settings_get_printer(settings.get()))
        gtk_print_settings_set_printer(settings.get(), g_dgettext("gtk20", "Print to File"));
    if (!FileName.empty()) {
        // The settings want a URI rather than a path; when the name cannot be converted, no output
        // file is proposed.
        GCharPtr uri(g_filename_to_uri(FileName.c_str(), nullptr, nullptr));
        if (uri) gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    }
    gtk_print_operation_set_print_settings(operation, settings.get());
    if (page_setup_) gtk_print_operation_set_default_page_setup(operation, page_setup_.get());
    // Paper and orientation are chosen in the print dialog itself.
    gtk_print_operation_set_embed_page_setup(operation, TRUE);
    gtk_print_operation_set_show_progress(operation, TRUE);
    if (!ExportFileName.empty())
        gtk_print_operation_set_export_filename(operation, ExportFileName.c_str());

    // Declared after `owner`, so it is destroyed before this function lets go of the operation
    // that its handlers are connected to.
    PrintRun run(*this, std::move(text), timing_);
    run.connect_to(operation);
    // Taken before the run, so that a box GTK opens during it can be told from older windows.
    std::set<GtkWidget*> before = top_levels();
    GError* error = nullptr;
    GtkPrintOperationResult result =
        gtk_print_operation_run(operation,
                                ExportFileName.empty() ? GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG
                                                       : GTK_PRINT_OPERATION_ACTION_EXPORT,
                                parent, &error);
    GErrorPtr failure(error);
    // Without a drawn page there is no moment to count from, and the time stays 0.
    if (run.drew_pages()) timing_.finish_ms = ms_between(run.last_page_drawn(), Clock::now());

    if (result == GTK_PRINT_OPERATION_RESULT_APPLY) {
        // The operation only lends its settings, so a reference of our own is added to keep them
        // past its end.
        settings_ =
            GObjectPtr<GtkPrintSettings>::ref(gtk_print_operation_get_print_settings(operation));
        if (run.page_setup())
            page_setup_ = GObjectPtr<GtkPageSetup>::adopt(gtk_page_setup_copy(run.page_setup()));
    }
    std::string message;
    if (result == GTK_PRINT_OPERATION_RESULT_ERROR)
        message = failure ? failure->message : g_dgettext("gtk20", "Error printing");
    else if (result == GTK_PRINT_OPERATION_RESULT_APPLY &&
             gtk_print_operation_get_status(operation) == GTK_PRINT_STATUS_FINISHED_ABORTED)
        message = take_toolkit_error_box(before);
    // A cancelled dialog comes through here too: it has no message, so it returns false without a
    // box.
    if (message.empty()) return result == GTK_PRINT_OPERATION_RESULT_APPLY;
    show_error_message(parent, message);
    return false;
}

} // namespace zorvik
