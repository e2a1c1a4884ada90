#include "platform/file_keeper.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zorvik {

namespace {

std::string folder_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(error));
}

} // namespace

void write_file_atomically(const std::string& path, std::string_view bytes, unsigned mode) {
    std::string temporary = path + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                    mode_t(mode));
    if (fd < 0) fail("create", temporary, errno);
    // The mode of a file that a kill left behind is made right as well.
    int error = ::fchmod(fd, mode_t(mode)) == 0 ? 0 : errno;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (error == 0 && left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            error = errno;
        else {
            p += n;
            left -= std::size_t(n);
        }
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail("write", path, error);
    }
    // The new name is on the disk only once the folder is.
    int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

FileKeeper::FileKeeper(std::string path, std::string name)
    : path_(std::move(path)), name_(std::move(name)), thread_([this] { run(); }) {}

FileKeeper::~FileKeeper() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FileKeeper::Write(std::string bytes) {
    {
        std::lock_guard lock(mutex_);
        waiting_ = Request{true, std::move(bytes)};
    }
    wake_.notify_all();
}

void FileKeeper::Remove() {
    {
        std::lock_guard lock(mutex_);
        waiting_ = Request{false, {}};
    }
    wake_.notify_all();
}

void FileKeeper::Flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return !busy_ && !waiting_; });
}

bool FileKeeper::WriteNow(std::string_view bytes) {
    std::unique_lock lock(mutex_);
    // What waits is older than these bytes: they replace it.
    waiting_.reset();
    idle_.wait(lock, [&] { return !busy_; });
    busy_ = true;
    lock.unlock();
    bool ok = carry_out(Request{true, std::string(bytes)});
    lock.lock();
    busy_ = false;
    ++done_;
    idle_.notify_all();
    wake_.notify_all();
    return ok;
}

int FileKeeper::done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

void FileKeeper::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || (waiting_ && !busy_); });
        if (!waiting_) return; // stopping, nothing left
        Request request = std::move(*waiting_);
        waiting_.reset();
        busy_ = true;
        lock.unlock();
        carry_out(request);
        lock.lock();
        busy_ = false;
        ++done_;
        idle_.notify_all();
    }
}

bool FileKeeper::carry_out(const Request& request) {
    try {
        if (request.write) {
            write_file_atomically(path_, request.bytes);
        } else if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
            fail("remove", path_, errno);
        }
        return true;
    } catch (const std::exception& e) {
        report(e.what());
        return false;
    }
}

void FileKeeper::report(const std::string& message) {
    {
        std::lock_guard lock(mutex_);
        if (std::exchange(reported_, true)) return;
    }
    std::fprintf(stderr, "%s: %s\n", name_.c_str(), message.c_str());
}

} // namespace zorvik
