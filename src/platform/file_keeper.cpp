/*
 * Keeps one file on the disk up to date without making its callers wait. A request passes through
 * waiting_ to the writer thread, which seals the bytes, writes ".tmp" and renames it to ".new";
 * the flusher thread renames that to ".flush", syncs it and gives it the file's name. mutex_
 * guards the shared state and names_ the renames and removals; where both are needed, names_ is
 * locked first. Both threads sleep on wake_, and Flush sleeps on idle_.
 */
#include "platform/file_keeper.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/private_file.h"

namespace zorvik {

namespace {

// "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
std::string folder_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(error));
}

// A new name is on the disk only once its folder is. Best effort: a folder that cannot be
// opened for this (no read permission) still keeps the file, which the system writes in time.
void flush_folder_of(const std::string& path) {
    int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Returns the error number instead of throwing, so that flush_newest can tell a removed file from
// a real failure. errno is saved before close, which may change it.
int flush_file(const std::string& path, const FileKeeper::Sync& sync) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno;
    int error = sync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

} // namespace

// The order is what protects the file: renamed before its flush, the name could point to missing
// bytes after a power cut.
void take_name_flushed(const std::string& from, const std::string& to) {
    if (int error = flush_file(from, ::fsync)) fail("flush", from, error);
    if (::rename(from.c_str(), to.c_str()) != 0) fail("rename " + from + " to", to, errno);
    flush_folder_of(to);
}

// The threads start inside the initialiser list and use the other members at once. This works
// because writer_ and flusher_ are declared last in the class, and must stay so.
FileKeeper::FileKeeper(std::string path, std::string name, Seal seal, Sync sync)
    : path_(std::move(path)), name_(std::move(name)), seal_(std::move(seal)),
      sync_(std::move(sync)), writer_([this] { write_loop(); }),
      flusher_([this] { flush_loop(); }) {}

// The threads end one after the other: the writer leaves only when nothing is waiting, and then
// sets writer_ended_, which lets the flusher leave once it has taken the last ".new".
FileKeeper::~FileKeeper() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    writer_.join();
    flusher_.join();
}

void FileKeeper::Write(std::string bytes) {
    {
        std::lock_guard lock(mutex_);
        waiting_ = Request{true, std::move(bytes)};
    }
    // Both threads wait on wake_, so waking just one could reach the flusher and leave the writer
    // asleep.
    wake_.notify_all();
}

void FileKeeper::Remove() {
    {
        std::lock_guard lock(mutex_);
        waiting_ = Request{false, {}};
    }
    wake_.notify_all();
}

// A write moves through these four states, and each is set before the previous one is cleared or
// under the same lock, so there is no gap in which unfinished work looks idle. Failed work also
// ends here; only failures_ tells.
void FileKeeper::Flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return !waiting_ && !writing_ && !new_waiting_ && !flushing_; });
}

// Success is judged by the failure count staying the same, so a failure of an earlier request that
// was still under way gives false too.
bool FileKeeper::WriteNow(std::string bytes) {
    int failures;
    {
        std::lock_guard lock(mutex_);
        failures = failures_;
    }
    Write(std::move(bytes));
    Flush();
    std::lock_guard lock(mutex_);
    return failures_ == failures;
}

int FileKeeper::done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

void FileKeeper::write_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || waiting_; });
        // waiting_ is tested rather than stopping_, so a request made before the stop is still
        // carried out.
        if (!waiting_) {
            writer_ended_ = true;
            wake_.notify_all();
            return;
        }
        // Moved out before unlocking, so that a newer request can wait while this one is written.
        Request request = std::move(*waiting_);
        waiting_.reset();
        writing_ = true;
        lock.unlock();
        carry_out(request);
        lock.lock();
        writing_ = false;
        // Counts failed requests as well, but not those replaced before they started.
        ++done_;
        idle_.notify_all();
    }
}

void FileKeeper::flush_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return new_waiting_ || writer_ended_; });
        if (!new_waiting_) return;
        lock.unlock();
        try {
            flush_newest();
        } catch (const std::exception& e) {
            report(e.what());
        }
        lock.lock();
        // Reached after a failure too; otherwise Flush would wait forever.
        flushing_ = false;
        idle_.notify_all();
    }
}

// Catches what the seal throws as well, since an exception that left the thread would end the
// process.
bool FileKeeper::carry_out(Request& request) {
    try {
        if (request.write)
            write_newest(seal_ ? seal_(std::move(request.bytes)) : std::move(request.bytes));
        else
            remove_all();
        return true;
    } catch (const std::exception& e) {
        report(e.what());
        return false;
    }
}

void FileKeeper::write_newest(const std::string& bytes) {
    // No flush here: the bytes in the system's cache outlive this process, and a newer write
    // must never wait for an older one's flush.
    std::string temporary = named(0);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                    private_file_mode);
    if (fd < 0) fail("create", temporary, errno);
    // Never the umask's: this file becomes the draft. A leftover of a killed run, which only
    // this program makes, is made private as well.
    int error = ::fchmod(fd, private_file_mode) == 0 ? 0 : errno;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (error == 0 && left > 0) {
        // write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on
        // from where it stopped.
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            error = errno;
        else {
            p += n;
            left -= std::size_t(n);
        }
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) {
        // The rename and the flag must be one step for the flusher. Acting on an earlier flag in
        // between, it would take the new file, and then find no ".new" when the flag is set again.
        std::lock_guard names(names_);
        if (::rename(temporary.c_str(), named(1).c_str()) != 0) {
            error = errno;
        } else {
            std::lock_guard lock(mutex_);
            new_waiting_ = true;
        }
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail("write", path_, error);
    }
    wake_.notify_all();
}

// Tries all four names even after an error and reports the first; a name that does not exist is no
// error. The count goes up first, so a flush under way learns of the removal.
void FileKeeper::remove_all() {
    std::lock_guard names(names_);
    {
        std::lock_guard lock(mutex_);
        ++removals_;
        new_waiting_ = false;
    }
    // The oldest first: a process that dies meanwhile leaves the newest, which is the nearest
    // to what made the file go.
    int error = 0;
    std::string failed;
    for (const std::string& name : {path_, named(2), named(1), named(0)}) {
        if (::unlink(name.c_str()) != 0 && errno != ENOENT && error == 0) {
            error = errno;
            failed = name;
        }
    }
    if (error != 0) fail("remove", failed, error);
}

void FileKeeper::flush_newest() {
    std::uint64_t removals;
    {
        // Out of the writer's way: from here it writes its next bytes as ".new" again.
        std::lock_guard names(names_);
        {
            std::lock_guard lock(mutex_);
            // A removal may have come between the loop's wake-up and this lock.
            if (!new_waiting_) return;
            new_waiting_ = false;
            flushing_ = true;
            removals = removals_;
        }
        if (::rename(named(1).c_str(), named(2).c_str()) != 0)
            fail("rename " + named(1) + " to", named(2), errno);
    }
    // No lock is held during the sync, which may be slow; the writer can go on replacing ".new"
    // meanwhile.
    int error = flush_file(named(2), sync_);
    if (error == ENOENT) return; // removed meanwhile
    if (error != 0) fail("flush", named(2), error);
    {
        std::lock_guard names(names_);
        {
            std::lock_guard lock(mutex_);
            // A removal since the flush began has already dealt with ".flush", so these bytes must
            // not take the name.
            if (removals != removals_) return;
        }
        if (::rename(named(2).c_str(), path_.c_str()) != 0)
            fail("rename " + named(2) + " to", path_, errno);
    }
    flush_folder_of(path_);
}

void FileKeeper::report(const std::string& message) {
    {
        std::lock_guard lock(mutex_);
        ++failures_;
        // Both threads may fail at once; the exchange under the lock lets one of them print, while
        // each failure is still counted for WriteNow.
        if (std::exchange(reported_, true)) return;
    }
    std::fprintf(stderr, "%s: %s\n", name_.c_str(), message.c_str());
}

} // namespace zorvik
