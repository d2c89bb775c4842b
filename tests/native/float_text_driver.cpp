// Writes doubles as the module's float text does, for tests that compare it with the
// interpreter's repr() and json.dumps (tests/test_float_text_native.py); built once as
// the module is and once with VELMOR_FLOAT_TEXT_NO_SIMD, so that the word-at-a-time
// road machines without SSE2 take is checked too.
//
// Reads one double per line as the hexadecimal digits of its bits; prints per double
// one line: repr's text, a blank, the JSON text.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "core/float_text.hpp"
#include "core/json_text.hpp"

int main() {
    std::string line;
    char repr[velmor::float_repr_capacity];
    char json[velmor::json::real_capacity];
    while (std::getline(std::cin, line)) {
        const double x = std::bit_cast<double>(static_cast<std::uint64_t>(std::stoull(line, nullptr, 16)));
        const char* repr_end = velmor::write_float_repr(x, repr);
        const char* json_end = velmor::json::write_real(json, x);
        std::printf("%.*s %.*s\n", static_cast<int>(repr_end - repr), repr, static_cast<int>(json_end - json), json);
    }
    return 0;
}
