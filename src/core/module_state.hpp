// The state the kit keeps for the module: process-wide (the module exists once per
// process), built when the module executes and kept for the life of the process.
//
// The rule for whatever the process keeps: a function-local static may hold only what
// plain C++ makes (a parsed record layout, a class's declaration, a character table,
// the writer chosen for the processor). Its initialiser runs under a C++ guard: one that
// called into the interpreter could let another thread run there (an import, a
// script's __getattr__), and a thread reaching the same static would then wait on the
// guard while holding the interpreter's lock, for ever. Everything made with the
// interpreter is made when the module executes, by build_module_state(), where a
// failure is the module's start-up failure: the kit's own pieces are the fields below,
// each with its build step; a binding file's own state is a kit::Prepared
// (prepared.hpp), made by the same step. Nothing process-wide is made lazily, except
// the texts and integers below that are kept on first request, whose making cannot let
// another thread in (see interned() in helpers.cpp), and the references to the
// interpreter's own codecs, made when a file first needs one (making one imports the
// codec's module, which a module that never reads such a file should not do).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <iterator>

#include "kept_objects.hpp"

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

// The standard modules the module body imports, in its order, and the builtins the
// operations use: both taken once at start-up, so that a later replacement in their
// modules changes nothing.
inline constexpr const char* std_module_names[] = {"os", "re", "sys", "json", "math", "time", "struct"};
inline constexpr const char* captured_builtin_names[] = {
    "staticmethod", "TypeError", "print", "open", "super",
    "range", "round", "FileNotFoundError", "zip", "ZeroDivisionError",
};

struct ModuleState {
    // Grows whenever a script's code may have run (kept_answer.hpp): the only moving
    // part the readers' hot paths look at, so it comes first.
    std::uint64_t code_runs = 1;
    // Grows whenever a dictionary the module watches changes or goes away.
    std::uint64_t dict_changes = 0;
    // The module's dictionary watcher; -1 when the interpreter had none left.
    int dict_watcher = -1;
    // The dictionary last found keyed by plain values only (plain_keyed_dict in
    // interpreter_calls.hpp), only compared, and dict_changes when it was found so.
    const PyObject* plain_keyed = nullptr;
    std::uint64_t plain_keyed_changes = 0;
    bool built = false;
    // The module while it lives (its start-up holds it).
    PyObject* module = nullptr;
    // Kept for the life of the process (references owned by the state).
    PyObject* codec_lookup = nullptr;        // _codecs.lookup, the registry's own lookup
    PyObject* function_name = nullptr;       // "__func__"
    PyObject* text_encoding_name = nullptr;  // "_is_text_encoding"
    PyObject* traceback_codes = nullptr;     // dict: traceback entry name -> its code object
    PyObject* std_modules[std::size(std_module_names)] = {};
    PyObject* builtins[std::size(captured_builtin_names)] = {};
    // Kept on first request: one interned text per literal, by the literal's address
    // (literal.hpp), and one int object per value (shared_integer.hpp).
    KeptObjects interned_literals;
    KeptObjects shared_integers;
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
// Builds the interpreter pieces of the state and every binding file's kit::Prepared
// (once; what a failed start-up left unmade, again at the next). The standard modules
// and the builtins are taken before it.
void build_module_state();
}  // namespace detail

}  // namespace velmor::kit
