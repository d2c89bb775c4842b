#include "geojson_feature_writer.hpp"

#include <algorithm>
#include <string_view>

#include "core/json_writer.hpp"
#include "geojson_dictionary_writer.hpp"

namespace velmor::mapgis::geojson {
namespace {

namespace f = features;

// The fixed pieces of a feature's text, joined when the module is compiled with the
// separators of the one layout json.dumps writes the features in.
class FixedText {
public:
    constexpr FixedText operator+(std::string_view part) const {
        FixedText joined = *this;
        for (const char c : part) joined.text_[joined.size_++] = c;
        return joined;
    }
    constexpr std::string_view view() const { return {text_, size_}; }

private:
    char text_[48] = {};
    std::size_t size_ = 0;
};

constexpr std::string_view item_separator = json::one_line.item_separator;
constexpr std::string_view key_separator = json::one_line.key_separator;

constexpr FixedText quoted(std::string_view text) { return FixedText{} + "\"" + text + "\""; }
// `"key": `
constexpr FixedText member_head(std::string_view key) { return quoted(key) + key_separator; }
// `{"type": "<type>", "coordinates": `
constexpr FixedText geometry_head(std::string_view type) {
    return FixedText{} + "{" + member_head("type").view() + quoted(type).view() + item_separator +
           member_head("coordinates").view();
}

// What the text of member K begins with: its key, and for "type" its whole value.
template <FeatureKey K>
constexpr FixedText member_opening = member_head(key_text(K));
template <>
constexpr FixedText member_opening<FeatureKey::Type> = member_head(key_text(FeatureKey::Type)) + quoted("Feature").view();

constexpr FixedText point_head = geometry_head("Point") + "[";
constexpr FixedText line_head = geometry_head("LineString");
constexpr FixedText polygon_head = geometry_head("Polygon");

// The native text of one feature, written with the writer's memory: the export's hot
// path. The text of every feature goes through these functions, a few dozen times per
// feature, so where each is compiled is stated rather than left to the compiler's
// guess: the dispatch over the members and a value's text in line where they are used,
// the style and the properties, the long members, out of line. (Left to itself the
// compiler called the dispatch and the values out of line, about 170 instructions more
// per feature of the export.)
class NativeText {
public:
    explicit NativeText(WriterMemory& memory) : m_(memory) {}

    // The feature's text written natively, its members in the order of its kind; false
    // when some part needs the dictionary.
    bool put_directly(TextBuffer& out, const FeatureParts& parts, WorkPacer& pacer);

private:
    [[gnu::always_inline]] bool put_value(TextBuffer& out, const f::Value& value);
    // {key: value, ...} of `count` members whose keys are distinct texts.
    template <class Key, class PutValue>
    bool put_members(TextBuffer& out, DistinctKeys& keys, std::size_t count, Key&& key, PutValue&& put_value);
    [[gnu::noinline]] bool put_style(TextBuffer& out, const FeatureParts& parts);
    [[gnu::noinline]] bool put_properties(TextBuffer& out, const FeatureParts& parts);
    bool put_geometry(TextBuffer& out, const FeatureParts& parts, WorkPacer& pacer);
    bool put_time_stamp(TextBuffer& out, const FeatureParts& parts);
    // One member of the feature, its key and its value.
    [[gnu::always_inline]] bool put_member(TextBuffer& out, FeatureKey key, const FeatureParts& parts,
                                           WorkPacer& pacer);

    WriterMemory& m_;
};

inline bool NativeText::put_value(TextBuffer& out, const f::Value& value) {
    switch (value.kind()) {
        case f::Value::Kind::Integer: put_integer(out, value.integer()); return true;
        case f::Value::Kind::Real: put_real(out, value.real()); return true;
        case f::Value::Kind::Object:
            if (PyUnicode_CheckExact(value.object())) return m_.texts.put(out, value.object());
            return put_plain_object(out, value.object());
    }
    return false;
}

template <class Key, class PutValue>
bool NativeText::put_members(TextBuffer& out, DistinctKeys& keys, std::size_t count, Key&& key,
                                PutValue&& put_value) {
    if (!keys.check(count, key)) return false;
    out.put('{');
    for (std::size_t k = 0; k < count; ++k) {
        if (k != 0) out.put(item_separator);
        if (!m_.texts.put(out, key(k))) return false;
        out.put(key_separator);
        if (!put_value(k)) return false;
    }
    out.put('}');
    return true;
}

bool NativeText::put_style(TextBuffer& out, const FeatureParts& parts) {
    if (!parts.has_style) {
        out.put("null");
        return true;
    }
    const auto& style = parts.style;
    return put_members(
        out, m_.style_keys, style.size(), [&](std::size_t k) { return style[k].key.get(); },
        [&](std::size_t k) { return put_value(out, style[k].value); });
}

// {name: value, ...} of the attribute values read.
bool NativeText::put_properties(TextBuffer& out, const FeatureParts& parts) {
    const AttributeValues& values = parts.values;
    if (values.dictionary) return false;
    const auto& fields = values.fields;
    return put_members(
        out, m_.field_names, fields.size(), [&](std::size_t k) { return fields[k].name.get(); },
        [&](std::size_t k) {
            const AttributeValue& field = fields[k];
            switch (field.kind) {
                case AttributeValue::Kind::Integer: put_integer(out, field.integer); return true;
                case AttributeValue::Kind::Real: put_real(out, field.real); return true;
                case AttributeValue::Kind::Text: put_string(out, values.text(field)); return true;
                case AttributeValue::Kind::Object: break;
            }
            return put_plain_object(out, field.object.get());
        });
}

bool NativeText::put_geometry(TextBuffer& out, const FeatureParts& parts, WorkPacer& pacer) {
    switch (parts.kind) {
        case FileKind::Point:
            out.put(point_head.view());
            if (!put_value(out, parts.x)) return false;
            out.put(item_separator);
            if (!put_value(out, parts.y)) return false;
            out.put("]}");
            return true;
        case FileKind::Line:
            out.put(line_head.view());
            put_vertices(out, parts.line, pacer);
            break;
        case FileKind::Polygon:
            out.put(polygon_head.view());
            put_rings(out, *parts.rings, pacer);
            break;
    }
    out.put('}');
    return true;
}

bool NativeText::put_time_stamp(TextBuffer& out, const FeatureParts& parts) {
    PyObject* stamp = parts.time_stamp.get();
    if (PyUnicode_CheckExact(stamp)) return m_.texts.put(out, stamp);
    return put_plain_object(out, stamp);
}

inline bool NativeText::put_member(TextBuffer& out, FeatureKey key, const FeatureParts& parts, WorkPacer& pacer) {
    using K = FeatureKey;
    switch (key) {
        case K::Type: out.put(member_opening<K::Type>.view()); return true;
        case K::SubType: out.put(member_opening<K::SubType>.view()); return put_value(out, parts.point_kind);
        case K::Id:
            out.put(member_opening<K::Id>.view());
            put_integer(out, parts.id);
            return true;
        case K::Geometry: out.put(member_opening<K::Geometry>.view()); return put_geometry(out, parts, pacer);
        case K::Style: out.put(member_opening<K::Style>.view()); return put_style(out, parts);
        case K::Properties: out.put(member_opening<K::Properties>.view()); return put_properties(out, parts);
        case K::TimeStamp: out.put(member_opening<K::TimeStamp>.view()); return put_time_stamp(out, parts);
    }
    return false;
}

// A geometry long enough for the pacer to check in it may run a handler's code part
// way, and the members after it may hold objects a handler can change (a time stamp
// a script set, say). The text must be the feature as it was when its writing
// began, as json.dumps writes a feature whole before any handler runs: so those
// members are then written first, aside, and put in place after the geometry.
bool NativeText::put_directly(TextBuffer& out, const FeatureParts& parts, WorkPacer& pacer) {
    const std::span<const FeatureKey> keys = feature_keys(parts.kind);
    std::size_t aside = keys.size();  // the members from here on go aside first
    if (pacer.reaches_check(static_cast<std::int64_t>(geometry_vertices(parts)))) {
        aside = static_cast<std::size_t>(std::find(keys.begin(), keys.end(), FeatureKey::Geometry) - keys.begin()) + 1;
        m_.after_geometry.truncate(0);
        for (std::size_t k = aside; k < keys.size(); ++k) {
            m_.after_geometry.put(item_separator);
            if (!put_member(m_.after_geometry, keys[k], parts, pacer)) return false;
        }
    }
    out.put('{');
    for (std::size_t k = 0; k < aside; ++k) {
        if (k != 0) out.put(item_separator);
        if (!put_member(out, keys[k], parts, pacer)) return false;
    }
    if (aside < keys.size()) out.put(m_.after_geometry.view());
    out.put('}');
    return true;
}

}  // namespace

void FeatureWriter::put(TextBuffer& out, FeatureParts& parts, WorkPacer& pacer) {
    const std::size_t mark = out.size();
    if (NativeText(memory_).put_directly(out, parts, pacer)) return;
    out.truncate(mark);
    put_parts_by_dictionary(out, parts, pacer);
}

}  // namespace velmor::mapgis::geojson
