/*
 * Converts a script's seek and read arguments the way the interpreter's binary file does, running
 * __index__ and raising the same errors before any native I/O uses the result.
 */
#include "file_arguments.hpp"

#include "byte_source.hpp"

namespace velmor::mapgis {

std::int64_t seek_offset(PyObject* value) {
    if (!PyIndex_Check(value))
        kit::raise_format(PyExc_TypeError, "'%.200s' object cannot be interpreted as an integer", Py_TYPE(value)->tp_name);
    // operator.index(value), which runs a script's __index__ for anything but an int.
    const Ref index = kit::index(value);
    int overflow = 0;
    const long long offset = kit::as_long_long(index.get(), overflow);
    // Overflow in either direction raises ValueError; within range, a negative offset is returned
    // for the system to refuse.
    if (overflow != 0)
        kit::raise_format(PyExc_ValueError, "cannot fit '%.200s' into an offset-sized integer", Py_TYPE(value)->tp_name);
    return offset;
}

std::optional<std::size_t> read_count(PyObject* value) {
    // None means read to the end of the file.
    if (value == Py_None) return ByteSource::to_end;
    if (!PyIndex_Check(value))
        kit::raise_format(PyExc_TypeError, "argument should be integer or None, not '%.200s'", Py_TYPE(value)->tp_name);
    const Ref index = kit::index(value);
    int overflow = 0;
    const long long n = kit::as_long_long(index.get(), overflow);
    // A negative count, including one below the long long range, reads nothing instead of raising.
    if (overflow < 0 || (overflow == 0 && n < 0)) return std::nullopt;
    // A count above PY_SSIZE_T_MAX raises OverflowError; 2^63, for example, overflows long long
    // and fails here.
    if (overflow > 0 || n > PY_SSIZE_T_MAX) kit::raise(PyExc_OverflowError, "cannot fit 'int' into an index-sized integer");
    return static_cast<std::size_t>(n);
}

}  // namespace velmor::mapgis
