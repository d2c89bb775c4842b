// Texts known when the module is compiled.
//
// The kit keeps one interned interpreter text per literal, found by the literal's
// address. That is only sound for string literals, whose address names one content
// for the life of the process; a text made at run time (a field name read from a file)
// may share its buffer with another text later, so it must never reach that table.
// Literal accepts string literals only, and the compiler enforces it: a run-time
// `const char*` or std::string does not convert.
#pragma once

#include <cstddef>

namespace velmor::kit {

class Literal {
public:
    template <std::size_t N>
    consteval Literal(const char (&text)[N]) : text_(text) {}  // NOLINT: implicit by design

    const char* c_str() const { return text_; }

private:
    const char* text_;
};

}  // namespace velmor::kit
