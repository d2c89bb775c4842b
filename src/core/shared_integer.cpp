#include "shared_integer.hpp"

#include <map>

namespace velmor::kit {

PyObject* shared_integer(long long value) {
    // Never destroyed: the objects would outlive the interpreter at exit.
    static auto& table = *new std::map<long long, PyObject*>;
    auto found = table.find(value);
    if (found != table.end()) return found->second;
    PyObject* object = Ref::check(PyLong_FromLongLong(value)).release();
    table.emplace(value, object);
    return object;
}

}  // namespace velmor::kit
