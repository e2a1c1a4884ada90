#include "search_fold.h"

#include <cstdint>
#include <cstring>

#include <glib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/c_ptr.h"
#include "platform/text_lines.h"

namespace zorvik::search {

namespace {

constexpr char32_t replacement = 0xFFFD;

using Text = CPtr<gchar, g_free>;

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Invalid bytes (as g_utf8_validate has it) and NUL read as U+FFFD of one byte, as the text
// area shows them.
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return i + k < s.size() ? (unsigned char)s[i + k] : 0u; };
    unsigned b0 = at(0);
    if (b0 < 0x80) return {b0 ? b0 : replacement, 1};
    if (b0 < 0xC2) return {replacement, 1};
    unsigned b1 = at(1);
    if (b0 < 0xE0) {
        if (!continuation((unsigned char)b1)) return {replacement, 1};
        return {char32_t((b0 & 0x1F) << 6 | (b1 & 0x3F)), 2};
    }
    unsigned low = 0x80, high = 0xBF;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
    if (b0 > 0xF4 || b1 < low || b1 > high) return {replacement, 1};
    unsigned b2 = at(2);
    if (!continuation((unsigned char)b2)) return {replacement, 1};
    if (b0 < 0xF0) return {char32_t((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F)), 3};
    unsigned b3 = at(3);
    if (!continuation((unsigned char)b3)) return {replacement, 1};
    return {char32_t((b0 & 0x07) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 | (b3 & 0x3F)), 4};
}

char32_t kana_as_hiragana(char32_t c) {
    return c >= 0x30A1 && c <= 0x30F6 ? c - 0x60 : c;
}

void append_normalised(std::string& out, std::string_view valid) {
    Text composed(g_utf8_normalize(valid.data(), gssize(valid.size()), G_NORMALIZE_NFKC));
    if (!composed) { // not reached for valid UTF-8 without NUL
        out.append(valid);
        return;
    }
    Text folded(g_utf8_casefold(composed.get(), -1));
    Text again(g_utf8_normalize(folded.get(), -1, G_NORMALIZE_NFKC));
    for (const char* p = again.get(); *p; p = g_utf8_next_char(p))
        append_utf8(out, kana_as_hiragana(g_utf8_get_char(p)));
}

// How the characters U+3000 to U+3FFF (E3 80 80 to E3 BF BF) fold on the fast path.
enum class Fast : unsigned char { no, as_is, changed };
struct FastE3 {
    Fast kind[64 * 64];
    FastE3() {
        for (char32_t k = 0; k < 64 * 64; ++k) {
            char32_t c = 0x3000 + k;
            kind[k] = !folds_alone(c) ? Fast::no : fold_alone(c) == c ? Fast::as_is : Fast::changed;
        }
    }
};
const FastE3& fast_e3() {
    static const FastE3 table;
    return table;
}

void change_in_place(std::string& out, std::size_t at) {
    constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    for (std::size_t k = at; k < out.size();) {
        if (out.size() - k >= 8) {
            uint64_t w;
            std::memcpy(&w, out.data() + k, 8);
            if (!(w & highs)) {
                // 'A' to 'Z' are the bytes that 0x3F lifts to 0x80 and 0x25 does not.
                w |= ((w + 0x3F * ones) & ~(w + 0x25 * ones) & highs) >> 2;
                std::memcpy(out.data() + k, &w, 8);
                k += 8;
                continue;
            }
        }
        auto b = (unsigned char)out[k];
        if (b < 0x80) {
            if (unsigned(b - 'A') < 26u) out[k] = char(b - 'A' + 'a');
            ++k;
            continue;
        }
        if (b == 0xE3) {
            auto b1 = (unsigned char)out[k + 1], b2 = (unsigned char)out[k + 2];
            // U+30A1 to U+30BF, E3 82 A1 to BF, to E3 81 81 to 9F; U+30C0 to U+30DF, E3 83 80
            // to 9F, to E3 81 A0 to BF; U+30E0 to U+30F6, E3 83 A0 to B6, to E3 82 80 to 96.
            if (b1 == 0x82 && b2 >= 0xA1) {
                out[k + 1] = char(0x81);
                out[k + 2] = char(b2 - 0x20);
            } else if (b1 == 0x83 && b2 <= 0x9F) {
                out[k + 1] = char(0x81);
                out[k + 2] = char(b2 + 0x20);
            } else if (b1 == 0x83 && b2 <= 0xB6) {
                out[k + 1] = char(0x82);
                out[k + 2] = char(b2 - 0x20);
            }
        }
        k += 3;
    }
}

// A lead byte of U+3000 to U+3FFF at `i` that the fast path folds on its own (or that begins
// no valid sequence, and so folds to U+FFFD); the bytes after it need not be there.
bool e3_folds_alone(std::string_view s, std::size_t i, const FastE3& e3) {
    if (s.size() - i < 3) return true;
    auto b1 = (unsigned char)s[i + 1], b2 = (unsigned char)s[i + 2];
    if (!continuation(b1) || !continuation(b2)) return true;
    return e3.kind[(b1 & 0x3F) << 6 | (b2 & 0x3F)] != Fast::no;
}

bool folds_bytewise_from(std::string_view s, std::size_t i, const FastE3& e3) {
    for (; i < s.size(); ++i) {
        auto b = (unsigned char)s[i];
        // ASCII and NUL, continuation bytes (of a character whose lead byte was looked at, or
        // on their own, U+FFFD), and the ideographs U+4000 to U+9FFF (or U+FFFD when their
        // continuation bytes are missing).
        if (b < 0xC0 || (b >= 0xE4 && b <= 0xE9)) continue;
        if (b != 0xE3 || !e3_folds_alone(s, i, e3)) return false;
    }
    return true;
}

#if defined(__SSE2__)
// The 16 lead bytes from `p` on, judged with the two bytes after each: false when one begins a
// character outside the fast path for certain; else `doubtful` marks those of U+3000 to U+3FFF
// that are not plainly on it (U+3001, U+3002, U+3005 to U+3011, U+3041 to U+3096, U+30A1 to
// U+30FE, U+3400 to U+3FFF), to be looked up one by one.
bool lead_bytes_fold_alone(const char* p, unsigned& doubtful) {
    auto load = [](const char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    auto is = [](__m128i v, int b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(char(b))); };
    auto within = [](__m128i v, int low, int high) {
        __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(char(low)));
        return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(char(high - low))), shifted);
    };
    auto either = [](__m128i a, __m128i b) { return _mm_or_si128(a, b); };
    auto but_not = [](__m128i a, __m128i b) { return _mm_andnot_si128(b, a); };
    __m128i v = load(p);
    __m128i lead = within(v, 0xC0, 0xFF);
    if (!_mm_movemask_epi8(lead)) return true;
    __m128i e3 = is(v, 0xE3);
    if (_mm_movemask_epi8(but_not(lead, either(e3, within(v, 0xE4, 0xE9))))) return false;
    unsigned e3_mask = unsigned(_mm_movemask_epi8(e3));
    if (!e3_mask) return true;
    __m128i v1 = load(p + 1), v2 = load(p + 2);
    __m128i punctuation = either(within(v2, 0x81, 0x82), within(v2, 0x85, 0x91));
    __m128i plain = either(
        either(_mm_and_si128(is(v1, 0x80), punctuation), but_not(is(v1, 0x81), is(v2, 0x80))),
        either(either(but_not(is(v1, 0x82), within(v2, 0x97, 0xA0)),
                      but_not(is(v1, 0x83), is(v2, 0xBF))),
               within(v1, 0x90, 0xBF)));
    doubtful = e3_mask & ~unsigned(_mm_movemask_epi8(plain));
    return true;
}
#endif

} // namespace

bool folds_bytewise(std::string_view s) {
    const FastE3& e3 = fast_e3();
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; s.size() - i >= 18; i += 16) {
        unsigned doubtful = 0;
        if (!lead_bytes_fold_alone(s.data() + i, doubtful)) return false;
        for (; doubtful; doubtful &= doubtful - 1)
            if (!e3_folds_alone(s, i + std::size_t(__builtin_ctz(doubtful)), e3)) return false;
    }
#endif
    return folds_bytewise_from(s, i, e3);
}

bool spells_folded(const char* stored, std::string_view word) {
    for (std::size_t k = 0; k < word.size();) {
        auto b = (unsigned char)stored[k];
        if (b < 0x80) {
            if (char(unsigned(b - 'A') < 26u ? b - 'A' + 'a' : b) != word[k]) return false;
            ++k;
            continue;
        }
        if (b == 0xE3 && word.size() - k >= 3 && (unsigned char)word[k] == 0xE3) {
            auto b1 = (unsigned char)stored[k + 1], b2 = (unsigned char)stored[k + 2];
            if (!continuation(b1) || !continuation(b2)) return false;
            if (b1 == 0x82 && b2 >= 0xA1) {
                b1 = 0x81;
                b2 -= 0x20;
            } else if (b1 == 0x83 && b2 <= 0x9F) {
                b1 = 0x81;
                b2 += 0x20;
            } else if (b1 == 0x83 && b2 <= 0xB6) {
                b1 = 0x82;
                b2 -= 0x20;
            }
            if (b1 != (unsigned char)word[k + 1] || b2 != (unsigned char)word[k + 2]) return false;
            k += 3;
            continue;
        }
        if (char(b) != word[k]) return false;
        ++k;
    }
    return true;
}

bool folds_alone(char32_t c) {
    return (c > 0 && c < 0x80) || (c >= 0x3001 && c <= 0x3002) || (c >= 0x3005 && c <= 0x3011) ||
           (c >= 0x3041 && c <= 0x3096) || (c >= 0x309D && c <= 0x309E) ||
           (c >= 0x30A1 && c <= 0x30FE) || (c >= 0x3400 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7A3);
}

char32_t fold_alone(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    return kana_as_hiragana(c);
}

const Folder::Character& Folder::character(char32_t c, std::string_view bytes) {
    auto found = characters_.find(c);
    if (found != characters_.end()) return found->second;
    Character info;
    GUnicodeType type = g_unichar_type(c);
    gunichar parts[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
    gsize count = g_unichar_fully_decompose(c, TRUE, parts, G_UNICHAR_MAX_DECOMPOSITION_LENGTH);
    // Marks belong to the character before them; so do the characters that normalise to a
    // mark (the half-width voiced sound marks) and the vowels and finals of conjoining Hangul.
    info.joins_previous = type == G_UNICODE_NON_SPACING_MARK || type == G_UNICODE_SPACING_MARK ||
                          type == G_UNICODE_ENCLOSING_MARK ||
                          (count > 0 && g_unichar_combining_class(parts[0]) != 0) ||
                          (c >= 0x1160 && c <= 0x11FF);
    if (c == replacement)
        append_utf8(info.folded, c);
    else
        append_normalised(info.folded, bytes);
    return characters_.emplace(c, std::move(info)).first->second;
}

template <bool with_pieces>
void Folder::fold_into(std::string_view s, std::string& out, std::vector<Piece>* pieces) {
    out.clear();
    if constexpr (with_pieces) pieces->clear();
    // Where the character being folded begins in `s` and `out`; refolded whole once its marks end.
    std::size_t begin = 0, folded_begin = 0;
    bool joined = false;
    std::string whole;
    auto end_joined = [&](std::size_t end) {
        if (!joined) return;
        out.resize(folded_begin);
        whole.clear();
        append_displayable_utf8(whole, s.substr(begin, end - begin));
        append_normalised(out, whole);
        joined = false;
    };
    auto start = [&](std::size_t at) {
        begin = at;
        folded_begin = out.size();
        if constexpr (with_pieces) pieces->push_back({at, folded_begin});
    };
    const FastE3& e3 = fast_e3();
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        if constexpr (!with_pieces) {
            // A run of ASCII, kana and the ideographs (U+3400 to U+9FFF) is copied as it stands,
            // and its capitals and katakana changed where they lie.
            std::size_t run = i;
            bool changes = false;
            while (i < n) {
                auto b = (unsigned char)s[i];
                if (b < 0x80) {
                    // Eight bytes of ASCII at a time.
                    constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
                    if (n - i >= 8) {
                        uint64_t w;
                        std::memcpy(&w, s.data() + i, 8);
                        if (!(w & highs) && !((w - ones) & ~w & highs)) {
                            changes |= ((w + 0x3F * ones) & ~(w + 0x25 * ones) & highs) != 0;
                            i += 8;
                            continue;
                        }
                    }
                    if (b == 0) break;
                    changes |= unsigned(b - 'A') < 26u;
                    ++i;
                    continue;
                }
                if (b < 0xE3 || b > 0xE9 || n - i < 3) break;
                auto b1 = (unsigned char)s[i + 1], b2 = (unsigned char)s[i + 2];
                if (!continuation(b1) || !continuation(b2)) break;
                if (b == 0xE3) {
                    Fast kind = e3.kind[(b1 & 0x3F) << 6 | (b2 & 0x3F)];
                    if (kind == Fast::no) break;
                    changes |= kind == Fast::changed;
                }
                i += 3;
            }
            if (i > run) {
                end_joined(run);
                std::size_t at = out.size();
                out.append(s.substr(run, i - run));
                if (changes) change_in_place(out, at);
                // The run's last character may take the marks that follow it.
                std::size_t last = i - 1;
                while (last > run && continuation((unsigned char)s[last]))
                    --last;
                begin = last;
                folded_begin = out.size() - (i - last);
                if (i == n) break;
            }
        }
        auto [c, length] = decode(s, i);
        if (folds_alone(c)) {
            end_joined(i);
            start(i);
            append_utf8(out, fold_alone(c));
        } else {
            const Character& info = character(c, s.substr(i, length));
            bool first = with_pieces ? pieces->empty() : i == 0;
            if (info.joins_previous && !first) {
                joined = true;
            } else {
                end_joined(i);
                start(i);
                out.append(info.folded);
            }
        }
        i += length;
    }
    end_joined(n);
}

void Folder::fold(std::string_view text, std::string& out) {
    fold_into<false>(text, out, nullptr);
}

void Folder::fold(std::string_view text, std::string& out, std::vector<Piece>& pieces) {
    fold_into<true>(text, out, &pieces);
}

std::string fold(std::string_view text) {
    Folder folder;
    std::string out;
    folder.fold(text, out);
    return out;
}

} // namespace zorvik::search
