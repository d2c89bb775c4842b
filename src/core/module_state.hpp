// The state the kit keeps for the module: process-wide (the module exists once per
// process), built when the module executes and kept for the life of the process.
//
// Nothing here is made by a function-local initialiser: every piece that needs the
// interpreter is made by build_module_state(), at module execution, where a failure is
// the module's start-up failure. A piece added for a subsystem goes here too, as a
// field with its build step, so that every reader finds it ready.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>

namespace velmor::kit {

// What the decoder of one of the interpreter's own CJK codecs is (own_codec.hpp): the
// decode method of a codec object its module makes for it. Made at the first use, and
// copied out before use: making one imports a module, during which another thread may
// make one too.
struct CodecReference {
    const char* module = nullptr;  // the literal texts it was made for
    const char* codec = nullptr;
    PyCFunction method = nullptr;      // nullptr: the codec is never recognised
    PyObject* codec_type = nullptr;    // held
    const void* definition = nullptr;  // only compared
};

struct ModuleState {
    // Grows whenever a script's code may have run (kept_answer.hpp): the only moving
    // part the readers' hot paths look at, so it comes first.
    std::uint64_t code_runs = 1;
    // Grows whenever a dictionary the module watches changes or goes away.
    std::uint64_t dict_changes = 0;
    // The module's dictionary watcher; -1 when the interpreter had none left.
    int dict_watcher = -1;
    bool built = false;
    // Kept for the life of the process (references owned by the state).
    PyObject* codec_lookup = nullptr;        // _codecs.lookup, the registry's own lookup
    PyObject* function_name = nullptr;       // "__func__"
    PyObject* text_encoding_name = nullptr;  // "_is_text_encoding"
    static constexpr int most_codecs = 4;
    CodecReference codecs[most_codecs];
    int codec_count = 0;
};

namespace detail {
// Constant-initialised: the counters work before the module executes (while its classes
// are built) and in the probe modules.
inline constinit ModuleState state_storage{};
}  // namespace detail

inline ModuleState& module_state() { return detail::state_storage; }

namespace detail {
// Builds the interpreter pieces of the state (once; again only after a failed start).
void build_module_state();
}  // namespace detail

}  // namespace velmor::kit
