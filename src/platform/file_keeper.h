// A small file kept up to date from memory without making the caller wait for the disk.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace zorvik {

// Writes `bytes` to `path` so that a kill or a power cut at any moment leaves either the old
// file or the new one whole: the bytes go to `path` + ".tmp" (created with `mode`), are flushed
// to the disk, the file takes `path`'s name, and the folder is flushed. Throws
// std::runtime_error naming the file and the system's reason; a failure leaves no ".tmp".
void write_file_atomically(const std::string& path, std::string_view bytes, unsigned mode = 0600);

// Keeps one file: Write and Remove hand the work to a thread of its own and return at once; the
// newest request replaces one that has not started yet, and requests are carried out in the
// order given. A failure is reported once on standard error, prefixed with `name`, for as long
// as the keeper lives.
class FileKeeper {
public:
    FileKeeper(std::string path, std::string name);
    ~FileKeeper(); // finishes the request under way and the one waiting
    FileKeeper(const FileKeeper&) = delete;
    FileKeeper& operator=(const FileKeeper&) = delete;

    void Write(std::string bytes);
    void Remove();
    // Carries out the waiting request and returns once nothing is under way.
    void Flush();
    // Writes `bytes` now, after any request under way, and returns when they are on the disk;
    // false when that failed (reported as any failure is).
    bool WriteNow(std::string_view bytes);
    // Requests carried out so far, for tests.
    int done() const;

    const std::string& path() const { return path_; }

private:
    struct Request {
        bool write;
        std::string bytes;
    };
    void run();
    bool carry_out(const Request& request);
    void report(const std::string& message);

    std::string path_;
    std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Request> waiting_;
    bool busy_ = false;
    bool stopping_ = false;
    bool reported_ = false;
    int done_ = 0;
    std::thread thread_;
};

} // namespace zorvik
