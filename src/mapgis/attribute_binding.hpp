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
// The object's attributes are read as reading them again would give them: read once,
// and taken again while no script's code can have run since, or while the object's
// class and own dictionary show that a read would give the same object again
// (kit::InstanceState); likewise whether the code page names the interpreter's own
// gb2312 codec (kit::OwnCodecCheck).
//
// A failure leaves with the traceback entry of the local function
// "MapGisFile.getFeature.__GetProperties"; the iteration adds its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "attribute_record.hpp"
#include "byte_source.hpp"
#include "core/instance_state.hpp"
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

    void clear() {
        fields.clear();
        texts.clear();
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
    explicit AttributeReader(PyObject* owner) : owner_(owner) {}

    // Visits the objects kept from one record to the next (for the cycle collector of
    // the iteration).
    int traverse(visitproc visit, void* arg) const;

    // The attribute dictionary of the record whose first byte is at `position`.
    Ref read(ByteSource& file, std::int64_t position);

    // The same reading, keeping only each field's name and value, in field order (a
    // name that comes again is listed again): what a writer of the values needs,
    // without the entry dictionaries. Numbers are kept as numbers, and text fields that
    // bytesToStr would decode with the interpreter's own gb2312 codec are decoded
    // natively (gb2312_text.hpp).
    void read_values(ByteSource& file, std::int64_t position, AttributeValues& values);

private:
    // What a field description says, as read from it.
    struct Described {
        PyObject* description = nullptr;  // held by `held`
        Ref held, name, type, length, decimal;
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
    // self.bytesToStr(field, self.Encoding): with `native`, true when the text was
    // appended to `texts` as UTF-8 instead, and no object is needed; otherwise false,
    // with the object in `value`.
    bool field_text(std::span<const unsigned char> bytes, bool native, Ref& value, std::string& texts);
    // self.bytesToStr and self.Encoding as read for the text fields of this epoch.
    struct TextPlan {
        std::uint64_t epoch = 0;
        std::optional<kit::Through> helper;
        Ref encoding;
        // Whether `encoding` was found to convert as decoding converts it.
        bool name_checked = false;
        // Whether it names the interpreter's own gb2312 codec, as found in epoch
        // `own_epoch` (no script's code has run since while that is the epoch).
        std::uint64_t own_epoch = 0;
        bool own = false;
        // Kept across epochs while both reads were plain, the owner's state (class,
        // dictionary) is unchanged since, and the class's static method bytesToStr
        // (`method`) still gives the module's own operation: reading them again would
        // give the same objects.
        kit::InstanceState state;
        Ref method;
    };
    TextPlan& text_plan();
    bool text_plan_holds() const;
    // Something ran that may have run a script's code (which could, say, change the
    // owner's Encoding): what was read before it is read again.
    void may_have_run_code() { ++epoch_; }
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
    std::uint64_t epoch_ = 1;
    TextPlan text_plan_;
    // The field list as last read, kept while the read was plain, the owner's state is
    // unchanged since and FieldStruct, an exact dictionary, is watched and unchanged.
    struct FieldList {
        kit::InstanceState state;
        std::uint64_t changes = 0;  // kit::dict_changes() when read
        Ref fields;
    };
    FieldList field_list_;
    // Whether bytesToStr's codec is the interpreter's own gb2312 (kit::OwnCodecCheck).
    kit::OwnCodecCheck gb2312_{"_codecs_cn", "gb2312"};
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
