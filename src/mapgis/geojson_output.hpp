// The GeoJSON export's output: text appended to a buffer and written to the file in
// large pieces.
//
// The export writes its pieces in order (the collection's head, then per feature a
// separator and the feature's text, then the closing brackets). A feature's text
// belongs to the file only once it is whole: the part after mark() is tentative until
// commit(), and rollback() drops it, so that a feature whose writing fails (a value
// the encoder refuses, say) leaves nothing of itself. Only committed text ever reaches
// the file.
//
// After every write the system makes, and when a signal interrupts one, the output runs
// the check it was given, which lets a signal's handler run (Ctrl-C during a write to a
// slow reader) and may throw to end the export. Whatever was committed and not yet
// written stays in the buffer for the closing writes.
#pragma once

#include <cstddef>

#include "geojson_text.hpp"

namespace velmor::mapgis::geojson {

class OutputFile {
public:
    // `descriptor` stays owned by the caller (the interpreter's file object).
    OutputFile(int descriptor, void (*check_interrupt)()) : descriptor_(descriptor), check_interrupt_(check_interrupt) {}

    TextBuffer& text() { return text_; }

    // Where the tentative text begins: everything written from now on.
    std::size_t mark() const { return text_.size(); }
    void rollback(std::size_t mark) { text_.truncate(mark); }
    // Everything written so far belongs to the file.
    void commit() { committed_ = text_.size(); }
    // Writes out everything committed once enough has gathered. Throws Failure(OSError)
    // when writing fails, and whatever the interrupt check throws.
    void write_if_full();
    // Writes out everything committed.
    void flush();

private:
    int descriptor_;
    void (*check_interrupt_)();
    TextBuffer text_;
    std::size_t committed_ = 0;
};

}  // namespace velmor::mapgis::geojson
