// VelmorBase's byte-field helpers for readers that call them through an object.
//
// The MapGIS readers decode text fields and one-byte codes as self.bytesToStr(field,
// encoding) and self.bytesInteger(field), so that a subclass's versions take part. When
// the lookup finds the base class's own operation (kit::Through recognises it by its
// body), a reader may run its computation on the field's bytes in memory, without
// making the bytes object or going through the call.
#pragma once

#include <string_view>

#include "kit.hpp"

namespace velmor::base {

// The bodies of VelmorBase.bytesToStr and VelmorBase.bytesInteger.
Ref bytes_to_str_body(kit::Call& call);
Ref bytes_integer_body(kit::Call& call);

// bytesToStr(data, encoding) for an exact text `encoding`: the bytes before the first
// zero byte, decoded with undecodable bytes dropped, trailing white space removed.
Ref text_of_field(std::string_view data, PyObject* encoding);

// bytesInteger(data): the unsigned little-endian integer of all the bytes.
Ref integer_of_field(std::string_view data);

}  // namespace velmor::base
