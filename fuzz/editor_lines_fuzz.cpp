// The editor's line rules: how its text splits into lines, the diary text built from them,
// what the text view is given to show, and the bytes of a saved listing.
#include <cstdint>
#include <string>
#include <string_view>

#include <glib.h>

#include "diary.h"
#include "fuzz_check.h"
#include "platform/text_file.h"
#include "platform/text_lines.h"

using namespace zorvik;

namespace {

bool has_line_break(const std::string& line) {
    return line.find_first_of("\r\n") != std::string::npos ||
           line.find("\xE2\x80\xA8") != std::string::npos ||
           line.find("\xE2\x80\xA9") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    // The diary text: every line followed by one line feed, the last included; no line holds a
    // line break of its own, and storing then loading it gives the same lines.
    std::vector<std::string> lines = split_lines(text);
    std::string diary = join_lines(lines);
    FUZZ_CHECK(diary.empty() == lines.empty());
    FUZZ_CHECK(diary.empty() || diary.back() == '\n');
    for (const std::string& line : lines)
        FUZZ_CHECK(!has_line_break(line));
    FUZZ_CHECK(split_lines(diary) == lines);
    FUZZ_CHECK(join_lines(split_lines(diary)) == diary);
    // Nothing is lost: the diary text is the text with its line breaks made line feeds.
    std::size_t content = 0;
    for (const std::string& line : lines)
        content += line.size();
    FUZZ_CHECK(diary.size() == content + lines.size());
    // Loading the stored text into the editor shows the same lines, which store back unchanged.
    FUZZ_CHECK(join_lines(split_lines(loaded_editor_text(diary))) == diary);

    // What the text view gets is valid UTF-8 without NUL bytes, and valid text passes unchanged.
    std::string shown = displayable_utf8(text);
    FUZZ_CHECK(g_utf8_validate(shown.data(), gssize(shown.size()), nullptr));
    FUZZ_CHECK(shown.find('\0') == std::string::npos);
    bool valid = g_utf8_validate(text.data(), gssize(text.size()), nullptr) &&
                 text.find('\0') == std::string_view::npos;
    if (valid) FUZZ_CHECK(shown == text);
    FUZZ_CHECK(displayable_utf8(shown) == shown);

    // A saved listing: no carriage return, every line ended by one line feed, an empty text empty.
    std::string saved = text_file_bytes(text);
    FUZZ_CHECK(saved.empty() == text.empty());
    FUZZ_CHECK(saved.empty() || saved.back() == '\n');
    FUZZ_CHECK(saved.find('\r') == std::string::npos);
    FUZZ_CHECK(text_file_bytes(saved) == saved);
    return 0;
}
