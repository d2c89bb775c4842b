// The attribute reader of a feature iteration: one attribute record into the attribute
// dictionary that becomes a feature's `properties`.
//
// It reads, at every call, the field list FieldStruct["fields"] and the code page
// Encoding from the MapGisFile object, seeks once to the record's second byte and reads
// each field in list order through the iteration's file (any ByteSource: an in-memory
// image, the interpreter's file object, or a native view of the file). Values are
// decoded in plain C++ (attribute_record.hpp); text fields and one-byte codes go
// through the object's bytesToStr and bytesInteger, which run natively when they are
// the base class's own. Field names are texts read from the file, so the dictionary
// keys are whatever objects the field list holds.
//
// A failure leaves with the traceback entry of the local function
// "MapGisFile.getFeature.__GetProperties"; the iteration adds its own.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "attribute_record.hpp"
#include "byte_source.hpp"
#include "core/kit.hpp"

namespace velmor::mapgis {

class AttributeReader {
public:
    // `owner`: the MapGisFile object of the iteration, kept alive by it.
    explicit AttributeReader(PyObject* owner) : owner_(owner) {}

    // The attribute dictionary of the record whose first byte is at `position`.
    Ref read(ByteSource& file, std::int64_t position);

    // The same reading, keeping only each field's name and value, in field order (a
    // name that comes again is listed again): what a writer of the values needs,
    // without the entry dictionaries.
    void read_values(ByteSource& file, std::int64_t position, std::vector<std::pair<Ref, Ref>>& values);

private:
    // What a field description says, as read from it.
    struct Described {
        PyObject* description = nullptr;  // held by `held`
        Ref held, name, type, length, decimal;
        attributes::Decoding decoding = attributes::Decoding::Text;
        std::optional<std::size_t> width;
        std::optional<unsigned> places;
    };

    template <class Sink>
    void read_fields(ByteSource& file, std::int64_t position, Sink&& sink);
    // Reads field description `description`; `plain` is cleared when answering it could
    // have run a script's code, which the next record must not take for granted.
    void describe(PyObject* description, Described& out, bool& plain);

    PyObject* owner_;
    attributes::TextBuffer buffer_{};
    // The descriptions of the last record's field list, while the dictionaries they
    // came from are watched and unchanged (kit::dict_changes at `described_at_`).
    std::vector<Described> described_;
    bool described_valid_ = false;
    std::uint64_t described_at_ = 0;
};

// A ByteSource over an interpreter file object opened for reading bytes: its own seek
// and read, with their own errors.
class FileObjectSource final : public ByteSource {
public:
    explicit FileObjectSource(PyObject* file) : file_(file) {}
    void seek(std::uint64_t offset) override;
    std::span<const unsigned char> read(std::size_t count) override;

private:
    PyObject* file_;
    Ref last_;
};

}  // namespace velmor::mapgis
