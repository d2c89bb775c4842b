// Whether decoding with an encoding name would run one of the interpreter's own CJK
// codecs, so that a reader may decode natively what that codec would decode.
//
// The interpreter decodes text (bytes.decode, PyUnicode_Decode) by looking the name up
// in its codec registry (aliases, normalisation, search functions a script registered,
// the registry's cache) and calling the decoder found. The check makes that same
// lookup, through the registry's own lookup function, and then recognises the decoder:
// a multibyte codec's decode of the codec `codec` of the interpreter's module `module`
// (say _codecs_cn and gb2312). The few names the interpreter decodes without the
// registry (the UTF, ASCII and Latin-1 spellings) are never recognised.
//
// A lookup that fails raises what decoding would raise (the same lookup's error). A
// found codec is kept in the registry's cache, so the decoding that follows does not
// look it up anew: the check adds no call of a script's search function. A lookup the
// cache did not answer ran the search functions, and counts as code run.
//
// OwnCodecCheck asks the same for a few codecs of one module over and over (once per
// text field of a file), with one lookup for all of them, and keeps its answer
// (kept_answer.hpp) on the registry's cache and, for codec information that is not a
// plain tuple, on its class and own dictionary, where decoding reads _is_text_encoding.
#pragma once

#include <cstddef>

#include "kept_answer.hpp"
#include "literal.hpp"
#include "ref.hpp"

namespace velmor::kit {

class OwnCodecCheck {
public:
    static constexpr int most_codecs = 2;
    static constexpr int none = -1;

    // Recognises the codecs `codecs` of `module`.
    template <std::size_t N>
    OwnCodecCheck(Literal module, const Literal (&codecs)[N]) : module_(module), count_(static_cast<int>(N)) {
        static_assert(N >= 1 && N <= most_codecs);
        for (std::size_t i = 0; i < N; ++i) codecs_[i] = codecs[i];
    }

    // Which of the codecs decoding with `encoding` would run: its place in the list
    // given, or `none`. `encoding`: the name, an exact text whose UTF-8 form has no zero
    // byte (decoding refuses the others before it looks anything up).
    int codec(PyObject* encoding);
    // Visits the objects held (for the cycle collector of the holder).
    int traverse(visitproc visit, void* arg) const;

private:
    Literal module_;
    Literal codecs_[most_codecs] = {"", ""};
    int count_ = 0;
    Kept kept_;
    int answer_ = none;
    Ref name_;  // the name asked (held: its address stays its own)
};

}  // namespace velmor::kit
