// JSON text of interpreter values in the export's layout, as json.dumps(value,
// ensure_ascii=False) writes it: the module's one writer of such text
// (core/json_writer.hpp) on one line, and the interpreter's own json.dumps for whatever
// that writer leaves to it, so its text and its errors are the interpreter's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/kit.hpp"
#include "geojson_text.hpp"

namespace velmor::mapgis::geojson {

// Appends the JSON text of `value` to `out`.
void put_object(TextBuffer& out, PyObject* value);

// Appends the text of a value written natively, or returns false (with `out`
// unchanged) when it needs the interpreter.
bool put_plain_object(TextBuffer& out, PyObject* value);

// json.dumps(value, ensure_ascii=False) by the interpreter: a text, unless a script put its
// own json.dumps in place.
Ref interpreter_dumps(PyObject* value);

// The JSON strings of the texts a writer meets again and again (style keys, colour
// texts, field names, the time stamp), kept by the text object itself: the memory
// holds each object it keeps, so that its address goes on naming it, and a text
// object never changes, so neither does its JSON string. Bounded: a fixed number of
// places, two for each address (so that two texts whose addresses meet do not drive
// each other out), and only short texts, each kept in its place with room to be copied
// in one piece of fixed size.
class TextMemory {
public:
    TextMemory();
    ~TextMemory();
    TextMemory(const TextMemory&) = delete;
    TextMemory& operator=(const TextMemory&) = delete;

    // The JSON string of the exact text `text`; false (with `out` unchanged) for a text
    // the UTF-8 codec refuses.
    bool put(TextBuffer& out, PyObject* text) {
        const Place* pair = &places_[pair_of(text)];
        if (pair[0].text.get() == text) [[likely]]
            return copy(out, pair[0]);
        if (pair[1].text.get() == text) return copy(out, pair[1]);
        return put_new(out, text);
    }

private:
    static constexpr std::size_t pair_count = 256;
    static constexpr std::size_t kept_bytes = 64;
    struct Place {
        Ref text;
        std::size_t size = 0;
        char json[kept_bytes];
    };
    static std::size_t pair_of(PyObject* text) {
        return 2 * ((reinterpret_cast<std::uintptr_t>(text) >> 4) % pair_count);
    }
    static bool copy(TextBuffer& out, const Place& place) {
        char* w = out.room(kept_bytes);
        std::memcpy(w, place.json, kept_bytes);
        out.advance_to(w + place.size);
        return true;
    }
    bool put_new(TextBuffer& out, PyObject* text);

    std::unique_ptr<Place[]> places_;
};

}  // namespace velmor::mapgis::geojson
