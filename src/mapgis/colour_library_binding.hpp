// What the feature iteration asks of a colour library object beyond its operations, and
// where MapGisColorLib looks for its file.
#pragma once

#include <cstdint>
#include <vector>

#include "core/kit.hpp"

namespace velmor::mapgis {

// library.HEX(number, fallback), as the feature styles ask it: through the object, so
// that a script's HEX (or RGB, or CMYK) takes part, and with the module's own
// computation run directly where the lookup finds it.
Ref colour_text(PyObject* library, PyObject* number, PyObject* fallback);

// HEX asked of one colour library object again and again, as the feature styles of an
// iteration ask it. Where HEX, RGB and CMYK are the class's own operations, which the
// object does not hide, and its count, records and record layout read plainly are an
// int, a bytes object and the class's own layout, the answer for a colour number
// depends on those objects alone: the reads are taken again while no code runs
// (kit::code_runs), and the texts answered are kept while the reads, made again, give
// the same objects of the same class. Anything else asks HEX through the object.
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
    std::uint64_t runs_ = 0;
    Ref type_;
    unsigned int tag_ = 0;
    Ref count_, block_, layout_;
    long long count_value_ = 0;
    std::vector<Ref> texts_;  // by colour number - 1
};

// The name MapGisColorLib(given) loads from (`given` None or an exact text): `given`
// itself, or, when it is None or blank, the place the default search finds, as text
// (None when it finds none). The search only tests two fixed places for existence.
Ref colour_library_name(PyObject* given);

}  // namespace velmor::mapgis
