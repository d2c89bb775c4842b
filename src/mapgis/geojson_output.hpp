// The GeoJSON export's output: text appended to a buffer and written to the file in
// large pieces.
//
// The export writes its pieces in order (the collection's head, then per feature a
// separator and the feature's text, then the closing brackets). A feature's text
// belongs to the file only once it is whole: the part after mark() is tentative until
// commit(), and rollback() drops it, so that a feature whose writing fails (a value
// the encoder refuses, say) leaves nothing of itself. Only committed text ever reaches
// the file.
#pragma once

#include <cstddef>

#include "geojson_text.hpp"

namespace velmor::mapgis::geojson {

class OutputFile {
public:
    // `descriptor` stays owned by the caller (the interpreter's file object).
    explicit OutputFile(int descriptor) : descriptor_(descriptor) {}

    TextBuffer& text() { return text_; }

    // Where the tentative text begins: everything written from now on.
    std::size_t mark() const { return text_.size(); }
    void rollback(std::size_t mark) { text_.truncate(mark); }
    // Everything written so far belongs to the file; writes it out once enough has
    // gathered. Throws Failure(OSError) when writing fails.
    void commit();
    // Writes out everything committed.
    void flush();

private:
    int descriptor_;
    TextBuffer text_;
    std::size_t committed_ = 0;
};

}  // namespace velmor::mapgis::geojson
