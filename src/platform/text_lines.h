#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

std::size_t line_break_length(std::string_view text, std::size_t i);
// The text split at each line break (line feed, carriage return, the pair of both, and the
// Unicode line and paragraph separators); a last piece that is empty is not a line.
std::vector<std::string> split_lines(std::string_view text);
std::string join_lines(const std::vector<std::string>& lines);
// Valid UTF-8 for the text view: invalid sequences and NUL bytes become U+FFFD.
std::string displayable_utf8(std::string_view text);
void append_displayable_utf8(std::string& out, std::string_view text);

} // namespace zorvik
