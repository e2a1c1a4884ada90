/*
 * Wraps SQLite's default VFS so that in-order reads of a main database file are served from a
 * buffer filled by larger reads. Opening a file puts a wrapper record in front of the default
 * VFS's own file object; the file methods find that record from the engine's pointer and pass
 * calls on to the real file. Writes, truncations and lock changes drop the held bytes, and the
 * first shared-memory call ends reading ahead for that open file. Calls that concern no open file
 * go straight to the default VFS. The wrapper has to be registered through read_ahead_vfs before a
 * connection can be opened by its name.
 */
#include "platform/read_ahead_vfs.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

namespace zorvik {

namespace {

constexpr const char* vfs_name = "zorvik-read-ahead";
// A run of reads in order reads this much ahead at first, twice as much at each read after it,
// up to the most.
constexpr int first_window = 16 * 1024;
constexpr int most_window = 128 * 1024;

// Lives at the start of the block of szOsFile bytes that the engine allocates for each file; the
// default VFS's file object follows in the same block at `real_offset`.
struct File {
    sqlite3_file header; // what the engine knows of the file: first, as it expects
    sqlite3_file* real;
    bool reads_ahead;
    // Allocated at the first read ahead, at the largest window's size so that it never has to
    // grow, and freed on closing.
    char* buffer;
    // The buffer holds the file's bytes from `held_at` up to, not including, `held_at + held`;
    // `held` of 0 means none.
    sqlite3_int64 held_at;
    int held;
    // Where the last read asked for ended; a read that starts here continues the run.
    sqlite3_int64 next;
    int window;

    // Leaves `next` and the buffer's memory alone, so a run can go on after a lock change,
    // starting again from the smallest window.
    void forget() {
        held = 0;
        window = 0;
    }
    const sqlite3_io_methods& real_methods() const { return *real->pMethods; }
};
// The size of File rounded up to the strictest alignment, as the default VFS's file type is
// unknown here: a size of 72 with an alignment of 16 would give 80.
constexpr std::size_t real_offset = (sizeof(File) + alignof(std::max_align_t) - 1) /
                                    alignof(std::max_align_t) * alignof(std::max_align_t);

// Valid because `header` is File's first member, so both have the same address.
File& self(sqlite3_file* file) {
    return *reinterpret_cast<File*>(file);
}

sqlite3_vfs* base_of(sqlite3_vfs* vfs) {
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

// The buffer goes even when closing the real file reports an error. The record itself is in the
// engine's memory and is not freed here.
int close_file(sqlite3_file* f) {
    File& file = self(f);
    int rc = file.real_methods().xClose(file.real);
    delete[] file.buffer;
    file.buffer = nullptr;
    return rc;
}

int read_file(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    File& file = self(f);
    if (file.reads_ahead && amount > 0) {
        // The sizes are compared first, so `held - amount` cannot be negative. With 16384 bytes
        // held from 4096, a read of 4096 at 16384 is 12288 in and just fits; one at 20480 misses,
        // but starts where the buffer ends and so counts as in order.
        if (amount <= file.held && offset >= file.held_at &&
            offset - file.held_at <= file.held - amount) {
            std::memcpy(out, file.buffer + (offset - file.held_at), std::size_t(amount));
            file.next = offset + amount;
            return SQLITE_OK;
        }
        bool in_order =
            offset == file.next || (file.held > 0 && offset == file.held_at + file.held);
        // No exception may leave the engine's call: without a buffer, the read goes as asked.
        if (in_order && amount <= first_window && !file.buffer)
            file.buffer = new (std::nothrow) char[most_window];
        // Longer reads go straight to the file. The limit also ensures that a window, never below
        // `first_window`, covers the amount asked for.
        if (in_order && amount <= first_window && file.buffer) {
            // From 0 the window becomes 16 KB, then 32, 64 and 128, where it stays.
            file.window = std::clamp(file.window * 2, first_window, most_window);
            int rc = file.real_methods().xRead(file.real, file.buffer, file.window, offset);
            if (rc == SQLITE_OK) {
                file.held_at = offset;
                file.held = file.window;
                std::memcpy(out, file.buffer, std::size_t(amount));
                file.next = offset + amount;
                return SQLITE_OK;
            }
            // The end of the file, or an error: the read as asked tells which.
            file.forget();
        } else if (!in_order) {
            // Only the growth is lost: the held bytes are still good and may serve a later read.
            file.window = 0;
        }
    }
    file.next = offset + amount;
    return file.real_methods().xRead(file.real, out, amount, offset);
}

int write_file(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    File& file = self(f);
    // Dropped before the write, so nothing outdated is left even if it fails halfway.
    file.forget();
    return file.real_methods().xWrite(file.real, data, amount, offset);
}

int truncate_file(sqlite3_file* f, sqlite3_int64 size) {
    File& file = self(f);
    file.forget();
    return file.real_methods().xTruncate(file.real, size);
}

int sync_file(sqlite3_file* f, int flags) {
    File& file = self(f);
    return file.real_methods().xSync(file.real, flags);
}

int file_size(sqlite3_file* f, sqlite3_int64* size) {
    File& file = self(f);
    return file.real_methods().xFileSize(file.real, size);
}

// Outside a lock the file may change; once locked, it holds still for the engine's readers.
int lock_file(sqlite3_file* f, int level) {
    File& file = self(f);
    file.forget();
    return file.real_methods().xLock(file.real, level);
}

int unlock_file(sqlite3_file* f, int level) {
    File& file = self(f);
    // Once the lock is lowered another connection may write, so the held bytes cannot be relied on
    // after this.
    file.forget();
    return file.real_methods().xUnlock(file.real, level);
}

int check_reserved_lock(sqlite3_file* f, int* out) {
    File& file = self(f);
    return file.real_methods().xCheckReservedLock(file.real, out);
}

int file_control(sqlite3_file* f, int op, void* arg) {
    File& file = self(f);
    return file.real_methods().xFileControl(file.real, op, arg);
}

int sector_size(sqlite3_file* f) {
    File& file = self(f);
    return file.real_methods().xSectorSize(file.real);
}

int device_characteristics(sqlite3_file* f) {
    File& file = self(f);
    return file.real_methods().xDeviceCharacteristics(file.real);
}

// The shared memory of write-ahead-log mode, in which pages of the file change while it is
// read: from its first use, the file is read as the engine reads it.
File& in_log_mode(sqlite3_file* f) {
    File& file = self(f);
    // Nothing sets this back to true, so it lasts until the file is closed.
    file.reads_ahead = false;
    file.forget();
    return file;
}

int shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    File& file = in_log_mode(f);
    // The table below offers the engine version 2 whatever the real file has. Where the real
    // methods are older, their table has no shared-memory entries to call, so the error is given
    // here.
    if (file.real_methods().iVersion < 2) return SQLITE_IOERR_SHMMAP;
    return file.real_methods().xShmMap(file.real, region, size, extend, out);
}

int shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    File& file = in_log_mode(f);
    if (file.real_methods().iVersion < 2) return SQLITE_IOERR_SHMLOCK;
    return file.real_methods().xShmLock(file.real, offset, n, flags);
}

void shm_barrier(sqlite3_file* f) {
    File& file = in_log_mode(f);
    if (file.real_methods().iVersion >= 2) file.real_methods().xShmBarrier(file.real);
}

int shm_unmap(sqlite3_file* f, int delete_flag) {
    File& file = in_log_mode(f);
    // With no shared memory beneath, nothing was mapped and there is nothing to undo.
    if (file.real_methods().iVersion < 2) return SQLITE_OK;
    return file.real_methods().xShmUnmap(file.real, delete_flag);
}

// Version 2 ends with the shared-memory methods. The two nulls are version 3's memory-mapping
// entries; without them the engine cannot map the file and its reads come through `read_file`.
const sqlite3_io_methods methods = {
    2,
    close_file,
    read_file,
    write_file,
    truncate_file,
    sync_file,
    file_size,
    lock_file,
    unlock_file,
    check_reserved_lock,
    file_control,
    sector_size,
    device_characteristics,
    shm_map,
    shm_lock,
    shm_barrier,
    shm_unmap,
    nullptr,
    nullptr,
};

int open_file(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* out_flags) {
    // The engine's memory comes uninitialised; this sets the buffer to null and the counts to
    // zero.
    File& file = *new (f) File{};
    file.real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + real_offset);
    // Matches no offset, so a file's first read is never taken as in order and goes as asked.
    file.next = -1;
    sqlite3_vfs* base = base_of(vfs);
    int rc = base->xOpen(base, name, file.real, flags, out_flags);
    // The engine closes a file whose opening failed when its methods are set, as the default
    // way may set them.
    file.header.pMethods = file.real->pMethods ? &methods : nullptr;
    // Journals and temporary files are passed through without reading ahead.
    file.reads_ahead = rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) != 0;
    return rc;
}

// Here and in the functions below the default VFS gets itself as the first argument, since its
// methods expect their own record and not the wrapper's.
int delete_file(sqlite3_vfs* vfs, const char* name, int sync_dir) {
    return base_of(vfs)->xDelete(base_of(vfs), name, sync_dir);
}
int access_file(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return base_of(vfs)->xAccess(base_of(vfs), name, flags, out);
}
int full_pathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return base_of(vfs)->xFullPathname(base_of(vfs), name, size, out);
}
void* dl_open(sqlite3_vfs* vfs, const char* name) {
    return base_of(vfs)->xDlOpen(base_of(vfs), name);
}
void dl_error(sqlite3_vfs* vfs, int size, char* out) {
    base_of(vfs)->xDlError(base_of(vfs), size, out);
}
// Returns a pointer to a function, in the form that xDlSym is declared with.
void (*dl_sym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    return base_of(vfs)->xDlSym(base_of(vfs), handle, symbol);
}
void dl_close(sqlite3_vfs* vfs, void* handle) {
    base_of(vfs)->xDlClose(base_of(vfs), handle);
}
int randomness(sqlite3_vfs* vfs, int size, char* out) {
    return base_of(vfs)->xRandomness(base_of(vfs), size, out);
}
int sleep_for(sqlite3_vfs* vfs, int microseconds) {
    return base_of(vfs)->xSleep(base_of(vfs), microseconds);
}
int current_time(sqlite3_vfs* vfs, double* out) {
    return base_of(vfs)->xCurrentTime(base_of(vfs), out);
}
int last_error(sqlite3_vfs* vfs, int size, char* out) {
    return base_of(vfs)->xGetLastError(base_of(vfs), size, out);
}
// Put in the table only when the default VFS is of version 2 or later, as older ones lack this
// method.
int current_time_int64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return base_of(vfs)->xCurrentTimeInt64(base_of(vfs), out);
}

} // namespace

// Registers once for each SqliteApi object, told apart by address; later calls just return the
// name. The lock is held throughout, so no thread gets the name while another is still registering
// it.
const char* read_ahead_vfs(const SqliteApi& api) {
    static std::mutex mutex;
    // Never destroyed: the engine keeps pointers to them until the end of the run.
    static auto* registered = new std::map<const SqliteApi*, sqlite3_vfs>;
    std::lock_guard guard(mutex);
    // A map's entries stay where they are as others are added, which the engine relies on, as it
    // keeps the address of the VFS.
    auto [it, added] = registered->try_emplace(&api);
    if (!added) return vfs_name;
    sqlite3_vfs* base = api.vfs_find(nullptr);
    if (!base) {
        // With the entry left in, the next call would return the name of a VFS that was never
        // registered.
        registered->erase(it);
        throw std::runtime_error("the SQLite library has no default VFS");
    }
    sqlite3_vfs& vfs = it->second;
    vfs = {};
    // A default VFS of version 3 is offered as 2, because the system-call methods that version 3
    // adds are not filled in; one of version 1 stays at 1.
    vfs.iVersion = std::min(base->iVersion, 2);
    // Room for both records in one block: the wrapper's, padded, and then the default VFS's own.
    vfs.szOsFile = int(real_offset) + base->szOsFile;
    vfs.mxPathname = base->mxPathname;
    vfs.zName = vfs_name;
    vfs.pAppData = base;
    vfs.xOpen = open_file;
    vfs.xDelete = delete_file;
    vfs.xAccess = access_file;
    vfs.xFullPathname = full_pathname;
    vfs.xDlOpen = dl_open;
    vfs.xDlError = dl_error;
    vfs.xDlSym = dl_sym;
    vfs.xDlClose = dl_close;
    vfs.xRandomness = randomness;
    vfs.xSleep = sleep_for;
    vfs.xCurrentTime = current_time;
    vfs.xGetLastError = last_error;
    if (vfs.iVersion >= 2) vfs.xCurrentTimeInt64 = current_time_int64;
    // The 0 keeps the default VFS as the default, so only connections that ask for this one by
    // name use it.
    if (int rc = api.vfs_register(&vfs, 0); rc != SQLITE_OK) {
        registered->erase(it);
        throw std::runtime_error(std::string("the SQLite library took no VFS: ") + api.errstr(rc));
    }
    return vfs_name;
}

} // namespace zorvik
