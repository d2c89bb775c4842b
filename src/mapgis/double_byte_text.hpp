// Text fields in a Chinese double-byte code page decoded natively, as the interpreter's
// own codec of that code page (gb2312, gbk) decodes them with errors "ignore".
//
// The rule, which the table generators (tools/gen_gb2312_table.py, gen_gbk_table.py)
// check against each codec on every pair and on random bytes: a byte below 0x80 is that
// character; a lead byte and the byte after it that the code page's table maps are one
// character; any other byte (a pair the table does not map, a lead byte at the end) is
// dropped alone and decoding goes on with the next.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/unicode_classes.hpp"

namespace velmor::mapgis::double_byte {

// The UTF-8 form of character `c` (at U+0080 and above, below U+10000; 0 for none) as
// a word: its bytes in the low three bytes, first byte lowest, and their count in the
// top byte (0 for none).
constexpr std::uint32_t utf8_word(char32_t c) {
    if (c >= 0x800)
        return (0xE0 | (c >> 12)) | ((0x80 | ((c >> 6) & 0x3F)) << 8) | ((0x80 | (c & 0x3F)) << 16) | (3u << 24);
    if (c != 0) return (0xC0 | (c >> 6)) | ((0x80 | (c & 0x3F)) << 8) | (2u << 24);
    return 0;
}

// The UTF-8 words (utf8_word) of a code page's pairs (lead, trail), leads FirstLead to
// LastLead, trails FirstTrail to LastTrail: made once, in place (the larger tables take
// tens of kilobytes), from the generated table of the code page's characters.
template <unsigned FirstLead, unsigned LastLead, unsigned FirstTrail, unsigned LastTrail>
class PairTable {
public:
    // `character(lead, trail)`: the character of the pair, 0 where the code page maps
    // none.
    template <class Character>
    explicit PairTable(Character character) {
        for (unsigned row = 0; row < leads; ++row)
            for (unsigned column = 0; column < trails; ++column)
                words_[row * trails + column] = utf8_word(character(FirstLead + row, FirstTrail + column));
    }

    // The word of the pair (lead, trail); 0 where the code page maps none.
    std::uint32_t word(unsigned lead, unsigned trail) const {
        const unsigned row = lead - FirstLead;
        const unsigned column = trail - FirstTrail;
        return row < leads && column < trails ? words_[row * trails + column] : 0;
    }

private:
    static constexpr unsigned leads = LastLead - FirstLead + 1;
    static constexpr unsigned trails = LastTrail - FirstTrail + 1;
    std::array<std::uint32_t, leads * trails> words_{};
};

// White space as str.isspace counts it, for a character below 0x80.
inline bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F); }

// Where the UTF-8 text [begin, end) ends once trailing white space (as str.isspace
// counts it) is removed. In line: it runs once per field, mostly to find a Chinese
// character or a letter last.
inline char* end_of_kept_text(char* begin, char* end) {
    while (end > begin) {
        const auto last = static_cast<unsigned char>(end[-1]);
        if (last < 0x80) {
            if (!is_ascii_space(last)) break;
            --end;
            continue;
        }
        // A character of three bytes led by E4 or more lies above U+3FFF, beyond any
        // white space (the common case: a Chinese character).
        if (end - begin >= 3 && static_cast<unsigned char>(end[-3]) >= 0xE4) break;
        // The last character's first byte: continuation bytes are 10xxxxxx.
        char* first = end - 1;
        while (first > begin && (static_cast<unsigned char>(*first) & 0xC0) == 0x80) --first;
        const auto lead = static_cast<unsigned char>(first[0]);
        char32_t c = lead & (end - first == 2 ? 0x1F : 0x0F);
        for (const char* p = first + 1; p < end; ++p) c = (c << 6) | (static_cast<unsigned char>(*p) & 0x3F);
        // No white space lies above U+3000, where the Chinese characters are.
        if (c > 0x3000 || !unicode::is_space(c)) break;
        end = first;
    }
    return end;
}

// Appends to `out` the UTF-8 text of what bytesToStr gives for a field with the code
// page of `table`, given `piece`, the field's bytes before its first zero byte: those
// bytes decoded, with trailing white space (as str.isspace counts it) removed.
template <class Table>
void append_text(const Table& table, std::string_view piece, std::string& out) {
    const std::size_t start = out.size();
    // A byte gives at most one UTF-8 byte, a pair at most three (each pair's three are
    // written, of which two may be kept).
    out.resize(start + piece.size() + piece.size() / 2 + 1);
    char* const begin = out.data() + start;
    char* to = begin;
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const auto* const end = p + piece.size();
    while (p < end) {
        const unsigned lead = *p;
        if (lead < 0x80) {
            *to++ = static_cast<char>(lead);
            ++p;
            continue;
        }
        // A pair the table maps is one character; any other byte is dropped alone.
        if (end - p >= 2) {
            const std::uint32_t word = table.word(lead, p[1]);
            if (word != 0) {
                to[0] = static_cast<char>(word & 0xFF);
                to[1] = static_cast<char>((word >> 8) & 0xFF);
                to[2] = static_cast<char>((word >> 16) & 0xFF);
                to += word >> 24;
                p += 2;
                continue;
            }
        }
        ++p;
    }
    out.resize(start + static_cast<std::size_t>(end_of_kept_text(begin, to) - begin));
}

}  // namespace velmor::mapgis::double_byte
