#include "platform/text_file.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace zorvik {

namespace {

// Hands `emit` the file's bytes as pieces of the text itself, so that a text without carriage
// returns passes through without a copy. The text is looked through a window at a time, and
// each window handed on before the next is looked at: writing it then reads it from the cache
// that looking brought it into, instead of from memory once more.
template <typename Emit> void for_each_piece(std::string_view text, Emit&& emit) {
    constexpr std::size_t window = 1 << 18;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.size(), at + window);
        std::size_t cr = text.substr(0, end).find('\r', at);
        if (cr == std::string_view::npos) {
            emit(text.substr(at, end - at));
            at = end;
            continue;
        }
        emit(text.substr(at, cr - at));
        // Before a line feed the pair is that line feed alone, which begins the next piece.
        if (cr + 1 == text.size() || text[cr + 1] != '\n') emit(std::string_view("\n"));
        at = cr + 1;
    }
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') emit(std::string_view("\n"));
}

class FileWriter {
public:
    explicit FileWriter(int fd) : fd_(fd) { buffer_.reserve(capacity); }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    ~FileWriter() {
        if (fd_ >= 0) ::close(fd_);
    }

    void write(std::string_view bytes) {
        if (buffer_.size() + bytes.size() <= capacity) {
            buffer_.append(bytes);
            return;
        }
        flush();
        if (bytes.size() < capacity)
            buffer_.append(bytes);
        else
            write_all(bytes);
    }

    void close() {
        flush();
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) fail();
    }

private:
    static constexpr std::size_t capacity = 1 << 16;

    void flush() {
        write_all(buffer_);
        buffer_.clear();
    }

    void write_all(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail();
            bytes.remove_prefix(std::size_t(n));
        }
    }

    [[noreturn]] static void fail() { throw std::runtime_error("Stream write error"); }

    int fd_;
    std::string buffer_;
};

} // namespace

std::string text_file_bytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + 1);
    for_each_piece(text, [&](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

void save_text_file(const std::string& file_name, std::string_view text) {
    int fd = ::open(file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("Unable to create file \"" + file_name + "\"");
    FileWriter writer(fd);
    for_each_piece(text, [&](std::string_view piece) { writer.write(piece); });
    writer.close();
}

} // namespace zorvik
