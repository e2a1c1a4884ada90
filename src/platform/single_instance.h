// A later start in the same folder asks the running copy to come to the front instead of
// opening a second window on the same files. The lock is a flock(2), which the system lets go
// of however the process ends, SIGKILL included. The channel is an X selection named after the
// lock file's device and inode, so every path to the folder meets the same copy: it needs
// nothing but the X display, no session bus.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "platform/connection.h"
#include "platform/gobject_ptr.h"

namespace zorvik {

class InstanceLock {
public:
    enum class State {
        Held,          // this process has the folder
        HeldElsewhere, // another running process has it
        Unavailable,   // no lock can be had here (a read-only folder, no locks on the file system)
    };

    // Never waits. Close-on-exec, so that no program started from here inherits the lock.
    explicit InstanceLock(const std::string& path);
    // The file stays for the next run.
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }

    // False while there is no window to show yet, so that the start asks again.
    using Present = std::function<bool(guint32 time)>;
    void serve(Present present);

    // Asks again while the holder answers that it cannot yet, until `timeout`. When the holder
    // ends meanwhile, the lock is taken here (Held).
    enum class Answer { Came, Released, Silent };
    Answer ask_holder(std::chrono::milliseconds timeout);

private:
    bool try_lock();
    void give_up();
    void on_request(GtkWidget*, GtkSelectionData* data, guint info, guint time);
    void on_reply(GtkWidget*, GtkSelectionData* data, guint time);

    enum class Reply { Waiting, Came, NotYet };

    int fd_ = -1;
    State state_ = State::Unavailable;
    GdkAtom channel_ = GDK_NONE;
    TopLevelPtr<GtkWidget> window_; // the invisible window that owns or asks for the channel
    Connection answer_;
    Present present_;
    Reply reply_ = Reply::Waiting;
};

} // namespace zorvik
