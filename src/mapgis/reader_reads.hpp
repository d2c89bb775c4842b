// The reader's attributes as the feature iteration reads them, and what it keeps of
// them.
//
// The iteration reads the section directory, the record layouts and StyleItems again
// at every use, as a script may change them at any moment it runs. A read that ran no
// code of a script (kit::read_attribute) is taken again while the count of code runs
// is unchanged: reading anew would give the same object. The same holds for what is
// derived from such reads alone: the plan by which a polygon's arcs are read natively
// (their layouts the class's own texts, their sections at native offsets).
#pragma once

#include <cstdint>

#include "core/kit.hpp"
#include "feature_values.hpp"
#include "vector_layouts.hpp"

namespace velmor::mapgis {

class ReaderReads {
public:
    explicit ReaderReads(PyObject* reader);

    // reader._featureDataHeads and reader.StyleItems.
    Ref directory() { return kept(directory_, directory_name_); }
    Ref style_items() { return kept(style_items_, style_items_name_); }
    // The layout attribute of `which`.
    Ref layout(vector::Layout which);
    // DataStart of directory entry `entry` (the first of its three values).
    features::Value section_start(std::size_t entry);

    // Whether `text` is the class's own layout text of `which`, whose records are then
    // decoded natively. A text object found to be it is remembered by identity.
    bool own_text(vector::Layout which, PyObject* text);
    // struct.calcsize of a layout text read.
    features::Value size_of(vector::Layout which, PyObject* text);

    // Where a polygon's arcs are read natively: the topology records, arc records and
    // vertices of section 3, 0 and 1, while the layouts read are the class's own texts
    // and `arc_size` the own record's size. Null when that is not so now.
    struct ArcPlan {
        std::int64_t topology_start = 0;
        std::int64_t record_start = 0;
        std::int64_t vertex_start = 0;
    };
    const ArcPlan* arc_plan(const features::Value& arc_size);

    int traverse(visitproc visit, void* arg) const;

private:
    // An attribute read, kept while no code runs.
    struct KeptRead {
        Ref value;
        kit::Kept kept;
    };
    Ref kept(KeptRead& read, PyObject* name);
    // The same, only where that runs no code of a script: false, having read nothing,
    // when it would.
    bool peek(KeptRead& read, PyObject* name, Ref& value);

    PyObject* reader_;  // kept alive by the iteration
    PyObject* directory_name_;
    PyObject* style_items_name_;
    KeptRead directory_, style_items_;
    KeptRead layouts_[vector::layouts.size()];
    // The layout texts found to be the class's own: the same object is the same text.
    Ref own_texts_[vector::layouts.size()];
    ArcPlan plan_;
    kit::Kept plan_kept_;
};

}  // namespace velmor::mapgis
