#include "platform/text_lines.h"

#include <glib.h>

namespace zorvik {

std::size_t line_break_length(std::string_view text, std::size_t i) {
    char c = text[i];
    if (c == '\n') return 1;
    if (c == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
    if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9'))
        return 3;
    return 0;
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (std::size_t n = line_break_length(text, i)) {
            lines.emplace_back(text.substr(start, i - start));
            i += n;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        (text += line) += '\n';
    return text;
}

void append_displayable_utf8(std::string& out, std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const gchar* valid_end = nullptr;
        g_utf8_validate(p, end - p, &valid_end);
        out.append(p, valid_end);
        p = valid_end;
        if (p < end) {
            out += "\xEF\xBF\xBD";
            // Skip the one byte that stopped the validation; a truncated sequence's continuation
            // bytes each become a replacement character of their own on the next rounds.
            ++p;
        }
    }
}

std::string displayable_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_displayable_utf8(out, text);
    return out;
}

} // namespace zorvik
