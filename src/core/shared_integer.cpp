#include "shared_integer.hpp"

namespace velmor::kit {

PyObject* shared_integer(long long value) {
    const auto key = static_cast<std::uint64_t>(value);
    KeptObjects& table = module_state().shared_integers;
    if (PyObject* known = table.find(key)) return known;
    // Making an int runs no code of a script and keeps the interpreter's lock.
    return table.keep(key, Ref::check(PyLong_FromLongLong(value)).release());
}

}  // namespace velmor::kit
