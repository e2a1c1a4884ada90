// The search compares folded texts, so that a text is found as people remember it rather than
// as its bytes were typed: invalid UTF-8 and NUL read as U+FFFD, then NFKC of the case fold of
// the NFKC form, then katakana as hiragana. What is shown stays as stored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorvik::search {

// A match in the folded text covers the pieces it touches, whose stored bytes are the smallest
// run of whole stored characters whose folded form covers it.
struct Piece {
    std::size_t stored, folded;
};

// Keeps what it learns of single characters. ASCII, kana, the common CJK ideographs and Hangul
// take a fast path; only other characters go through the full normalisation.
class Folder {
public:
    void fold(std::string_view text, std::string& out);
    // Each piece's folded text ends where the next begins.
    void fold(std::string_view text, std::string& out, std::vector<Piece>& pieces);

private:
    struct Character {
        bool joins_previous; // a mark, or what normalises to one
        std::string folded;
    };
    template <bool with_pieces>
    void fold_into(std::string_view text, std::string& out, std::vector<Piece>* pieces);
    const Character& character(char32_t c, std::string_view bytes);

    std::unordered_map<char32_t, Character> characters_;
};

std::string fold(std::string_view text);

// Then each character folds to one of the same length, so a word without U+FFFD is in the
// folded form exactly where the stored bytes spell it. Looks at 16 bytes at a time, a fraction
// of the time that folding takes.
bool folds_bytewise(std::string_view text);
// Whether the stored bytes at `stored` (at least `folded_word.size()` of them, beginning with a
// character of a text that folds bytewise) fold to `folded_word`.
bool spells_folded(const char* stored, std::string_view folded_word);

// Exposed for the test that checks the fast path against the full normalisation.
bool folds_alone(char32_t c);
char32_t fold_alone(char32_t c);

} // namespace zorvik::search
