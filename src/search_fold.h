// The form in which the search compares texts, so that a text is found as people remember it
// rather than as its bytes were typed: bytes that are not UTF-8 (and NUL) read as U+FFFD, then
// Unicode compatibility normalisation with case folding (NFKC of the case fold of the NFKC
// form), then katakana as hiragana. Only comparisons use it; what is shown stays as stored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorvik::search {

// Where the folded form of a stored character, or of a character with the marks that follow
// it, begins in the stored text and in the folded text. A match in the folded text covers the
// pieces it touches, and the stored bytes of those pieces are the smallest run of whole stored
// characters whose folded form covers it.
struct Piece {
    std::size_t stored, folded;
};

// Folds texts, keeping what it learns of single characters for the texts after it. Most text
// (ASCII, kana, the common CJK ideographs, Hangul) is folded by a fast path; only the other
// characters go through the full normalisation.
class Folder {
public:
    // The folded form of `text`, in `out`.
    void fold(std::string_view text, std::string& out);
    // The same, with the pieces in order, each piece's folded text ending where the next begins.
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

// The folded form of `text`, with a folder of its own.
std::string fold(std::string_view text);

// True when every character of `text` is ASCII or of U+3000 to U+9FFF and folded by the fast
// path on its own (bytes that are not UTF-8 and NUL aside: each folds to U+FFFD). Then each of
// its characters folds to one of the same length, and a word without U+FFFD is in the folded
// form exactly where the stored bytes, each character folded where it lies, spell it. Looks at
// 16 bytes at a time, so that a day is judged in a fraction of the time that folding it takes.
bool folds_bytewise(std::string_view text);
// Whether the stored bytes at `stored` (at least `folded_word.size()` of them, beginning with a
// character of a text that folds bytewise) fold to `folded_word`.
bool spells_folded(const char* stored, std::string_view folded_word);

// True for the characters of the fast path, whose folded form is themselves, ASCII letters in
// lower case, or katakana as hiragana. Exposed for the test that checks it against the full
// normalisation.
bool folds_alone(char32_t c);
char32_t fold_alone(char32_t c);

} // namespace zorvik::search
