#include "angle_text.hpp"

#include <charconv>
#include <cmath>

#include "core/failure.hpp"
#include "core/float_text.hpp"
#include "core/unicode_classes.hpp"

namespace velmor::projection {
namespace {

using unicode::is_ascii_digit;
using unicode::is_decimal;
using unicode::is_space;

constexpr char32_t kDegreeSign = U'\u00B0';   // °
constexpr char32_t kDegreeHan = U'\u5EA6';    // 度
constexpr char32_t kPrime = U'\u2032';        // ′
constexpr char32_t kMinuteHan = U'\u5206';    // 分
constexpr char32_t kDoublePrime = U'\u2033';  // ″
constexpr char32_t kSecondHan = U'\u79D2';    // 秒

// A left-to-right reader over the code points of one text.
class Cursor {
public:
    explicit Cursor(std::u32string_view text) : text_(text) {}
    std::size_t pos() const { return pos_; }
    bool at_end() const { return pos_ == text_.size(); }
    char32_t peek() const { return at_end() ? U'\0' : text_[pos_]; }
    bool take(char32_t c) {
        if (at_end() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    bool take_either(char32_t a, char32_t b) { return take(a) || take(b); }
    void skip_spaces() {
        while (!at_end() && is_space(text_[pos_])) ++pos_;
    }
    // Consumes the run of characters for which `pred` holds; answers its length.
    template <class Pred>
    std::size_t take_run(Pred pred) {
        const std::size_t start = pos_;
        while (!at_end() && pred(text_[pos_])) ++pos_;
        return pos_ - start;
    }
    // Optional sign: answers whether it was "-".
    bool take_sign() {
        if (take(U'-')) return true;
        take(U'+');
        return false;
    }
    std::u32string_view slice(std::size_t from, std::size_t to) const { return text_.substr(from, to - from); }
    void reset(std::size_t p) { pos_ = p; }

private:
    std::u32string_view text_;
    std::size_t pos_ = 0;
};

bool is_ascii_digit_in(char32_t c, char32_t low, char32_t high) { return c >= low && c <= high; }

// "[0-3]?[0-9]{1,2}" over a whole run of ASCII digits (the text after the run cannot
// continue the number, so the run must be taken whole).
bool ascii_degree_run(std::u32string_view run) {
    if (run.size() == 3) return is_ascii_digit_in(run[0], U'0', U'3');
    return run.size() == 1 || run.size() == 2;
}

// "[0-3]?\d{1,2}" over a whole run of decimal digits.
bool marked_degree_run(std::u32string_view run) {
    if (run.size() == 3) return is_ascii_digit_in(run[0], U'0', U'3');
    return run.size() == 1 || run.size() == 2;
}

// "([0-5]?\d)|(60)" over a whole run of decimal digits.
bool marked_sixty_run(std::u32string_view run) {
    if (run.size() == 1) return true;
    if (run.size() != 2) return false;
    return is_ascii_digit_in(run[0], U'0', U'5') || run == U"60";
}

// "([0-5][0-9])|(60)" over exactly two ASCII digits.
bool compact_sixty_pair(std::u32string_view pair) {
    return is_ascii_digit_in(pair[0], U'0', U'5') || pair == U"60";
}

// int() of a run of decimal digits (at most three here).
long long integer_of(std::u32string_view digits) {
    long long v = 0;
    for (char32_t c : digits) v = v * 10 + unicode::decimal_value(c);
    return v;
}

// float() of "digits[.digits]" with any decimal digits, correctly rounded.
double float_of(std::u32string_view number) {
    const std::string ascii = unicode::ascii_digits(number);
    double v = 0.0;
    std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    return v;
}

// The decimal notation: "^\s*([+-]?)([0-3]?[0-9]{1,2}((\.\d*)|()))\s*(度|°)?\s*$".
struct DecimalMatch {
    bool negative;
    std::u32string_view number;  // group 2, unsigned
};

std::optional<DecimalMatch> match_decimal(std::u32string_view text) {
    Cursor in(text);
    in.skip_spaces();
    const bool negative = in.take_sign();
    const std::size_t start = in.pos();
    if (!ascii_degree_run(in.slice(start, start + in.take_run(is_ascii_digit)))) return std::nullopt;
    if (in.take(U'.')) in.take_run(is_decimal);
    const std::size_t end = in.pos();
    in.skip_spaces();
    in.take_either(kDegreeHan, kDegreeSign);
    in.skip_spaces();
    if (!in.at_end()) return std::nullopt;
    return DecimalMatch{negative, in.slice(start, end)};
}

struct DmsMatch {
    bool negative;
    long long degrees;
    long long minutes;
    double seconds;
};

// The compact notation:
// "^\s*([\-+]?)([0-3]?[0-9]{1,2})(([0-5][0-9])|(60))((([0-5][0-9])|(60))((\.\d*)|()))(度|°)?\s*$"
// The digits before any fraction form one ASCII run; minutes and seconds take its last
// four, so the degrees are the first run length - 4 digits (one to three).
std::optional<DmsMatch> match_compact(std::u32string_view text) {
    Cursor in(text);
    in.skip_spaces();
    const bool negative = in.take_sign();
    const std::size_t start = in.pos();
    const std::size_t run = in.take_run(is_ascii_digit);
    if (run < 5 || run > 7) return std::nullopt;
    const std::size_t degree_digits = run - 4;
    const auto degrees = in.slice(start, start + degree_digits);
    const auto minutes = in.slice(start + degree_digits, start + degree_digits + 2);
    const auto seconds_whole = in.slice(start + degree_digits + 2, start + run);
    if (!ascii_degree_run(degrees) || !compact_sixty_pair(minutes) || !compact_sixty_pair(seconds_whole))
        return std::nullopt;
    if (in.take(U'.')) in.take_run(is_decimal);
    const auto seconds = in.slice(start + degree_digits + 2, in.pos());
    in.take_either(kDegreeHan, kDegreeSign);
    in.skip_spaces();
    if (!in.at_end()) return std::nullopt;
    return DmsMatch{negative, integer_of(degrees), integer_of(minutes), float_of(seconds)};
}

// The marked notation:
// "^\s*([\-+]?)(([0-3]?\d{1,2})[°度])?((([0-5]?\d)|(60))[′分])?"
// "(((([0-5]?\d)|(60))((\.\d*)|()))[″秒])?\s*$"
// Each part is a digit run closed by its own mark, so a part is present exactly when
// its run is followed by its mark; absent parts count as 0.
std::optional<DmsMatch> match_marked(std::u32string_view text) {
    Cursor in(text);
    in.skip_spaces();
    DmsMatch m{in.take_sign(), 0, 0, 0.0};

    std::size_t start = in.pos();
    auto run = in.slice(start, start + in.take_run(is_decimal));
    if (!run.empty() && marked_degree_run(run) && in.take_either(kDegreeSign, kDegreeHan))
        m.degrees = integer_of(run);
    else
        in.reset(start);

    start = in.pos();
    run = in.slice(start, start + in.take_run(is_decimal));
    if (!run.empty() && marked_sixty_run(run) && in.take_either(kPrime, kMinuteHan))
        m.minutes = integer_of(run);
    else
        in.reset(start);

    start = in.pos();
    run = in.slice(start, start + in.take_run(is_decimal));
    if (!run.empty() && marked_sixty_run(run)) {
        if (in.take(U'.')) in.take_run(is_decimal);
        const auto seconds = in.slice(start, in.pos());
        if (in.take_either(kDoublePrime, kSecondHan))
            m.seconds = float_of(seconds);
        else
            in.reset(start);
    } else {
        in.reset(start);
    }

    in.skip_spaces();
    if (!in.at_end()) return std::nullopt;
    return m;
}

}  // namespace


Sexagesimal split_decimal_angle(std::u32string_view text) {
    const auto match = match_decimal(text);
    if (!match) fail("Invalid [deg] parameter.");
    const double value = float_of(match->number);
    // The pattern admits up to 399.99...; the unsigned value is what is range-checked.
    if (!(value <= 360.0))
        fail("[" + float_repr(value) + "] should be between [-360 \uFF5E +360] in [deg] parameter.");

    long long d = static_cast<long long>(std::floor(value));
    long long m = static_cast<long long>(std::floor((value - static_cast<double>(d)) * 60.0));
    double s = (value - static_cast<double>(d)) * 3600.0 - static_cast<double>(m) * 60.0;
    if (s >= 60.0) {
        s = s - 60.0;
        m += 1;
    }
    if (m >= 60) {
        m -= 60;
        d += 1;
    }
    return {match->negative, d, m, s};
}

std::string sexagesimal_text(const Sexagesimal& angle, std::optional<long long> digits) {
    const double seconds = digits ? round_to_digits(angle.seconds, *digits) : angle.seconds;
    std::string out = angle.negative ? "-" : "";
    out += std::to_string(angle.degrees);
    out += "\u00B0";
    out += std::to_string(angle.minutes);
    out += "\u2032";
    out += float_repr(seconds);
    out += "\u2033";
    return out;
}

double read_angle_text(std::u32string_view text) {
    double result;
    if (const auto decimal = match_decimal(text)) {
        result = float_of(decimal->number);
        if (decimal->negative) result = -result;
    } else {
        auto dms = match_compact(text);
        if (!dms) dms = match_marked(text);
        if (!dms) fail("Invalid [dms] parameter.");
        const double sign = dms->negative ? -1.0 : 1.0;
        result = sign * ((static_cast<double>(dms->degrees) + static_cast<double>(dms->minutes) / 60.0) +
                         dms->seconds / 3600.0);
    }
    if (!(std::fabs(result) <= 360.0))
        fail("[" + utf8_of(text) + "] should be between [-360 \uFF5E +360] in [dms] parameter.");
    return result;
}

}  // namespace velmor::projection
