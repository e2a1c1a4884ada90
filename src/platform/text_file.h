// The listing text as a file: UTF-8 as the text area holds it, every line ended by one line feed.
#pragma once

#include <string>
#include <string_view>

namespace zorvik {

// A carriage return, alone or before a line feed, ends a line as a line feed does and is written
// as one line feed; a text that does not end with a line end gets one line feed; an empty text
// stays empty.
std::string text_file_bytes(std::string_view text);

// Creates `file_name`, or empties it when it exists (new files get 0666 less the umask), and
// writes text_file_bytes(text) into it. Throws "Unable to create file \"<name>\"" when the file
// cannot be opened, and "Stream write error" when a write fails; what was written before stays.
void save_text_file(const std::string& file_name, std::string_view text);

} // namespace zorvik
