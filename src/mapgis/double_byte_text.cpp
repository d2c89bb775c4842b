#include "double_byte_text.hpp"

#include "core/unicode_classes.hpp"

namespace velmor::mapgis::double_byte {
namespace {

// White space as str.isspace counts it, for a character below 0x80.
bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F); }

}  // namespace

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

}  // namespace velmor::mapgis::double_byte
