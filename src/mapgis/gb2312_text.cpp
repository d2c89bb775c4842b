/*
 * Decodes GB2312 text through a UTF-8 pair table built once from the generated code-point table,
 * and offers the single-pair lookup that builds that table.
 */
#include "gb2312_text.hpp"

#include <cstdint>

#include "double_byte_text.hpp"

namespace velmor::mapgis::gb2312 {
namespace {

#include "gb2312_table.inc"

using Utf8Pairs = double_byte::PairTable<kFirstLead, kLastLead, kFirstTrail, kLastTrail>;

const Utf8Pairs& utf8_pairs() {
    // Built on first use; C++ initializes a function-local static only once, even across threads.
    static const Utf8Pairs table(character);
    return table;
}

}  // namespace

char32_t character(unsigned lead, unsigned trail) {
    const unsigned row = lead - kFirstLead;
    const unsigned column = trail - kFirstTrail;
    // Unsigned subtraction wraps a lead or trail below its first value into a large number, so one
    // comparison rejects both ends of the range and gives 0.
    return row <= kLastLead - kFirstLead && column <= kLastTrail - kFirstTrail ? kPairs[row][column] : 0;
}

void append_text(std::string_view piece, std::string& out) { double_byte::append_text(utf8_pairs(), piece, out); }

}  // namespace velmor::mapgis::gb2312
