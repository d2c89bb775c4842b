// GBK (code page 936) text fields decoded natively, as the interpreter's own gbk codec
// decodes them with errors "ignore", by the rule of double_byte_text.hpp. The table is
// generated from that codec by tools/gen_gbk_table.py, which also checks the rule
// against it; it holds only what GBK adds to GB2312 and takes the rest from the GB2312
// table.
#pragma once

#include <string>
#include <string_view>

namespace velmor::mapgis::gbk {

// Appends to `out` the UTF-8 text of what bytesToStr gives for a field with the
// interpreter's gbk codec, given `piece`, the field's bytes before its first zero byte:
// those bytes decoded, with trailing white space (as str.isspace counts it) removed.
void append_text(std::string_view piece, std::string& out);

}  // namespace velmor::mapgis::gbk
