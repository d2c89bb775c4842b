#include "gb2312_text.hpp"

#include <array>
#include <cstdint>

#include "core/unicode_classes.hpp"

namespace velmor::mapgis::gb2312 {
namespace {

#include "gb2312_table.inc"

constexpr unsigned kLeads = kLastLead - kFirstLead + 1;
constexpr unsigned kTrails = kLastTrail - kFirstTrail + 1;

// The UTF-8 form of each pair's character, made once from the table: its bytes in the
// low three bytes of a word, first byte lowest, and their count in the top byte (0 for
// a pair the codec does not map). The table's characters lie at U+00A4 and above, below
// U+10000: two or three bytes.
using Utf8Pairs = std::array<std::uint32_t, kLeads * kTrails>;

Utf8Pairs make_utf8_pairs() {
    Utf8Pairs table{};
    for (unsigned lead = 0; lead < kLeads; ++lead) {
        for (unsigned trail = 0; trail < kTrails; ++trail) {
            const std::uint32_t c = kPairs[lead][trail];
            std::uint32_t word = 0;
            if (c >= 0x800) {
                word = (0xE0 | (c >> 12)) | ((0x80 | ((c >> 6) & 0x3F)) << 8) | ((0x80 | (c & 0x3F)) << 16) | (3u << 24);
            } else if (c != 0) {
                word = (0xC0 | (c >> 6)) | ((0x80 | (c & 0x3F)) << 8) | (2u << 24);
            }
            table[lead * kTrails + trail] = word;
        }
    }
    return table;
}

const Utf8Pairs& utf8_pairs() {
    static const Utf8Pairs table = make_utf8_pairs();
    return table;
}

// White space as str.isspace counts it, for a character below 0x80.
bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F); }

// Where the UTF-8 text [begin, end) ends once trailing white space (as str.isspace
// counts it) is removed.
char* end_of_kept_text(char* begin, char* end) {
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

}  // namespace

void append_text(std::string_view bytes, std::string& out) {
    const std::size_t start = out.size();
    // A byte gives at most one UTF-8 byte, a pair at most three (each pair's three are
    // written, of which two may be kept).
    out.resize(start + bytes.size() + bytes.size() / 2 + 1);
    char* const begin = out.data() + start;
    char* to = begin;
    const Utf8Pairs& pairs = utf8_pairs();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned lead = *p;
        if (lead < 0x80) {
            *to++ = static_cast<char>(lead);
            ++p;
            continue;
        }
        // A pair the table maps is one character; any other byte is dropped alone.
        if (end - p >= 2) {
            const unsigned row = lead - kFirstLead;
            const unsigned column = static_cast<unsigned>(p[1]) - kFirstTrail;
            if (row < kLeads && column < kTrails) {
                const std::uint32_t word = pairs[row * kTrails + column];
                if (word != 0) {
                    to[0] = static_cast<char>(word & 0xFF);
                    to[1] = static_cast<char>((word >> 8) & 0xFF);
                    to[2] = static_cast<char>((word >> 16) & 0xFF);
                    to += word >> 24;
                    p += 2;
                    continue;
                }
            }
        }
        ++p;
    }
    out.resize(start + static_cast<std::size_t>(end_of_kept_text(begin, to) - begin));
}

}  // namespace velmor::mapgis::gb2312
