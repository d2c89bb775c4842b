// GB2312 text fields decoded natively, as the interpreter's own gb2312 codec decodes
// them with errors "ignore" (the table is generated from that codec by
// tools/gen_gb2312_table.py, which also checks the decoding rule below against it).
//
// The rule: a byte below 0x80 is that character; a lead byte and the byte after it
// that the table maps are one character; any other byte (a pair the table does not
// map, a lead byte at the end) is dropped alone and decoding goes on with the next.
#pragma once

#include <string>
#include <string_view>

namespace velmor::mapgis::gb2312 {

// Appends to `out` the UTF-8 text of what bytesToStr gives for a field with the
// interpreter's gb2312 codec, given `piece`, the field's bytes before its first zero
// byte: those bytes decoded, with trailing white space (as str.isspace counts it)
// removed.
void append_text(std::string_view piece, std::string& out);

}  // namespace velmor::mapgis::gb2312
