// "{:0>Nd}" of an integer, as the sheet numbers write their rows, columns and places.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace velmor::mapgrid {

// The text of `value` padded with zeros to `width` characters, the zeros before a minus
// sign, where the format puts its fill.
class PaddedDecimal {
public:
    static constexpr int kMaxWidth = 8;  // wider than any number of the series needs

    PaddedDecimal(long long value, int width);
    std::string_view view() const { return {text_.data() + start_, text_.size() - start_}; }

private:
    std::array<char, 20 + 1 + kMaxWidth> text_;  // the digits of any long long, a sign, the fill
    std::size_t start_;
};

}  // namespace velmor::mapgrid
