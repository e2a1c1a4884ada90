// The settings file parser and its rewrite, on any bytes a hand-edited or damaged Zorvik.ini
// may hold.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz_check.h"
#include "platform/ini_file.h"

using namespace zorvik;

namespace {

// One file for the whole run, in a folder of its own that is removed at exit.
const std::string& settings_path() {
    static const std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zorvik-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        static std::string dir = pattern;
        std::atexit([] {
            unlink((dir + "/Zorvik.ini").c_str());
            rmdir(dir.c_str());
        });
        return pattern + "/Zorvik.ini";
    }();
    return path;
}

void put(const std::string& path, const uint8_t* data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        FUZZ_CHECK(n > 0);
        done += size_t(n);
    }
    close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = settings_path();
    put(path, data, size);

    // Opening a regular file never fails on its content, and reading a key never throws.
    TIniFile settings(path);
    for (const char* key : {"Top", "Left", "Height", "Width"})
        (void)settings.ReadInteger("Form", key, -7);

    // The rewrite keeps the settings: read back, the file holds the written value and gives the
    // same text again, so repeated closes never drift or lose lines.
    settings.WriteInteger("Form", "Width", -123456);
    TIniFile reread(path);
    FUZZ_CHECK(reread.ReadInteger("Form", "Width", 0) == -123456);
    FUZZ_CHECK(reread.text() == settings.text());
    for (const char* key : {"Top", "Left", "Height"})
        FUZZ_CHECK(reread.ReadInteger("Form", key, -7) == settings.ReadInteger("Form", key, -7));
    return 0;
}
