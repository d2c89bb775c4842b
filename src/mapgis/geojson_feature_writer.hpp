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

// What the native writer remembers from feature to feature: the JSON strings of the
// texts it meets again (keys and colour texts), the keys it found distinct, and its
// room for the members written aside.
struct WriterMemory {
    TextMemory texts;
    TextBuffer after_geometry;
    DistinctKeys style_keys;
    DistinctKeys field_names;
};

// Writes features as the JSON text of their dictionaries.
class FeatureWriter {
public:
    // The feature as json.dumps writes its dictionary, properties reduced to the values.
    // Each vertex counts one for `pacer`, whose check may end the writing part way.
    void put(TextBuffer& out, FeatureParts& parts, WorkPacer& pacer);

private:
    WriterMemory memory_;
};

}  // namespace velmor::mapgis::geojson
