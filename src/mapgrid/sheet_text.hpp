// Reading sheet-number texts code point by code point.
//
// Sheet numbers are matched as the interpreter's `re` would match their patterns with
// IGNORECASE and MULTILINE: `\s` is str.isspace, `\d` any Unicode decimal digit, letter
// classes admit the few extra characters of unicode_case.hpp, "." stops only at "\n"
// and "^"/"$" stand at line starts and ends. Every pattern here is a fixed sequence of
// disjoint pieces (white space, a hyphen, a letter, a digit run), so a single left-to-
// right pass decides it; the scanners never back up further than one optional piece.
#pragma once

#include "core/utf8_text.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include "core/unicode_case.hpp"
#include "core/unicode_classes.hpp"

namespace velmor::mapgrid {

// str.isspace and the decimal value of a character, answered in line for ASCII.
inline bool is_space(char32_t c) {
    if (c < 0x80) return c == U' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    return unicode::is_space(c);
}
inline int decimal_value(char32_t c) {
    if (c < 0x80) return c >= U'0' && c <= U'9' ? static_cast<int>(c - U'0') : -1;
    return unicode::decimal_value(c);
}
inline bool is_decimal(char32_t c) { return decimal_value(c) >= 0; }

class Cursor {
public:
    explicit Cursor(std::u32string_view text, std::size_t pos = 0) : text_(text), pos_(pos) {}

    std::size_t pos() const { return pos_; }
    bool at_end() const { return pos_ >= text_.size(); }
    char32_t peek() const { return at_end() ? U'\0' : text_[pos_]; }
    void advance() { ++pos_; }

    bool take(char32_t c) {
        if (at_end() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    // `\s*`
    void skip_spaces() {
        while (!at_end() && is_space(text_[pos_])) ++pos_;
    }
    // One character of an IGNORECASE class of ASCII letters from `low` to `high`
    // (lower case); answers the character as typed, or '\0' without moving.
    char32_t take_letter(char low, char high) {
        if (at_end()) return U'\0';
        const char folded = unicode::ignorecase_ascii_letter(text_[pos_]);
        if (folded < low || folded > high || folded == '\0') return U'\0';
        return text_[pos_++];
    }
    // One ASCII digit from `low` to `high`; answers it, or '\0' without moving.
    char32_t take_ascii_digit(char32_t low, char32_t high) {
        if (at_end() || text_[pos_] < low || text_[pos_] > high) return U'\0';
        return text_[pos_++];
    }
    // A run of Unicode decimal digits (`\d+`, greedy); answers its length.
    std::size_t take_decimal_run() {
        const std::size_t start = pos_;
        while (!at_end() && is_decimal(text_[pos_])) ++pos_;
        return pos_ - start;
    }
    // Exactly `count` decimal digits (`\d{count}`); answers whether they were there.
    bool take_decimals(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, ++pos_)
            if (at_end() || !is_decimal(text_[pos_])) return false;
        return true;
    }
    std::u32string_view slice(std::size_t from, std::size_t to) const { return text_.substr(from, to - from); }
    // The text from here to the end of the line (`.*` with MULTILINE: up to "\n").
    std::u32string_view rest_of_line() const {
        const std::size_t end = text_.find(U'\n', pos_);
        return text_.substr(pos_, (end == std::u32string_view::npos ? text_.size() : end) - pos_);
    }

private:
    std::u32string_view text_;
    std::size_t pos_;
};

// str.strip(): white space removed at both ends.
std::u32string_view strip(std::u32string_view text);

// int() of a run of Unicode decimal digits (at most four here).
long long digits_value(std::u32string_view digits);

// Appends "{:0>Nd}" of an integer (width 0: its plain decimal text).
void append_decimal(std::u32string& out, long long value, int width = 0);

}  // namespace velmor::mapgrid
