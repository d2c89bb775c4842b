// Reads attribute records from standard input and prints what the plain C++ decoder
// makes of them, for tests that compare it with the interpreter's own struct and
// format (tests/test_vector_attribute_decoding.py).
//
// One record per line: the field count, then per field its type code, stored size and
// decimal count, then the record's bytes after the skipped byte, in hexadecimal ("-"
// for none). Per field one output line: "bytes <hex>", "unsigned <n>", "integer <n>",
// "real <hex of the double's bits>", "text <text>" or "truth 0|1"; a failure prints
// "error <message>" and ends the record. Each record ends with a line "end".
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "mapgis/attribute_record.hpp"

namespace attributes = velmor::mapgis::attributes;

namespace {

std::vector<unsigned char> from_hex(const std::string& hex) {
    std::vector<unsigned char> bytes;
    if (hex == "-") return bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

void print_hex(std::span<const unsigned char> bytes) {
    if (bytes.empty()) std::printf("-");
    for (unsigned char b : bytes) std::printf("%02x", b);
}

void print(const attributes::Value& value) {
    using Kind = attributes::Value::Kind;
    switch (value.kind) {
        case Kind::Bytes: std::printf("bytes "); print_hex(value.bytes); break;
        case Kind::Unsigned: std::printf("unsigned %" PRId64, value.integer); break;
        case Kind::Integer: std::printf("integer %" PRId64, value.integer); break;
        case Kind::Real: std::printf("real %016" PRIx64, std::bit_cast<std::uint64_t>(value.real)); break;
        case Kind::Text: std::printf("text %.*s", static_cast<int>(value.text.size()), value.text.data()); break;
        case Kind::Truth: std::printf("truth %d", value.truth ? 1 : 0); break;
    }
    std::printf("\n");
}

}  // namespace

int main() {
    std::string line;
    attributes::TextBuffer buffer;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::size_t count = 0;
        in >> count;
        std::vector<attributes::FieldPlan> fields;
        for (std::size_t i = 0; i < count; ++i) {
            long long code = 0, size = 0;
            unsigned decimal = 0;
            in >> code >> size >> decimal;
            fields.push_back(attributes::plan_field(code, size, decimal));
        }
        std::string hex;
        in >> hex;
        const std::vector<unsigned char> record = from_hex(hex);
        try {
            attributes::decode_record(record, fields, buffer,
                                      [](std::size_t, const attributes::Value& value) { print(value); });
        } catch (const velmor::Failure& failure) {
            std::printf("error %s\n", failure.message.c_str());
        }
        std::printf("end\n");
        std::fflush(stdout);
    }
    return 0;
}
