// The application object: start-up switches, the event loop, and the error box that every event
// handler's failure is reported through.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "platform/first_paint.h"
#include "platform/gobject_ptr.h"
#include "platform/main_loop_source.h"

namespace zorvik {

enum class ErrorAnswer { Ok, Abort };

// What a start found when it claimed its folder.
enum class StartClaim {
    Own,    // the folder is this run's, or no lock can be had there: start as usual
    Raised, // another running copy has the folder and has come to the front
    Busy,   // another running copy has the folder and did not answer; the user has been told
};

class TForm;
class InstanceLock;

class TApplication {
public:
    bool Scaled = false;
    bool RequireDerivedFormResource = false;

    // Sets up the toolkit and loads the application icon.
    void Initialize();

    // Claims the folder of `lock_path` for this run, before any window opens its files; the
    // claim lasts until the windows are destroyed. When another running copy has the folder, it
    // is asked to bring its topmost window to the front; when it does not answer within about a
    // second, `busy_message` is shown.
    StartClaim ClaimInstance(const std::string& lock_path, const std::string& busy_message);

    // Creates a window of type T from `args`, stores it in `ref` before its creation handler
    // runs, and takes ownership. The first window created becomes the main window.
    template <typename T, typename... Args> void CreateForm(T*& ref, Args&&... args) {
        auto form = std::make_unique<T>(std::forward<Args>(args)...);
        ref = form.get();
        adopt(std::move(form));
        ref->finish_creation();
    }

    // Shows the main window and runs the event loop until the main window has closed.
    void Run();
    void Terminate();
    // Whether the main window has been closed since the windows were created.
    bool Terminated() const { return terminated_; }

    TForm* MainForm() const { return main_form_; }

    // The message box text for an error message, as the box shows it.
    static std::string error_box_text(const std::string& message);
    // Shows the error box for `message`; "Abort" ends the process at once.
    void ShowException(const std::string& message);

    // The box itself is replaceable so that in-process tests can record and answer it.
    using ErrorBox = std::function<ErrorAnswer(const std::string& text)>;
    ErrorBox error_box;

    // Shows `text` in an information box with an OK button; replaceable like the error box.
    void MessageBox(const std::string& text);
    using InfoBox = std::function<void(const std::string& text)>;
    InfoBox info_box;

    // From now on SIGTERM, SIGHUP and SIGINT end the run as a close does, without its question:
    // from the main loop (never in a signal handler), whatever dialog or nested loop is open,
    // `end` runs and the process ends with status 0. An empty `end` gives the signals back.
    void EndOnSignals(std::function<void()> end);
    // How the process ends after a signal; replaceable so that in-process tests see it.
    std::function<void(int status)> exit_process;

    // Runs when the connection to the display is lost, before the process ends with status 1 as
    // the toolkit's own handler ends it. Nothing in it may call the toolkit or the display.
    std::function<void()> OnDisplayLost;

    // Destroys the windows in reverse order of creation.
    void destroy_forms();
    ~TApplication();

private:
    friend struct ApplicationProbe; // what the in-process tests run of a real start-up
    void adopt(std::unique_ptr<TForm> form);
    void load_icons();
    void hand_icons_to_toolkit();
    bool present_windows(guint32 time);
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* main_form_ = nullptr;
    std::vector<GObjectPtr<GdkPixbuf>> icons_;
    bool terminated_ = false;
    std::unique_ptr<InstanceLock> instance_;
    AfterFirstPaint first_paint_;
    MainLoopSource icons_later_;
    std::function<void()> end_on_signal_;
    MainLoopSource signal_sources_[3];
};

extern TApplication Application;

// Gives buttons, and labels placed at fixed positions, the padding and font the layouts are
// sized for.
void use_compact_buttons();

// Shows the real modal GTK error dialog and returns the user's answer.
ErrorAnswer show_error_dialog(const std::string& text);
// Shows the real modal GTK information dialog until it is answered.
void show_message_dialog(const std::string& text);

} // namespace zorvik
