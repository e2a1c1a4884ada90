// One running copy of the program per folder. A later start in the same folder finds the lock
// taken and, instead of opening a second window on the same files, asks the copy that holds it
// to bring its windows to the front.
//
// The lock is an advisory flock(2) on a small file of its own, which the system lets go of
// however the process ends, SIGKILL included. The channel is an X selection named after that
// file (its device and inode, so every path to the folder meets the same copy), owned by an
// invisible window of the running copy: a request to convert it asks that copy to come to the
// front, and the reply says whether it did. It needs nothing but the X display, no session bus.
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

    // Tries once to take the lock on `path`, creating the file when it is missing; never waits.
    // The file is opened close-on-exec, so no program started from here inherits the lock.
    explicit InstanceLock(const std::string& path);
    // Lets go of the lock and the channel; the file stays for the next run.
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }

    // Called for each request of a later start with that start's X timestamp; returns whether a
    // window came to the front (false while there is none to show yet, so that the start asks
    // again).
    using Present = std::function<bool(guint32 time)>;
    // While held: answers the requests of later starts from the main loop.
    void serve(Present present);

    // While held elsewhere: asks the holder to come to the front, again while it answers that it
    // cannot yet, until `timeout` has passed. When the holder ends meanwhile, the lock is taken
    // for this process (the state becomes Held).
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
