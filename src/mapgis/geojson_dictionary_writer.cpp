/*
 * Writes one feature as the JSON text of its dictionary, with each property entry replaced by its
 * "value" member. Features from the scan either reuse the attribute dictionary and are then
 * reduced, or get properties built from the read fields. A feature a script yielded is reduced in
 * place and written.
 */
#include "geojson_dictionary_writer.hpp"

#include <vector>

#include "feature_binding.hpp"
#include "json_object_text.hpp"
#include "record_binding.hpp"

namespace velmor::mapgis::geojson {
namespace {

struct Names {
    PyObject* properties = kit::interned("properties");
    PyObject* value = kit::interned("value");
    PyObject* items = kit::interned("items");
};

kit::Prepared<const Names> names;

// feature["properties"] = {key: entry["value"] for key, entry in feature["properties"].items()}
void reduce_properties(PyObject* feature) {
    const Names& n = *names;
    const Ref attributes = kit::get_item(feature, n.properties);
    const Ref reduced = kit::new_dict();
    const Ref items = kit::call_method(attributes.get(), n.items, {});
    const Ref it = kit::iterate(items.get());
    while (const Ref pair = kit::next_item(it.get())) {
        const std::vector<Ref> kv = unpack_exactly(pair.get(), 2);
        const Ref value = kit::get_item(kv[1].get(), n.value);
        kit::store_item(reduced.get(), kv[0].get(), value.get());
    }
    // The properties are replaced only after every entry is reduced, so an entry without "value"
    // raises and leaves the feature's properties as they were.
    kit::store_item(feature, n.properties, reduced.get());
}

}  // namespace

void put_parts_by_dictionary(TextBuffer& out, FeatureParts& parts, WorkPacer& pacer) {
    if (parts.values.dictionary) {
        // The attribute dictionary as the iteration made it, reduced as the export
        // reduces it.
        parts.properties = parts.values.dictionary;
        const Ref feature = feature_dict(parts, pacer);
        reduce_properties(feature.get());
        put_object(out, feature.get());
        return;
    }
    // Fields already hold plain values, so this dictionary is written without reduction.
    Ref properties = kit::new_dict();
    for (const AttributeValue& field : parts.values.fields)
        kit::set_item(properties.get(), field.name.get(), parts.values.object(field));
    parts.properties = properties;
    const Ref feature = feature_dict(parts, pacer);
    put_object(out, feature.get());
}

// Mutates the caller's dictionary: its "properties" stays reduced after writing.
void put_reduced_feature(TextBuffer& out, PyObject* feature) {
    reduce_properties(feature);
    put_object(out, feature);
}

}  // namespace velmor::mapgis::geojson
