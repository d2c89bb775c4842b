#include "gbk_text.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "double_byte_text.hpp"
#include "gb2312_text.hpp"

namespace velmor::mapgis::gbk {
namespace {

// A pair within the GB2312 table's range whose GBK character differs (0: none).
struct Change {
    std::uint8_t lead, trail;
    std::uint16_t character;
};
// The characters of one lead's pairs outside the GB2312 table's range: trails `first`
// to first + count - 1, kept in kOutside from `start` on.
struct Row {
    std::uint8_t first, count;
    std::uint16_t start;
};

#include "gbk_table.inc"

// The character of (lead, trail): a change where one is listed (the list is sorted),
// GB2312's where it maps the pair, otherwise that of the lead's row.
char32_t character(unsigned lead, unsigned trail) {
    const auto before = [](const Change& change, unsigned pair) {
        return static_cast<unsigned>(change.lead << 8 | change.trail) < pair;
    };
    const Change* change = std::lower_bound(std::begin(kChanges), std::end(kChanges), lead << 8 | trail, before);
    if (change != std::end(kChanges) && change->lead == lead && change->trail == trail) return change->character;
    if (const char32_t shared = gb2312::character(lead, trail)) return shared;
    const Row& row = kRows[lead - kFirstLead];
    const unsigned column = trail - row.first;
    return column < row.count ? kOutside[row.start + column] : 0;
}

using Utf8Pairs = double_byte::PairTable<kFirstLead, kLastLead, kFirstTrail, kLastTrail>;

const Utf8Pairs& utf8_pairs() {
    static const Utf8Pairs table(character);
    return table;
}

}  // namespace

void append_text(std::string_view piece, std::string& out) { double_byte::append_text(utf8_pairs(), piece, out); }

}  // namespace velmor::mapgis::gbk
