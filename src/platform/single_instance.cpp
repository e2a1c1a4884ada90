#include "platform/single_instance.h"

#include <cerrno>

#include <fcntl.h>
#include <gdk/gdkx.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/private_file.h"

namespace zorvik {

namespace {

// The one request there is: "come to the front".
constexpr const char* present_target = "_ZORVIK_PRESENT";

TopLevelPtr<GtkWidget> invisible_window() {
    auto window = TopLevelPtr<GtkWidget>::adopt(gtk_invisible_new());
    // A property change is how a client learns the server's time.
    gtk_widget_add_events(window.get(), GDK_PROPERTY_CHANGE_MASK);
    gtk_widget_realize(window.get());
    return window;
}

} // namespace

InstanceLock::InstanceLock(const std::string& path) {
    // Read-only is enough for flock, and lets an existing lock file serve in a read-only folder;
    // non-blocking so that a pipe in its place cannot hold the start.
    fd_ = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
               private_file_mode);
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) {
        give_up();
        return;
    }
    if (try_lock())
        state_ = State::Held;
    else if (errno == EWOULDBLOCK)
        state_ = State::HeldElsewhere;
    else {
        give_up();
        return;
    }
    std::string name =
        "_ZORVIK_INSTANCE_" + std::to_string(st.st_dev) + "_" + std::to_string(st.st_ino);
    channel_ = gdk_atom_intern(name.c_str(), FALSE);
}

bool InstanceLock::try_lock() {
    int result;
    do
        result = flock(fd_, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

void InstanceLock::give_up() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    state_ = State::Unavailable;
}

InstanceLock::~InstanceLock() {
    answer_.disconnect();
    window_.reset();
    if (fd_ >= 0) close(fd_);
}

void InstanceLock::serve(Present present) {
    if (state_ != State::Held || window_) return;
    present_ = std::move(present);
    window_ = invisible_window();
    answer_ = connect<&InstanceLock::on_request>(window_.get(), "selection-get", this);
    gtk_selection_add_target(window_.get(), channel_, gdk_atom_intern_static_string(present_target),
                             0);
    // Without the channel the lock still keeps a second copy off the files; a later start then
    // finds nobody to answer and says so.
    gtk_selection_owner_set(window_.get(), channel_, GDK_CURRENT_TIME);
}

void InstanceLock::on_request(GtkWidget*, GtkSelectionData* data, guint, guint time) {
    // No reply data is a refusal: the asking start tries again.
    if (!present_ || !present_(time)) return;
    static const guchar yes[] = "yes";
    gtk_selection_data_set(data, GDK_SELECTION_TYPE_STRING, 8, yes, 3);
}

InstanceLock::Answer InstanceLock::ask_holder(std::chrono::milliseconds timeout) {
    using clock = std::chrono::steady_clock;
    if (state_ != State::HeldElsewhere || window_) return Answer::Silent;
    window_ = invisible_window();
    answer_ = connect<&InstanceLock::on_reply>(window_.get(), "selection-received", this);
    // The holder presents its windows with the time of this request, which a window manager
    // that guards against focus stealing takes as the user's own action.
    guint32 time = gdk_x11_get_server_time(gtk_widget_get_window(window_.get()));
    GdkAtom target = gdk_atom_intern_static_string(present_target);

    auto deadline = clock::now() + timeout;
    auto run_until = [&](clock::time_point until, auto done) {
        while (!done() && clock::now() < until) {
            if (gtk_events_pending())
                gtk_main_iteration_do(FALSE);
            else
                g_usleep(2000);
        }
    };
    while (clock::now() < deadline) {
        // The holder may have ended meanwhile, after its main loop and so without answering.
        if (try_lock()) {
            state_ = State::Held;
            answer_.disconnect();
            window_.reset();
            return Answer::Released;
        }
        reply_ = Reply::Waiting;
        if (!gtk_selection_convert(window_.get(), channel_, target, time)) return Answer::Silent;
        run_until(deadline, [&] { return reply_ != Reply::Waiting; });
        if (reply_ == Reply::Came) return Answer::Came;
        // Nobody owns the channel yet, or the holder has no window yet: it is still starting.
        run_until(std::min(deadline, clock::now() + std::chrono::milliseconds(50)),
                  [] { return false; });
    }
    return Answer::Silent;
}

void InstanceLock::on_reply(GtkWidget*, GtkSelectionData* data, guint) {
    bool came = gtk_selection_data_get_length(data) > 0;
    reply_ = came ? Reply::Came : Reply::NotYet;
}

} // namespace zorvik
