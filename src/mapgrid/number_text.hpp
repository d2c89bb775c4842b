// The text of a sheet number as `map` writes it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "decimal_text.hpp"

namespace velmor::mapgrid {

// A sheet number as `map` writes it: one byte a character, in a buffer that holds every
// number of the series, so that writing one allocates nothing and it becomes the
// interpreter's text in one copy. A class's own letters beyond U+00FF, or the longer
// parent number a script's `map` may return, move it to code points.
class NumberText {
public:
    NumberText() = default;

    void push(char32_t c) {
        if (c < 0x80 && has_room(1))
            bytes_[size_++] = static_cast<char>(c);
        else
            push_slowly(c);
    }
    void append(std::string_view ascii) {
        if (has_room(ascii.size())) {
            std::memcpy(bytes_ + size_, ascii.data(), ascii.size());
            size_ += ascii.size();
        } else {
            for (char c : ascii) push_slowly(static_cast<unsigned char>(c));
        }
    }
    void append(std::u32string_view code) {
        for (char32_t c : code) push(c);
    }
    // "{:0>Nd}" of an integer (width 0: its plain decimal text).
    void append_decimal(long long value, int width = 0) {
        if (value >= 0 && value < 10000 && width <= 4 && has_room(4)) {
            const char* end =
                put_small_decimal(bytes_ + size_, static_cast<unsigned>(value), static_cast<unsigned>(width));
            size_ = static_cast<std::size_t>(end - bytes_);
            return;
        }
        append(PaddedDecimal(value, width).view());
    }

    // Writes a number of a standard class's one pass into an empty text: ASCII, short
    // enough for its buffer (kStandardLength), so that no piece asks for room, and with no
    // padded number wider than its width (zones and places of two digits, rows and columns
    // of their scale's digits), so that only plain numbers are measured. Its position is its own,
    // which the compiler keeps in a register, where the text's own would be read again
    // after every byte stored (a byte store may change anything); the text takes the
    // length when the writer is done.
    class AsciiWriter {
    public:
        explicit AsciiWriter(NumberText& text) : text_(text), at_(text.bytes_) {}
        ~AsciiWriter() { text_.size_ = static_cast<std::size_t>(at_ - text_.bytes_); }
        AsciiWriter(const AsciiWriter&) = delete;
        AsciiWriter& operator=(const AsciiWriter&) = delete;

        void push(char32_t c) { *at_++ = static_cast<char>(c); }
        void append(char c) { *at_++ = c; }
        void append(std::string_view ascii) {
            std::memcpy(at_, ascii.data(), ascii.size());
            at_ += ascii.size();
        }
        void append_decimal(long long value, int width = 0) {
            const auto v = static_cast<unsigned>(value);
            if (width == 2)
                at_ = put_two_digits(at_, v);
            else
                at_ = put_digits(at_, v, width > 0 ? static_cast<unsigned>(width) : digit_count(v));
        }

    private:
        NumberText& text_;
        char* at_;
    };
    // The longest number a standard class's one pass writes: "SJ-47-144-(64)-d-9-4-4".
    static constexpr std::size_t kStandardLength = 22;

    // One byte a character (Latin-1), unless code_points() holds the text.
    bool narrow() const { return !wide_mode_; }
    std::string_view bytes() const { return {bytes_, size_}; }
    // Copies the bytes of a narrow text to `out`, which has room for exactly them: in two
    // overlapping pieces of the widest size that fits (the buffer holds at most two of
    // 16), where the library's copy would cost a call.
    void copy_bytes(char* out) const {
        const std::size_t n = size_;
        const auto pieces = [&](auto piece) {
            constexpr std::size_t k = sizeof piece;
            std::memcpy(&piece, bytes_, k);
            std::memcpy(out, &piece, k);
            std::memcpy(&piece, bytes_ + n - k, k);
            std::memcpy(out + n - k, &piece, k);
        };
        if (n >= 16)
            pieces(std::array<char, 16>{});
        else if (n >= 8)
            pieces(std::uint64_t{});
        else if (n >= 4)
            pieces(std::uint32_t{});
        else
            for (std::size_t i = 0; i < n; ++i) out[i] = bytes_[i];
    }
    // The largest character of a narrow text is below U+0080 unless this says so.
    bool latin1() const { return latin1_; }
    std::u32string_view code_points() const { return wide_; }
    // The text as code points, whichever way it is held.
    std::u32string to_code_points() const {
        if (wide_mode_) return wide_;
        std::u32string out(size_, U'\0');
        for (std::size_t i = 0; i < size_; ++i) out[i] = static_cast<unsigned char>(bytes_[i]);
        return out;
    }

private:
    static constexpr std::size_t kCapacity = 32;
    bool has_room(std::size_t count) const { return !wide_mode_ && count <= kCapacity - size_; }
    void push_slowly(char32_t c);

    // A standard number and the three bytes its last four-digit store may write past it.
    static_assert(kStandardLength + 3 <= kCapacity);

    // The two characters of each number 0..99, the tens first in memory order on a
    // little-endian processor.
    static constexpr std::array<std::uint16_t, 100> kDigitPairs = [] {
        std::array<std::uint16_t, 100> pairs{};
        for (unsigned i = 0; i < 100; ++i) pairs[i] = static_cast<std::uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
        return pairs;
    }();

    // "{:0>Nd}" of a value below 10,000 (width at most 4) at `out`, which has room for four
    // bytes; its end. Every number of the series is one.
    static char* put_small_decimal(char* out, unsigned v, unsigned width) {
        const unsigned count = digit_count(v);
        return put_digits(out, v, count > width ? count : width);
    }
    static unsigned digit_count(unsigned v) { return v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1; }
    // The two digits of a value below 100.
    static char* put_two_digits(char* out, unsigned v) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, &kDigitPairs[v], 2);
        } else {
            out[0] = static_cast<char>('0' + v / 10);
            out[1] = static_cast<char>('0' + v % 10);
        }
        return out + 2;
    }
    // The last `length` (1 to 4) of the four digits of a value below 10,000, zero-padded:
    // made at once and stored in one piece, those before the first shifted out (the bytes
    // after the text are free room).
    static char* put_digits(char* out, unsigned v, unsigned length) {
        if constexpr (std::endian::native == std::endian::little) {
            std::uint32_t four = kDigitPairs[v / 100] | static_cast<std::uint32_t>(kDigitPairs[v % 100]) << 16;
            four >>= 8 * (4 - length);
            std::memcpy(out, &four, sizeof four);
        } else {
            for (unsigned i = length; i-- > 0; v /= 10) out[i] = static_cast<char>('0' + v % 10);
        }
        return out + length;
    }

    char bytes_[kCapacity];
    std::size_t size_ = 0;
    bool latin1_ = false;
    bool wide_mode_ = false;
    std::u32string wide_;
};

}  // namespace velmor::mapgrid
