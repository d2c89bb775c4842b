#include "gb2312_text.hpp"

#include <cstdint>

#include "core/byte_fields.hpp"
#include "core/unicode_classes.hpp"

namespace velmor::mapgis::gb2312 {
namespace {

#include "gb2312_table.inc"

char32_t pair_character(unsigned char lead, unsigned char trail) {
    if (lead < kFirstLead || lead > kLastLead || trail < kFirstTrail || trail > kLastTrail) return 0;
    return kPairs[lead - kFirstLead][trail - kFirstTrail];
}

// White space as str.isspace counts it; no white space lies above U+3000, where the
// Chinese characters are.
bool is_space(char32_t c) { return c <= 0x3000 && unicode::is_space(c); }

}  // namespace

void append_field_text(std::string_view field, std::string& out) {
    const std::string_view bytes = before_first_zero(field);
    const std::size_t start = out.size();
    // A byte gives at most one UTF-8 byte, a pair at most three.
    out.resize(start + bytes.size() + bytes.size() / 2 + 1);
    char* const begin = out.data() + start;
    char* to = begin;
    // Where the text ends once trailing white space is removed.
    char* kept = begin;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            *to++ = static_cast<char>(lead);
            ++i;
            if (!is_space(lead)) kept = to;
            continue;
        }
        const char32_t c = i + 1 < bytes.size() ? pair_character(lead, static_cast<unsigned char>(bytes[i + 1])) : 0;
        if (c == 0) {
            ++i;
            continue;
        }
        i += 2;
        // The table's characters lie at U+00A4 and above, below U+10000: two or three
        // UTF-8 bytes.
        if (c < 0x800) {
            *to++ = static_cast<char>(0xC0 | (c >> 6));
        } else {
            *to++ = static_cast<char>(0xE0 | (c >> 12));
            *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        *to++ = static_cast<char>(0x80 | (c & 0x3F));
        if (!is_space(c)) kept = to;
    }
    out.resize(start + static_cast<std::size_t>(kept - begin));
}

}  // namespace velmor::mapgis::gb2312
