// JSON text of lists of number pairs -- "[x, y], [x, y], " -- the bulk of what a
// GeoJSON export writes (the vertices of its lines and rings), in plain C++.
//
// Every pair is written with the separator after it, so that the texts of several can
// be copied in one piece; a list's writer gives the last separator back for its closing
// bracket. The numbers are json_text.hpp's (repr, or NaN and Infinity).
//
// Where the processor has 256-bit integer vectors (AVX2, asked of the processor once),
// the two numbers of a pair that both take the few-place method (few_place_text.hpp) have
// their digits made together, in the two halves of one vector; elsewhere each number is
// written by itself. Both writers give the same text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json_text.hpp"

namespace velmor::json {

// The most characters of "[x, y], ": floats have at most 24 (a sign, seventeen digits,
// the point and "e-308").
inline constexpr std::size_t longest_listed_pair = 2 * 24 + 6;
// Room for writing n listed pairs: their texts, and what a writer may write after the
// last as scratch.
constexpr std::size_t listed_pairs_room(std::size_t n) { return n * longest_listed_pair + 2 * real_capacity + 8; }

// "[x, y], " for n pairs at `out`, which has room for listed_pairs_room(n) characters;
// returns the end of the text. Pair k is the two doubles at pairs + k * stride (bytes,
// any alignment). When `ends` is not null, its k-th 32-bit word (native order, any
// alignment) receives `offset` plus the size of the text up to the end of pair k.
using ListedPairsWriter = char* (*)(char* out, const unsigned char* pairs, std::ptrdiff_t stride, std::size_t n,
                                    unsigned char* ends, std::uint32_t offset);
char* write_listed_pairs(char* out, const unsigned char* pairs, std::ptrdiff_t stride, std::size_t n,
                         unsigned char* ends, std::uint32_t offset);

namespace listed_pairs_detail {
// The writers this build has: the one for every processor, and the one with 256-bit
// vectors (nullptr where the build or the processor has none). For tests, which check
// each; write_listed_pairs takes the best.
ListedPairsWriter portable_writer();
ListedPairsWriter wide_writer();
}  // namespace listed_pairs_detail

}  // namespace velmor::json
