#include "platform/application.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include "platform/exe_dir.h"
#include "platform/form.h"
#include "platform/guarded.h"
#include "platform/single_instance.h"

namespace zorvik {

TApplication Application;

namespace {

constexpr int icon_sizes[] = {16, 32, 48, 64, 72, 96, 128, 256};

// In place of the toolkit's handler, which ends the process at once.
int display_lost(Display*) {
    static const char message[] = "zorvik: the connection to the display was lost\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    if (Application.OnDisplayLost) Application.OnDisplayLost();
    _exit(1);
}

} // namespace

void use_compact_buttons() {
    // The layouts give buttons the size of their caption at 9 points; GTK's default padding and
    // font would cut the longer Japanese captions off at every density.
    gtk_rc_parse_string("style \"zorvik-button\" {\n"
                        "  GtkButton::inner-border = { 0, 0, 0, 0 }\n"
                        "  GtkWidget::focus-padding = 0\n"
                        "  font_name = \"Sans 9\"\n"
                        "}\n"
                        "widget_class \"*GtkButton*\" style \"zorvik-button\"\n"
                        "style \"zorvik-label\" { font_name = \"Sans 9\" }\n"
                        "widget_class \"*GtkFixed.GtkLabel\" style \"zorvik-label\"\n");
}

void report_exception(std::exception_ptr error) noexcept {
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown error";
    }
    try {
        Application.ShowException(message);
    } catch (...) {
        // The box itself failed: there is nobody left to tell, and the loop must go on.
    }
}

std::string TApplication::error_box_text(const std::string& message) {
    std::string text = message;
    if (text.empty() || text.back() != '.') text += '.';
    return text +
           "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.";
}

void TApplication::ShowException(const std::string& message) {
    std::string text = error_box_text(message);
    ErrorAnswer answer = error_box ? error_box(text) : show_error_dialog(text);
    // Abort ends the process where it stands: no close handler runs, nothing is saved.
    if (answer == ErrorAnswer::Abort) _exit(1);
}

ErrorAnswer show_error_dialog(const std::string& text) {
    auto owner = TopLevelPtr<GtkWidget>::adopt(gtk_message_dialog_new(
        nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s", text.c_str()));
    GtkWidget* dialog = owner.get();
    gtk_window_set_title(GTK_WINDOW(dialog), application_title().c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_add_button(GTK_DIALOG(dialog), GTK_STOCK_OK, GTK_RESPONSE_OK);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Abort", GTK_RESPONSE_REJECT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    return response == GTK_RESPONSE_REJECT ? ErrorAnswer::Abort : ErrorAnswer::Ok;
}

void show_message_dialog(const std::string& text) {
    auto owner = TopLevelPtr<GtkWidget>::adopt(gtk_message_dialog_new(
        nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str()));
    GtkWidget* dialog = owner.get();
    gtk_window_set_title(GTK_WINDOW(dialog), application_title().c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
}

void TApplication::MessageBox(const std::string& text) {
    if (info_box)
        info_box(text);
    else
        show_message_dialog(text);
}

StartClaim TApplication::ClaimInstance(const std::string& lock_path,
                                       const std::string& busy_message) {
    auto lock = std::make_unique<InstanceLock>(lock_path);
    if (lock->state() == InstanceLock::State::Unavailable) return StartClaim::Own;
    if (lock->state() == InstanceLock::State::HeldElsewhere) {
        // The holder may still be starting: it answers once its main window shows.
        switch (lock->ask_holder(std::chrono::seconds(1))) {
        case InstanceLock::Answer::Came:
            return StartClaim::Raised;
        case InstanceLock::Answer::Silent:
            lock.reset();
            MessageBox(busy_message);
            return StartClaim::Busy;
        case InstanceLock::Answer::Released:
            break;
        }
    }
    lock->serve([this](guint32 time) { return present_windows(time); });
    instance_ = std::move(lock);
    return StartClaim::Own;
}

// Brings the windows to the front from the main window up to the topmost one: the listing
// window when it is open, and a dialog open over them (an error box, the save chooser) last.
bool TApplication::present_windows(guint32 time) {
    if (!main_form_ || !main_form_->Visible()) return false;
    std::vector<GtkWindow*> windows{main_form_->window()};
    for (const auto& form : forms_)
        if (form.get() != main_form_ && form->Visible()) windows.push_back(form->window());
    GListPtr toplevels(gtk_window_list_toplevels());
    for (GList* item = toplevels.get(); item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (gtk_window_get_modal(window) && gtk_widget_get_visible(GTK_WIDGET(window)) &&
            std::find(windows.begin(), windows.end(), window) == windows.end())
            windows.push_back(window);
    }
    for (GtkWindow* window : windows)
        gtk_window_present_with_time(window, time);
    return true;
}

void TApplication::Initialize() {
    gtk_init(nullptr, nullptr);
    XSetIOErrorHandler(display_lost);
    // Making the font map starts loading the font configuration on a thread of Pango's own.
    // Made now, that loading runs while the icons are read and the layouts built, instead of
    // being waited for, from its start, when the first text is measured.
    pango_cairo_font_map_get_default();
    use_compact_buttons();
    load_icons();
}

void TApplication::load_icons() {
    for (int size : icon_sizes) {
        std::string path = "/zorvik/icons/zorvik-" + std::to_string(size) + ".png";
        if (GdkPixbuf* icon = gdk_pixbuf_new_from_resource(path.c_str(), nullptr))
            icons_.push_back(GObjectPtr<GdkPixbuf>::adopt(icon));
    }
}

void TApplication::hand_icons_to_toolkit() {
    GList* list = nullptr;
    for (const auto& icon : icons_)
        list = g_list_append(list, icon.get());
    GListPtr owner(list);
    gtk_window_set_default_icon_list(list);
    // The default reaches only windows realized from now on.
    for (const auto& form : forms_)
        gtk_window_set_icon_list(form->window(), list);
}

void TApplication::adopt(std::unique_ptr<TForm> form) {
    if (!main_form_) main_form_ = form.get();
    forms_.push_back(std::move(form));
}

void TApplication::Run() {
    if (!main_form_) return;
    // The toolkit converts the eight icon sizes for the window manager when it gets them: done
    // after the first paint, the window shows that much sooner, and its icon a moment later.
    first_paint_.Start(GTK_WIDGET(main_form_->window()), [this] {
        icons_later_.Idle(
            [this] {
                hand_icons_to_toolkit();
                return false;
            },
            G_PRIORITY_LOW);
    });
    main_form_->Show();
    gtk_main();
}

void TApplication::EndOnSignals(std::function<void()> end) {
    end_on_signal_ = std::move(end);
    if (!end_on_signal_) {
        for (auto& source : signal_sources_)
            source.Remove();
        return;
    }
    const int signals[] = {SIGTERM, SIGHUP, SIGINT};
    for (std::size_t i = 0; i < std::size(signals); ++i)
        signal_sources_[i].UnixSignal(signals[i], [this] {
            // Nobody is there to answer a box: a failure of the steps is told on standard
            // error, and the process ends all the same, leaving the loops that are open (a
            // modal window, a dialog) where they stand.
            try {
                if (end_on_signal_) end_on_signal_();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: %s\n", application_title().c_str(), e.what());
            } catch (...) {
                std::fprintf(stderr, "%s: Unknown error\n", application_title().c_str());
            }
            if (exit_process)
                exit_process(0);
            else
                _exit(0);
            return true;
        });
}

void TApplication::Terminate() {
    terminated_ = true;
    if (gtk_main_level() > 0) gtk_main_quit();
}

void TApplication::destroy_forms() {
    while (!forms_.empty()) {
        forms_.back()->run_destroy_handler();
        forms_.pop_back();
    }
    main_form_ = nullptr;
    terminated_ = false;
    // Only now, with the files closed, may another copy take the folder.
    instance_.reset();
}

TApplication::~TApplication() = default;

} // namespace zorvik
