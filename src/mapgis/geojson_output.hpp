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
// After every write the system makes (a write carries a few megabytes at most), and when
// a signal interrupts one, the output runs the check it was given, which lets a signal's
// handler run (Ctrl-C during a write to a slow reader, or during the text of a giant
// feature) and may throw to end the export. Whatever was committed and not yet written
// stays in the buffer for the closing writes.
#pragma once

#include <cstddef>

#include "geojson_text.hpp"

namespace velmor::mapgis::geojson {

class OutputFile {
public:
    // `descriptor` stays owned by the caller (the interpreter's file object).
    OutputFile(int descriptor, void (*check_interrupt)());

    TextBuffer& text() { return text_; }

    // Where the tentative text begins: everything written from now on.
    std::size_t mark() const { return text_.size(); }
    void rollback(std::size_t mark) { text_.truncate(mark); }
    // Everything written so far belongs to the file.
    void commit() { committed_ = text_.size(); }
    // The same, where the text since the last commit is one whole feature (with its
    // separator), and writes out everything committed once enough has gathered. Should
    // the interrupt check throw while the feature is written out, the file is left
    // ending before it (cut back, where some of it is in a file that can be cut), so
    // that the closing writes need not write out a giant feature first. Throws
    // Failure(OSError) when writing fails, and whatever the interrupt check throws.
    void commit_feature();
    // Writes out everything committed.
    void flush() { write_out(committed_); }

private:
    // Writes out everything committed; the feature committed last begins at `feature`
    // (committed_: none).
    void write_out(std::size_t feature);
    // After the interrupt check threw while writing out: leaves out the feature that
    // begins at `feature`, unless it is wholly in the file, or partly in one that
    // cannot be cut back.
    void leave_out(std::size_t feature);

    int descriptor_;
    void (*check_interrupt_)();
    bool can_cut_;  // the file is a regular one
    TextBuffer text_;
    std::size_t written_ = 0;    // the text before this is in the file
    std::size_t committed_ = 0;  // the text before this belongs to the file
};

}  // namespace velmor::mapgis::geojson
