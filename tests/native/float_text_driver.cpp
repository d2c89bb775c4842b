// Writes doubles as the module's float text does, for tests that compare it with the
// interpreter's repr() and json.dumps (tests/test_float_text_native.py); built once as
// the module is and once with VELMOR_FLOAT_TEXT_NO_SIMD, so that the word-at-a-time
// method machines without SSE2 use is checked too.
//
// Reads one double per line as the hexadecimal digits of its bits. Prints per double
// one line: repr's text, a blank, the JSON text. Then, for each listed-pairs writer the
// build and the processor have ("portable", "wide"), the doubles taken two by two as
// pairs, walked forwards and then backwards: per pair a line of the writer's name, a
// tab and the pair's text.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "core/float_text.hpp"
#include "core/json_pair_list.hpp"
#include "core/json_text.hpp"

namespace {

void print_pairs(const char* name, velmor::json::ListedPairsWriter writer, const std::vector<double>& values) {
    const std::size_t n = values.size() / 2;
    if (n == 0) return;
    const auto* first = reinterpret_cast<const unsigned char*>(values.data());
    const std::ptrdiff_t pair = 2 * sizeof(double);
    for (const bool backwards : {false, true}) {
        std::vector<char> text(velmor::json::listed_pairs_room(n));
        std::vector<std::uint32_t> ends(n);
        const unsigned char* start = backwards ? first + static_cast<std::ptrdiff_t>(n - 1) * pair : first;
        const char* end = writer(text.data(), start, backwards ? -pair : pair, n,
                                 reinterpret_cast<unsigned char*>(ends.data()), 7);
        if (static_cast<std::uint32_t>(end - text.data()) + 7 != ends[n - 1]) std::printf("%s\tbad end\n", name);
        std::uint32_t from = 7;
        for (std::size_t k = 0; k < n; ++k) {
            std::printf("%s\t%.*s\n", name, static_cast<int>(ends[k] - from), text.data() + from - 7);
            from = ends[k];
        }
    }
}

}  // namespace

int main() {
    std::string line;
    std::vector<double> values;
    char repr[velmor::float_repr_capacity];
    char json[velmor::json::real_capacity];
    while (std::getline(std::cin, line)) {
        const double x = std::bit_cast<double>(static_cast<std::uint64_t>(std::stoull(line, nullptr, 16)));
        values.push_back(x);
        const char* repr_end = velmor::write_float_repr(x, repr);
        const char* json_end = velmor::json::write_real(json, x);
        std::printf("%.*s %.*s\n", static_cast<int>(repr_end - repr), repr, static_cast<int>(json_end - json), json);
    }
    print_pairs("portable", velmor::json::listed_pairs_detail::portable_writer(), values);
    if (const auto wide = velmor::json::listed_pairs_detail::wide_writer()) print_pairs("wide", wide, values);
    return 0;
}
