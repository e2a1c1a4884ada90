/*
 * Lays a tmpfs or a read-only bind mount over a folder and uses up a filesystem's space. Both
 * factories throw until set_private_mounts has been given true. The Mount they return carries the
 * folder's path, and an empty path means nothing is left to unmount.
 */
#include "private_mounts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace zorvik::rel {

namespace {
bool available = false;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}
} // namespace

bool private_mounts() {
    return available;
}
void set_private_mounts(bool value) {
    available = value;
}

Mount Mount::small_store(const std::string& folder, int kilobytes) {
    if (!available) throw std::logic_error("no private mount namespace");
    std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
    if (mount("zorvik-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        fail("mount tmpfs on " + folder);
    return Mount(folder);
}

Mount Mount::read_only(const std::string& folder) {
    if (!available) throw std::logic_error("no private mount namespace");
    // The bind comes first because Linux ignores MS_RDONLY while a bind mount is being made.
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        fail("bind " + folder);
    // Owns the bind already, so a failed remount unmounts it as the exception leaves.
    Mount undo_on_failure(folder);
    if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        fail("remount read-only " + folder);
    return undo_on_failure;
}

void Mount::undo() {
    // MNT_DETACH succeeds even while files there are open. A failure is only printed, since the
    // destructor runs this too.
    if (!folder_.empty() && umount2(folder_.c_str(), MNT_DETACH) != 0)
        std::fprintf(stderr, "umount %s: %s\n", folder_.c_str(), std::strerror(errno));
    folder_.clear();
}

void fill_up(const std::string& folder, const std::string& name, long leave) {
    int fd = open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) fail("create filler");
    // Big writes first, then single bytes, so that the last partial page is taken too.
    static const char block[65536] = {};
    for (std::size_t size : {sizeof block, std::size_t(4096), std::size_t(1)})
        while (write(fd, block, size) == ssize_t(size)) {
        }
    off_t size = lseek(fd, 0, SEEK_END);
    // A file of 1048576 bytes with `leave` 4096 is cut to 1044480; a `leave` beyond the size
    // empties it.
    if (leave > 0 && ftruncate(fd, size > leave ? size - leave : 0) != 0) fail("truncate filler");
    close(fd);
}

} // namespace zorvik::rel
