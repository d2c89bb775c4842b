// GB2312 text fields decoded natively, as the interpreter's own gb2312 codec decodes
// them with errors "ignore", by the rule of double_byte_text.hpp (the table is generated
// from that codec by tools/gen_gb2312_table.py, which also checks the rule against it).
#pragma once

#include <string>
#include <string_view>

namespace velmor::mapgis::gb2312 {

// Appends to `out` the UTF-8 text of what bytesToStr gives for a field with the
// interpreter's gb2312 codec, given `piece`, the field's bytes before its first zero
// byte: those bytes decoded, with trailing white space (as str.isspace counts it)
// removed.
void append_text(std::string_view piece, std::string& out);

// The character the gb2312 codec decodes the pair (lead, trail) to; 0 where it maps
// none (the GBK table takes what it shares with GB2312 from here).
char32_t character(unsigned lead, unsigned trail);

}  // namespace velmor::mapgis::gb2312
