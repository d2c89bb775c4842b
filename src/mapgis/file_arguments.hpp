// What the interpreter's binary files take as the argument of seek and read, for
// readers that do those calls natively on values a script may have changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/kit.hpp"

namespace velmor::mapgis {

// seek(value): an integer (anything with __index__) within the file offsets; TypeError
// or ValueError as the file's seek refuses other values. A negative offset is returned
// as it is: the system refuses it.
std::int64_t seek_offset(PyObject* value);

// read(value): the count of bytes, ByteSource::to_end for None, and nothing for a
// negative count (a stored negative size reads nothing, rather than the rest of the
// file); TypeError or OverflowError as the file's read refuses other values.
std::optional<std::size_t> read_count(PyObject* value);

}  // namespace velmor::mapgis
