// The dictionary in which the interpreter's codec registry keeps what it found.
//
// Looking a codec name up (bytes.decode, codecs.lookup) first normalises the name and
// asks the registry's cache, a dictionary of normalised names; only a name it lacks
// runs the search functions a script registered, and what they find is stored there.
// codecs.unregister empties the cache and _codecs._forget_codec drops a name from it:
// while that dictionary is unchanged, a name it holds is answered from it, by the same
// object, with no code of a script run (when all its keys are exact texts, which
// compare without __eq__ of a script).
//
// The interpreter keeps the cache in its own state and names it nowhere else, so it is
// read from there: only when the interpreter is the very release whose headers this
// module was built with (its layout is not promised across releases). Elsewhere there
// is none, and a caller looks its codecs up every time.
#pragma once

#include "ref.hpp"

namespace velmor::kit {

// The current interpreter's codec cache (borrowed: the interpreter keeps it for its
// life), or nullptr when it cannot be had.
PyObject* codec_search_cache();

}  // namespace velmor::kit
