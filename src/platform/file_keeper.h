// A small file kept up to date from memory without making the caller wait for the disk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <unistd.h>

namespace zorvik {

// The names a kept file's bytes pass through, each with a role, newest first; the file's own
// name, the last of them, holds the last write that reached the disk whole.
//   ".tmp"    a write under way: cut short when the process dies while writing it, whole
//             (and then the newest of all) when it dies before the next step;
//   ".new"    the newest whole write, in the system's cache, waiting for its flush;
//   ".flush"  the write being flushed to the disk, which then takes the file's own name.
// So the process dying never waits for the disk (the newest whole write is always under one of
// these names), and a power cut never costs the file's last flushed bytes (only a flushed file
// takes its name). What is under the first three names may be cut or empty after a power cut:
// the bytes must tell a whole file from a cut one, which is the seal's part.
inline constexpr const char* kept_suffixes[] = {".tmp", ".new", ".flush"};

// Flushes the file at `from` to the disk, renames it to `to` and flushes their folder: the one
// step that gives a kept file's name to bytes, for the start that takes a newer whole write
// left under one of the names above. Throws std::runtime_error naming the file and the reason.
void take_name_flushed(const std::string& from, const std::string& to);

// Keeps one file (mode 0600) through the names above: Write and Remove hand the work to a
// thread of their own and return at once; the newest request replaces one that has not started
// yet, and requests are carried out in the order given. A second thread flushes each write to
// the disk and gives it the file's name, while the first goes on writing newer ones. A failure
// is reported once on standard error, prefixed with `name`, for as long as the keeper lives.
class FileKeeper {
public:
    // `seal` turns the bytes handed to Write into the file's bytes, on the writing thread.
    using Seal = std::function<std::string(std::string)>;
    // `sync` flushes an open file to the disk as fsync does; tests slow it down.
    using Sync = std::function<int(int fd)>;
    FileKeeper(std::string path, std::string name, Seal seal = {}, Sync sync = ::fsync);
    ~FileKeeper(); // finishes the request under way and the one waiting, and their flushes
    FileKeeper(const FileKeeper&) = delete;
    FileKeeper& operator=(const FileKeeper&) = delete;

    void Write(std::string bytes);
    // Removes the file under every name, the newest last.
    void Remove();
    // Returns once every request asked for has been carried out and is on the disk.
    void Flush();
    // Writes `bytes` after any request under way and returns when they are on the disk under
    // the file's name; false when anything failed meanwhile (reported as any failure is).
    bool WriteNow(std::string bytes);
    // Requests carried out so far, for tests.
    int done() const;

    const std::string& path() const { return path_; }

private:
    struct Request {
        bool write;
        std::string bytes;
    };
    void write_loop();
    void flush_loop();
    bool carry_out(Request& request);
    void write_newest(const std::string& bytes);
    void remove_all();
    void flush_newest();
    void report(const std::string& message);
    std::string named(int role) const { return path_ + kept_suffixes[role]; }

    std::string path_;
    std::string name_;
    Seal seal_;
    Sync sync_;
    // What the threads and callers share; never held while the disk is waited for.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Request> waiting_;
    bool writing_ = false;
    bool new_waiting_ = false; // ".new" holds a write that the flusher has not taken yet
    bool flushing_ = false;
    bool stopping_ = false;
    bool writer_ended_ = false;
    bool reported_ = false;
    // Counts removals, so that a flush that a removal overtook gives its bytes no name.
    std::uint64_t removals_ = 0;
    int failures_ = 0;
    int done_ = 0;
    // Held by either thread while it renames or removes; never by a caller.
    std::mutex names_;
    std::thread writer_;
    std::thread flusher_;
};

} // namespace zorvik
