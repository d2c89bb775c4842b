// The GeoJSON export's output: text appended to a buffer and written to the file in
// large pieces.
//
// The export writes its pieces in order (the collection's head, then per feature a
// separator and the feature's text, then the closing brackets). A feature's text is
// put together before the "progress" message of that feature is published, but it
// belongs to the file only once the message has gone out: the part after mark() is
// tentative until commit(), and rollback() drops it (an interrupt raised by a
// subscriber ends the export before the feature is written). Only committed text ever
// reaches the file.
#pragma once

#include <cstddef>

#include "file_window.hpp"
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
