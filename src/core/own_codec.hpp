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
// look it up anew: the check adds no call of a script's search function. Its answer
// holds while no code of a script runs: a script may register or unregister codecs.
//
// OwnCodecCheck asks the same for one codec over and over (once per record of a file)
// and keeps its answer while nothing it rests on can have changed, as the interpreter
// reports it: the registry's cache (codec_registry.hpp) and the codec information's own
// dictionary unchanged (dict_watch.hpp), its class at the same version tag. A name in
// the unchanged cache is answered from it, by the same object, running no code, so
// asking again would answer the same. It also tells when a check may have run code of
// a script: the search functions, for a name the cache lacked.
#pragma once

#include <cstdint>

#include "instance_state.hpp"
#include "literal.hpp"
#include "ref.hpp"

namespace velmor::kit {

// `encoding`: the name, an exact text whose UTF-8 form has no zero byte (decoding
// refuses the others before it looks anything up).
bool decodes_with_own_codec(PyObject* encoding, Literal module, Literal codec);

class OwnCodecCheck {
public:
    OwnCodecCheck(Literal module, Literal codec) : module_(module), codec_(codec) {}

    // decodes_with_own_codec(encoding, module, codec); `ran_code` is set when the check
    // may have run code of a script.
    bool decodes(PyObject* encoding, bool& ran_code);
    // Visits the objects held (for the cycle collector of the holder).
    int traverse(visitproc visit, void* arg) const;

private:
    bool still_holds(PyObject* encoding) const;

    Literal module_, codec_;
    // The answer kept, and what it rests on.
    bool kept_ = false;
    bool answer_ = false;
    Ref name_;                   // the name asked (held: its address stays its own)
    bool looked_up_ = false;     // whether the answer came from the registry
    std::uint64_t changes_ = 0;  // dict_changes() after the check
    Ref info_;                   // what the registry found
    // When that is no exact tuple: its class and own dictionary, where decoding reads
    // _is_text_encoding.
    InstanceState info_state_;
};

}  // namespace velmor::kit
