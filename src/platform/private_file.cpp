#include "platform/private_file.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace zorvik {

bool create_private_file(const std::string& path) {
    int fd;
    do
        // Exclusive: a file that appears between anyone's look and this open is never taken
        // over, its mode untouched.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    private_file_mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

} // namespace zorvik
