// Mounts that only the test process sees: a tiny store that fills up, a folder made read-only.
// They need root and a mount namespace of the process's own, which private_mounts_main.cpp
// sets up before anything else runs.
#pragma once

#include <string>

namespace zorvik::rel {

// Whether this process has a private mount namespace in which it may mount.
bool private_mounts();
void set_private_mounts(bool available);

// A mount over `folder`, undone when the object goes.
class Mount {
public:
    // An empty in-memory filesystem of `kilobytes` over the folder.
    static Mount small_store(const std::string& folder, int kilobytes);
    // The folder itself, read-only from now on.
    static Mount read_only(const std::string& folder);
    Mount(Mount&& other) noexcept : folder_(std::move(other.folder_)) { other.folder_.clear(); }
    Mount& operator=(Mount&&) = delete;
    ~Mount() { undo(); }
    void undo();

private:
    explicit Mount(std::string folder) : folder_(std::move(folder)) {}
    std::string folder_;
};

// Fills the filesystem of `folder` with a file `name` until no byte more fits, then gives back
// `leave` bytes.
void fill_up(const std::string& folder, const std::string& name, long leave = 0);

} // namespace zorvik::rel
