// The attribute reader of a feature iteration: one attribute record into the attribute
// dictionary that becomes a feature's `properties`.
//
// It takes, at every call, the field list FieldStruct["fields"] and the code page
// Encoding from the MapGisFile object, seeks once to the record's second byte and reads
// each field in list order through the iteration's file (any ByteSource: an in-memory
// image, the interpreter's file object, or a native view of the file). Values are
// decoded in plain C++ (attribute_record.hpp); text fields and one-byte codes go
// through the object's bytesToStr and bytesInteger, which run natively when they are
// the base class's own. Field names are texts read from the file, so the dictionary
// keys are whatever objects the field list holds.
//
// What it keeps (kit::Kept): FieldStruct["fields"] and each field description's
// reading, while FieldStruct and the description are the same exact dictionaries with
// text keys, watched and unchanged; whether the code page names the interpreter's own
// gb2312 or gbk codec (kit::OwnCodecCheck).
//
// A failure leaves with the traceback entry of the local function
// "MapGisFile.getFeature.__GetProperties"; the iteration adds its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "attribute_record.hpp"
#include "byte_source.hpp"
#include "core/kit.hpp"
#include "core/own_codec.hpp"

namespace velmor::mapgis {

// The fields of one attribute record as a writer of their values needs them: each
// field's name, and its value either as the interpreter object the reader makes for it
// or, where no object is needed to know it (a number, a text decoded natively), as that
// native value.
struct AttributeValue {
    enum class Kind { Object, Integer, Real, Text };
    Kind kind = Kind::Object;
    Ref name;
    Ref object;                       // Object
    long long integer = 0;            // Integer
    double real = 0;                  // Real
    std::size_t begin = 0, end = 0;   // Text: UTF-8 bytes [begin, end) of AttributeValues::texts
};

struct AttributeValues {
    std::vector<AttributeValue> fields;
    std::string texts;
    // The attribute dictionary itself, made as the iteration makes it, when a field's
    // name is not an exact text (storing it then hashes and compares it, which may run
    // a script's code at that very moment), or when a name comes again while a value
    // stored before may run a script's code when let go of (the iteration lets go of
    // the value it replaces at that very moment). The record's values are then those of
    // this dictionary's entries, and `fields` is not used.
    Ref dictionary;
    // Whether a value in `fields` may run a script's code when let go of.
    bool holds_finalised = false;

    void clear() {
        fields.clear();
        texts.clear();
        dictionary.reset();
        holds_finalised = false;
    }
    std::string_view text(const AttributeValue& field) const {
        return std::string_view(texts).substr(field.begin, field.end - field.begin);
    }
    // The value as the object the reader would have made for it.
    Ref object(const AttributeValue& field) const;
};

class AttributeReader {
public:
    // `owner`: the MapGisFile object of the iteration, kept alive by it.
    explicit AttributeReader(PyObject* owner);

    // Visits the objects kept from one record to the next (for the cycle collector of
    // the iteration).
    int traverse(visitproc visit, void* arg) const;

    // The attribute dictionary of the record whose first byte is at `position`.
    Ref read(ByteSource& file, std::int64_t position);

    // The same reading, keeping only each field's name and value, in field order (a
    // name that comes again is listed again): what a writer of the values needs,
    // without the entry dictionaries. Numbers are kept as numbers, and text fields that
    // bytesToStr would decode with the interpreter's own gb2312 or gbk codec are decoded
    // natively (gb2312_text.hpp, gbk_text.hpp).
    void read_values(ByteSource& file, std::int64_t position, AttributeValues& values);

    // self.bytesToStr(bytes, self.Encoding), as the point texts are decoded.
    Ref text(std::span<const unsigned char> bytes);

private:
    // What a field description says, as read from it.
    struct Described {
        Ref description;
        kit::Kept kept;
        Ref name, type, length, decimal;
        attributes::Decoding decoding = attributes::Decoding::Text;
        std::optional<std::size_t> width;
        std::optional<unsigned> places;
    };
    // Reads each field: without `Native`, hands its description and value (an object)
    // to sink(description, value); with `Native`, appends its name and value, a native
    // value where it can be one, to the AttributeValues `sink`.
    template <bool Native, class Sink>
    void read_fields(ByteSource& file, std::int64_t position, Sink&& sink);
    // self.FieldStruct["fields"]
    Ref field_list();
    // The reading of field description `description`, the field at `index` of the list.
    const Described& described(std::size_t index, PyObject* description);
    void describe(PyObject* description, Described& out);
    // self.bytesToStr(field, self.Encoding): with `native`, true when the text was
    // appended to `texts` as UTF-8 instead, and no object is needed; otherwise false,
    // with the object in `value`.
    bool field_text(std::span<const unsigned char> bytes, bool native, Ref& value, std::string& texts);
    // value = self.bytesInteger(field), or with `truth` that != 0; true when it ran the
    // base class's own computation.
    bool field_code(std::span<const unsigned char> bytes, bool truth, Ref& value);
    // The attribute entry {type, length[, decimal], value} of a field.
    Ref entry(const Described& field, const Ref& value) const;
    // Stores a field's value in the dictionary of values once a name needs it.
    void store(AttributeValues& values, const Described& field);

    PyObject* owner_;
    std::vector<Described> described_;
    // FieldStruct["fields"] as read from the FieldStruct held.
    struct FieldList {
        Ref field_struct, fields;
        kit::Kept kept;
    } field_list_;
    // Whether bytesToStr's codec is the interpreter's own gb2312 or gbk, in the order of
    // the native decoders (kit::OwnCodecCheck).
    kit::OwnCodecCheck own_codecs_{"_codecs_cn", {"gb2312", "gbk"}};
    attributes::TextBuffer buffer_{};
    std::string scratch_;  // a text decoded natively, before it becomes an object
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
