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
// The decoders are recognised by the codec modules the interpreter has imported already
// (the lookup of a codec name imports its module): the check imports nothing itself, so
// no finder or loader of a script's sees an import that decoding would not make.
//
// OwnCodecCheck asks the same for a few codecs of one module over and over (once per
// text field of a file), with one lookup for all of them, and keeps its answer
// (kept_answer.hpp) on the registry's cache and, for codec information that is not a
// plain tuple, on its class and own dictionary, where decoding reads _is_text_encoding:
// their namespaces by the class's version tag and the dictionary's watcher, and which
// class and which dictionary the information has (a script may assign its __class__ or
// __dict__, which no signal reports) by looking again at every use.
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
    // The class of codec information and its own dictionary, if it has one.
    struct Shape {
        PyObject* type = nullptr;
        PyObject** dict_place = nullptr;  // where the object holds its dictionary
        Ref dict;
    };
    static Shape shape_of(PyObject* info);
    // Whether the information the answer was read from has the class and the own
    // dictionary it had then.
    bool same_information() const;

    Literal module_;
    Literal codecs_[most_codecs] = {"", ""};
    int count_ = 0;
    Kept kept_;
    int answer_ = none;
    Ref name_;  // the name asked (held: its address stays its own)
    // The information found, its class and its own dictionary when the answer was made
    // (held likewise); none for a name decoded without the registry.
    Ref info_;
    Ref info_type_;
    Ref info_dict_;
    PyObject** info_dict_place_ = nullptr;  // in info_, which is held
};

}  // namespace velmor::kit
