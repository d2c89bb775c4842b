// The GeoJSON export's native path: the text of a feature written straight from its
// parts (feature_parts.hpp), byte for byte what json.dumps writes for the feature
// dictionary with its properties reduced to their values, without building it.
//
// A feature holding a value the native writer does not know (a style key that is not a
// text, a value a substituted layout made) is written by the dictionary-based writer
// (geojson_dictionary_writer.hpp) instead. Both take the feature's members from
// feature_keys (feature_keys.hpp).
#pragma once

#include <cstddef>
#include <vector>

#include "core/kit.hpp"
#include "core/work_pacer.hpp"
#include "feature_parts.hpp"
#include "geojson_text.hpp"
#include "json_object_text.hpp"

namespace velmor::mapgis::geojson {

// Whether keys are exact texts, no two equal: a dictionary would hold one entry per
// key, in this order. The keys found distinct last time are held, so that the same
// objects again (the usual case: the same style keys and field names from feature to
// feature) are known distinct without comparing them.
class DistinctKeys {
public:
    template <class Key>
    bool check(std::size_t count, Key&& key) {
        if (count == known_.size()) {
            std::size_t k = 0;
            while (k < count && key(k) == known_[k].get()) ++k;
            if (k == count) return true;
        }
        return check_anew(count, key);
    }

private:
    template <class Key>
    bool check_anew(std::size_t count, Key& key) {
        for (std::size_t k = 0; k < count; ++k) {
            PyObject* a = key(k);
            if (!PyUnicode_CheckExact(a)) return false;
            const Py_hash_t hash = kit::hash(a);
            for (std::size_t j = 0; j < k; ++j) {
                PyObject* b = key(j);
                if (a == b || (kit::hash(b) == hash && PyUnicode_Compare(a, b) == 0)) return false;
            }
        }
        known_.clear();
        for (std::size_t k = 0; k < count; ++k) known_.push_back(Ref::borrow(key(k)));
        return true;
    }

    std::vector<Ref> known_;
};

// Writes features as the JSON text of their dictionaries, remembering what comes again
// from feature to feature (keys and colour texts).
class FeatureWriter {
public:
    // The feature as json.dumps writes its dictionary, properties reduced to the values.
    // Each vertex counts one for `pacer`, whose check may end the writing part way.
    void put(TextBuffer& out, FeatureParts& parts, WorkPacer& pacer);

private:
    bool put_value(TextBuffer& out, const features::Value& value);
    // {key: value, ...} of `count` members whose keys are distinct texts.
    template <class Key, class PutValue>
    bool put_members(TextBuffer& out, DistinctKeys& keys, std::size_t count, Key&& key, PutValue&& put_value);
    bool put_style(TextBuffer& out, const FeatureParts& parts);
    bool put_properties(TextBuffer& out, const FeatureParts& parts);
    bool put_geometry(TextBuffer& out, const FeatureParts& parts, WorkPacer& pacer);
    bool put_time_stamp(TextBuffer& out, const FeatureParts& parts);
    bool put_member(TextBuffer& out, FeatureKey key, const FeatureParts& parts, WorkPacer& pacer);
    bool put_directly(TextBuffer& out, const FeatureParts& parts, WorkPacer& pacer);

    TextMemory texts_;
    TextBuffer after_geometry_;
    DistinctKeys style_keys_;
    DistinctKeys field_names_;
};

}  // namespace velmor::mapgis::geojson
