// The integer reading of a settings value: quotes, blanks, signs, base prefixes and digits.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/ini_file.h"

using namespace zorvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<int32_t> value = ini_value_to_int(text);

    // A number read is one the program itself would write back and read again.
    if (value) FUZZ_CHECK(ini_value_to_int(std::to_string(*value)) == value);

    bool quoted =
        size >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front();
    if (!quoted) {
        // One pair of surrounding quotes, of either kind, changes nothing.
        std::string in_quotes = std::string("'").append(text).append("'");
        FUZZ_CHECK(ini_value_to_int(in_quotes) == value);
        FUZZ_CHECK(ini_value_to_int(std::string("\"").append(text).append("\"")) == value);
        // Blanks and tabs in front are skipped.
        FUZZ_CHECK(ini_value_to_int(" \t " + std::string(text)) == value);
    }
    // Anything after a trailing character that is no digit of any base spoils the value.
    FUZZ_CHECK(!ini_value_to_int(std::string(text) + "g").has_value());
    return 0;
}
