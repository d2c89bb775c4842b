// Knowing that dictionaries kept their contents, without reading them again.
//
// A reader that looks the same keys up in the same dictionaries over and over (the
// field descriptions of a file, once per record) may remember what it found while the
// dictionaries stay unmodified. The interpreter tells of every change to a dictionary
// it has been asked to watch; a count of such changes lets the reader compare one
// number instead of repeating its lookups. Watching is bounded by the interpreter (a
// few watchers per process); when none can be had, nothing is watched and the reader
// reads as before.
#pragma once

#include <cstdint>

#include "ref.hpp"

namespace velmor::kit {

// Asks the interpreter to report the changes of the exact dictionary `dict`; false
// when it cannot (then its changes go unnoticed: do not remember what it holds).
bool watch_dict(PyObject* dict);

// Grows whenever a watched dictionary is changed, cleared or destroyed: what was read
// from watched dictionaries at one count is still what they hold while it is unchanged.
std::uint64_t dict_changes();

// Whether every key of the exact dictionary `dict` is an exact text: looking an exact
// text up in it then compares texts only, and runs no __eq__ of a script's key.
bool text_keys_only(PyObject* dict);

}  // namespace velmor::kit
