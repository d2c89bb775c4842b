// WKT text: split into a name and a parenthesised body, keyword lookup, and the body
// tests of each text mode, each a linear scan accepting what its pattern accepts:
//
//   split          [\s]*([^\(\)]*)[\s]*(\([\s\S]+\))            (re.search)
//   single vertex  ^\(([^\(,\)]*)\)$                              -> getPoint
//   vertex list    ^\(([^\(\)]*)\)$                               -> getLineString
//   ring list      ^\(\s*((\([^\(\)]+\)\s*,?\s*)*)\s*\)$          -> getPolygon
//   members        a member keyword (Point, MultiPoint, LineString, MultiLineString,
//                  Polygon, MultiPolygon; any letter case), white space, optionally a
//                  dimension word (Z, M, ZM) after white space, then a balanced
//                  parenthesised body with content                (left to right)
//   polygon list   (\(\s*(\([^\(\)]+\)\s*,?\s*)+\s*\))            (re.findall)
//
// The patterns as regular expressions backtrack exponentially on rings separated by
// blank runs and polynomially on long blank runs; these scans look at every character a
// bounded number of times. An anchored test fits only with a non-empty first group.
#include <algorithm>
#include <cstring>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "core/failure.hpp"
#include "text_reading.hpp"
#include "text_scan.hpp"

namespace velmor::geometry {
namespace {

using scan::is_space;
using scan::Text;
using scan::next_paren;
using scan::skip_spaces;

constexpr std::size_t npos = static_cast<std::size_t>(-1);

std::uint32_t u32(std::size_t v) { return static_cast<std::uint32_t>(v); }

// ---------------------------------------------------------------------------
// Split and keyword

struct Split {
    std::size_t name_begin, name_end;  // the name, leading white space dropped
    std::size_t body_begin, body_end;  // "(" ... ")", both included
};

// The body runs from the first "(" to the last ")" of the text; the name from after
// the last ")" before that "(" (and the white space after it) up to the "(".
template <class Char>
std::optional<Split> split(Text<Char> text) {
    const std::size_t open = text.find(Char('('));
    if (open == npos) return std::nullopt;
    const std::size_t close = text.rfind(Char(')'));
    if (close == npos || close < open + 2) return std::nullopt;
    const std::size_t stray = open == 0 ? npos : text.rfind(Char(')'), open - 1);
    const std::size_t name_begin = skip_spaces(text, stray == npos ? 0 : stray + 1);
    return Split{name_begin, open, open, close + 1};
}

// str.upper() of a word, as far as it can give one of the keywords: ASCII letters and
// the few other characters whose upper case is made of keyword letters. Nothing for any
// other word.
template <class Char>
std::optional<std::string> upper_keyword(Text<Char> word) {
    constexpr std::size_t longest = 18;  // GEOMETRYCOLLECTION
    std::string out;
    for (const char32_t c : word) {
        if (c >= U'a' && c <= U'z') out.push_back(static_cast<char>(c - U'a' + U'A'));
        else if (c >= U'A' && c <= U'Z') out.push_back(static_cast<char>(c));
        else if (c == U'\u00DF') out += "SS";                      // ß
        else if (c == U'\u0131') out.push_back('I');               // dotless i
        else if (c == U'\u017F') out.push_back('S');               // long s
        else if (c == U'\uFB05' || c == U'\uFB06') out += "ST";    // ligatures ſt, st
        else return std::nullopt;
        if (out.size() > longest) return std::nullopt;
    }
    return out;
}

struct Keyword {
    std::string_view text;
    GeometryKind kind;
};

constexpr std::array<Keyword, 7> kKeywords{{
    {"POINT", GeometryKind::Point},
    {"MULTIPOINT", GeometryKind::MultiPoint},
    {"LINESTRING", GeometryKind::LineString},
    {"MULTILINESTRING", GeometryKind::MultiLineString},
    {"POLYGON", GeometryKind::Polygon},
    {"MULTIPOLYGON", GeometryKind::MultiPolygon},
    {"GEOMETRYCOLLECTION", GeometryKind::GeometryCollection},
}};

bool mode_knows(TextMode mode, GeometryKind kind) {
    switch (mode) {
        case TextMode::Detection: return true;
        case TextMode::PointFamily:
            return kind == GeometryKind::Point || kind == GeometryKind::MultiPoint ||
                   kind == GeometryKind::GeometryCollection;
        case TextMode::LineFamily:
            return kind == GeometryKind::LineString || kind == GeometryKind::MultiLineString ||
                   kind == GeometryKind::GeometryCollection;
        case TextMode::PolygonFamily:
            return kind == GeometryKind::Polygon || kind == GeometryKind::MultiPolygon ||
                   kind == GeometryKind::GeometryCollection;
    }
    return false;
}

// The type the name gives: None for a blank name (the simple form); the keyword is the
// name's first white-space-delimited word, upper-cased.
template <class Char>
GeometryKind keyword_type(Text<Char> name, TextMode mode) {
    if (skip_spaces(name, 0) == name.size()) return GeometryKind::None;
    std::size_t end = 0;
    while (end < name.size() && !is_space(name[end])) ++end;
    const auto keyword = upper_keyword(name.substr(0, end));
    if (keyword) {
        for (const Keyword& k : kKeywords)
            if (k.text == *keyword && mode_knows(mode, k.kind)) return k.kind;
    }
    fail(std::string(message::invalid_type));
}

// ---------------------------------------------------------------------------
// Body tests. `body` is the body alone; spans are offsets into it.

struct Group {
    std::size_t begin, end;
};

// ^\(([^\(,\)]*)\)$ with a non-empty group.
template <class Char>
std::optional<Group> single_vertex(Text<Char> body) {
    const Text<Char> inner = body.substr(1, body.size() - 2);
    if (inner.empty()) return std::nullopt;
    for (const char32_t c : inner)
        if (c == U'(' || c == U')' || c == U',') return std::nullopt;
    return Group{1, body.size() - 1};
}

// ^\(([^\(\)]*)\)$ with a non-empty group.
template <class Char>
std::optional<Group> vertex_list(Text<Char> body) {
    if (body.size() <= 2 || !scan::no_paren(body, 1, body.size() - 1)) return std::nullopt;
    return Group{1, body.size() - 1};
}

// ^\(\s*((\([^\(\)]+\)\s*,?\s*)*)\s*\)$ with at least one ring. The group runs from the
// first ring to the closing parenthesis (white space after the last ring included).
template <class Char>
std::optional<Group> ring_list(Text<Char> body) {
    const std::size_t last = body.size() - 1;
    const std::size_t first = skip_spaces(body, 1);
    std::size_t i = first;
    std::size_t rings = 0;
    while (i < last) {
        if (body[i] != U'(') return std::nullopt;
        const std::size_t close = next_paren(body, i + 1);
        if (close >= last || body[close] != U')' || close == i + 1) return std::nullopt;
        ++rings;
        i = skip_spaces(body, close + 1);
        if (body[i] == U',') i = skip_spaces(body, i + 1);
    }
    if (rings == 0) return std::nullopt;
    return Group{first, last};
}

// Whether the text at `i` reads `word` (lower-case ASCII) in any letter case, as the
// interpreter's IGNORECASE compares: 'i' also matches U+0130 and U+0131, 's' U+017F.
template <class Char>
bool word_at(Text<Char> text, std::size_t i, std::string_view word) {
    if (text.size() - i < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        const char32_t c = text[i + k];
        const char32_t lower = static_cast<char32_t>(word[k]);
        if (c == lower || c == lower - U'a' + U'A') continue;
        if (lower == U'i' && (c == U'\u0130' || c == U'\u0131')) continue;
        if (lower == U's' && c == U'\u017F') continue;
        return false;
    }
    return true;
}

constexpr std::array<std::string_view, 6> kMemberWords{
    "point", "multipoint", "linestring", "multilinestring", "polygon", "multipolygon"};
constexpr std::array<std::string_view, 3> kDimensionWords{"zm", "z", "m"};

// The length of the member keyword at `i`, or 0.
template <class Char>
std::size_t member_word_at(Text<Char> text, std::size_t i) {
    const char32_t c = text[i] | 0x20;  // every keyword starts with p, m or l
    if (c != U'p' && c != U'm' && c != U'l') return 0;
    for (const std::string_view word : kMemberWords)
        if (word_at(text, i, word)) return word.size();
    return 0;
}

// The "(" of a member whose keyword ends at `j`: white space, then the parenthesis, or
// white space, a dimension word, white space and the parenthesis.
template <class Char>
std::size_t member_open_paren(Text<Char> body, std::size_t j) {
    const std::size_t after_space = skip_spaces(body, j);
    if (after_space < body.size() && body[after_space] == U'(') return after_space;
    if (after_space == j) return npos;
    for (const std::string_view word : kDimensionWords) {
        if (!word_at(body, after_space, word)) continue;
        const std::size_t k = skip_spaces(body, after_space + word.size());
        if (k < body.size() && body[k] == U'(') return k;
    }
    return npos;
}

// `at` is the position of the body in the text `matches` knows.
template <class Char>
std::vector<Group> collection_members(Text<Char> body, ParenMatches<Char>& matches, std::size_t at) {
    std::vector<Group> members;
    std::size_t i = 0;
    while (i < body.size()) {
        if constexpr (sizeof(Char) == 1) {
            // Every member keyword starts with an ASCII letter, and every ASCII letter
            // has the bit 0x40, which digits, blanks and punctuation lack: characters
            // without it are no member's start, eight (or sixteen) at a time.
#if defined(__SSE2__)
            if (body.size() - i >= 16) {
                const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(body.data() + i));
                const __m128i letter_bit = _mm_set1_epi8(0x40);
                if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(chars, letter_bit), letter_bit)) == 0) {
                    i += 16;
                    continue;
                }
            }
#endif
            if (body.size() - i >= 8) {
                std::uint64_t word;
                std::memcpy(&word, body.data() + i, 8);
                if ((word & 0x4040404040404040ULL) == 0) {
                    i += 8;
                    continue;
                }
            }
        }
        const std::size_t word = member_word_at(body, i);
        if (word == 0) {
            ++i;
            continue;
        }
        const std::size_t open = member_open_paren(body, i + word);
        if (open != npos) {
            const std::size_t matched = matches.close_of(at + open);
            const std::size_t close = matched == npos ? npos : matched - at;
            if (close != npos && close < body.size() && close >= open + 2) {
                members.push_back({i, close + 1});
                i = close + 1;
                continue;
            }
        }
        ++i;
    }
    return members;
}

// (\(\s*(\([^\(\)]+\)\s*,?\s*)+\s*\)), every non-overlapping occurrence.
template <class Char>
std::vector<Group> polygon_list(Text<Char> body) {
    std::vector<Group> polygons;
    std::size_t i = 0;
    while (i < body.size()) {
        if (body[i] != U'(') {
            ++i;
            continue;
        }
        std::size_t j = skip_spaces(body, i + 1);
        std::size_t rings = 0;
        bool found = false;
        while (j < body.size()) {
            if (body[j] == U'(') {
                const std::size_t close = next_paren(body, j + 1);
                if (close >= body.size() || body[close] != U')' || close == j + 1) break;
                ++rings;
                j = skip_spaces(body, close + 1);
                if (j < body.size() && body[j] == U',') j = skip_spaces(body, j + 1);
                continue;
            }
            found = body[j] == U')' && rings > 0;
            break;
        }
        if (found) {
            polygons.push_back({i, j + 1});
            i = j + 1;
        } else {
            ++i;
        }
    }
    return polygons;
}

// ---------------------------------------------------------------------------
// The modes

enum class Test { SingleVertex, VertexList, RingList, Members, PolygonList };

struct AnchoredRule {
    GeometryKind default_type;
    std::array<GeometryKind, 2> admits;
};

struct Step {
    Test test;
    AnchoredRule rule{};
};

using K = GeometryKind;

constexpr std::array<Step, 5> kDetection{{
    {Test::SingleVertex, {K::Point, {K::Point, K::Point}}},
    {Test::VertexList, {K::LineString, {K::MultiPoint, K::LineString}}},
    {Test::RingList, {K::Polygon, {K::MultiLineString, K::Polygon}}},
    {Test::Members},
    {Test::PolygonList},
}};
constexpr std::array<Step, 3> kPointFamily{{
    {Test::SingleVertex, {K::Point, {K::Point, K::Point}}},
    {Test::VertexList, {K::MultiPoint, {K::MultiPoint, K::MultiPoint}}},
    {Test::Members},
}};
constexpr std::array<Step, 3> kLineFamily{{
    {Test::VertexList, {K::LineString, {K::LineString, K::LineString}}},
    {Test::RingList, {K::MultiLineString, {K::MultiLineString, K::MultiLineString}}},
    {Test::Members},
}};
constexpr std::array<Step, 3> kPolygonFamily{{
    {Test::RingList, {K::Polygon, {K::Polygon, K::Polygon}}},
    {Test::Members},
    {Test::PolygonList},
}};

std::span<const Step> steps_of(TextMode mode) {
    switch (mode) {
        case TextMode::Detection: return kDetection;
        case TextMode::PointFamily: return kPointFamily;
        case TextMode::LineFamily: return kLineFamily;
        case TextMode::PolygonFamily: return kPolygonFamily;
    }
    return {};
}

template <class Char>
std::optional<Group> anchored(Test test, Text<Char> body) {
    switch (test) {
        case Test::SingleVertex: return single_vertex(body);
        case Test::VertexList: return vertex_list(body);
        case Test::RingList: return ring_list(body);
        default: return std::nullopt;
    }
}

}  // namespace

template <class Char>
std::size_t ParenMatches<Char>::close_of(std::size_t open) {
    if (close_.empty()) {
        close_.assign(whole_.size(), std::numeric_limits<std::uint32_t>::max());
        std::vector<std::uint32_t> opened;
        for (std::size_t i = 0; i < whole_.size(); ++i) {
            if (whole_[i] == U'(') {
                opened.push_back(u32(i));
            } else if (whole_[i] == U')' && !opened.empty()) {
                close_[opened.back()] = u32(i);
                opened.pop_back();
            }
        }
    }
    const std::uint32_t close = close_[open];
    return close == std::numeric_limits<std::uint32_t>::max() ? npos : close;
}

template <class Char>
TextReading read_wkt(Text<Char> text, TextMode mode, ParenMatches<Char>& matches, std::size_t offset) {
    const auto parts = split(text);
    if (!parts) fail(std::string(message::invalid_coordinates));
    GeometryKind type = keyword_type(text.substr(parts->name_begin, parts->name_end - parts->name_begin), mode);
    const std::size_t base = parts->body_begin;
    const Text<Char> body = text.substr(base, parts->body_end - base);

    TextReading reading;
    for (const Step& step : steps_of(mode)) {
        if (step.test == Test::Members) {
            const std::vector<Group> members = collection_members(body, matches, offset + base);
            if (members.empty()) continue;
            reading.is_collection = true;
            reading.type = GeometryKind::GeometryCollection;
            for (const Group& g : members) reading.members.push_back({u32(base + g.begin), u32(base + g.end)});
            return reading;
        }
        if (step.test == Test::PolygonList) {
            const std::vector<Group> polygons = polygon_list(body);
            if (polygons.empty()) continue;
            reading.type = GeometryKind::MultiPolygon;
            reading.parse.parser = CoordinateParse::Parser::MultiPolygon;
            for (const Group& g : polygons) reading.parse.polygons.push_back({u32(base + g.begin), u32(base + g.end)});
            return reading;
        }
        const auto group = anchored(step.test, body);
        if (!group) continue;
        if (type == GeometryKind::None) type = step.rule.default_type;
        if (type != step.rule.admits[0] && type != step.rule.admits[1]) fail(std::string(message::invalid_type));
        reading.type = type;
        reading.parse.span = {u32(base + group->begin), u32(base + group->end)};
        reading.parse.parser = step.test == Test::SingleVertex ? CoordinateParse::Parser::Point
                               : step.test == Test::VertexList ? CoordinateParse::Parser::LineString
                                                               : CoordinateParse::Parser::Polygon;
        return reading;
    }
    fail(std::string(message::invalid_coordinates));
}

template class ParenMatches<char8_t>;
template class ParenMatches<char32_t>;
template TextReading read_wkt<char8_t>(Text<char8_t>, TextMode, ParenMatches<char8_t>&, std::size_t);
template TextReading read_wkt<char32_t>(Text<char32_t>, TextMode, ParenMatches<char32_t>&, std::size_t);

}  // namespace velmor::geometry
