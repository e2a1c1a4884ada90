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

// The one step that gives a kept file's name to bytes. Throws std::runtime_error naming the
// file and the reason.
void take_name_flushed(const std::string& from, const std::string& to);

// Write and Remove return at once; the newest request replaces one not started yet. A second
// thread flushes each write and gives it the file's name while the first writes newer ones. A
// failure is reported once on standard error, prefixed with `name`.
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
    void Remove();
    void Flush();
    // Returns when the bytes are on the disk under the file's name; false when anything failed.
    bool WriteNow(std::string bytes);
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
