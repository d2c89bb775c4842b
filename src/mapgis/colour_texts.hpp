// The colour texts the feature styles of an iteration ask of one colour library object.
#pragma once

#include <cstddef>
#include <vector>

#include "core/kit.hpp"

namespace velmor::mapgis {

// library.HEX(number, fallback), as the feature styles ask it: through the object, so
// that a script's HEX (or RGB, or CMYK) takes part, and with the module's own
// computation run directly where the lookup finds it.
Ref colour_text(PyObject* library, PyObject* number, PyObject* fallback);

// HEX asked of one colour library object again and again, as the feature styles of an
// iteration ask it, once per styled feature. Where HEX, RGB and CMYK are the class's
// own operations, which the object does not hide, and its count, records and record
// layout read plainly are an int, a bytes object and the class's own layout, the
// answer for a colour number depends on those objects alone. That plan is made of
// reads that run no code, and holds while no code runs; made again after a code run,
// the texts it answered by colour number are kept while it reads the very same objects
// of the same, unchanged class. Anything else asks HEX through the object.
class ColourTexts {
public:
    explicit ColourTexts(PyObject* library);

    // library.HEX(number, fallback)
    Ref text(PyObject* number, PyObject* fallback);
    int traverse(visitproc visit, void* arg) const;

private:
    bool plan_holds();

    static constexpr std::size_t most_texts = std::size_t{1} << 16;
    PyObject* library_;  // kept alive by the caller
    kit::Kept plan_;
    // The class, count, records and record layout the texts were made from.
    kit::KeptWhileSame<4> texts_kept_;
    Ref block_;                // the records, while the plan holds
    long long count_value_ = 0;  // the count, while the plan holds
    std::vector<Ref> texts_;   // by colour number - 1
};

}  // namespace velmor::mapgis
