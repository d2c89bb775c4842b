// Reading a MapGIS file the way the feature iteration does: an absolute seek, then reads
// of a given number of bytes from there, short at the end of the file.
//
// The iteration holds the file open (opened by the interpreter's own open(), so that
// every error of opening is the interpreter's) and reads it through its descriptor with
// positional reads into a window of the file, so that the many small reads of one
// feature (a slot, its attribute fields, its vertices, the arcs of a polygon) cost no
// system call each. The file must not change while it is read, as with any buffered
// reader.
//
// What a script sees stays that of the interpreter's buffered binary file: a negative
// position fails with EINVAL; a position past the end is accepted when the operating
// system accepts it (its verdict is asked for, since a file system refuses positions
// beyond its largest file size); a read there comes back empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "byte_source.hpp"

namespace velmor::mapgis {

class FileWindow final : public ByteSource {
public:
    // `descriptor` stays owned by the caller (the interpreter's file object).
    explicit FileWindow(int descriptor);

    // seek(position) from the start of the file: a negative position is refused with
    // EINVAL, as by the system.
    void seek_to(std::int64_t position);
    // A position beyond the file offsets is refused as the interpreter's seek refuses
    // its integer.
    void seek(std::uint64_t offset) override;
    std::int64_t position() const { return position_; }

    // read(count): at most `count` bytes from the current position, fewer at the end of
    // the file; valid until the next call. Advances the position by what was read.
    std::span<const unsigned char> read(std::size_t count) override { return read(count, plain_hints_); }

    // The windows that answered a reader's last reads, the latest first: a reader that
    // reads several streams in turn (slots, vertices, attributes) keeps hints for each,
    // and a stream that alternates between stretches of the file (the arcs of a
    // polygon, from different rows of a map) finds each stretch's window among them.
    struct Hints {
        static constexpr std::size_t size = 4;
        std::size_t windows[size] = {};
    };
    // The same, trying first the windows named by `hints` (which it then names the
    // window that answered first).
    std::span<const unsigned char> read(std::size_t count, Hints& hints) {
        for (std::size_t k = 0; k < Hints::size; ++k) {
            const std::size_t at = hints.windows[k];
            Window& w = windows_[at];
            const std::int64_t offset = position_ - w.start;
            if (offset >= 0 && count <= w.length && static_cast<std::size_t>(offset) <= w.length - count) {
                w.used = ++clock_;
                position_ += static_cast<std::int64_t>(count);
                last_ = at;
                // The answering window moves to the front (a fixed count of steps, each
                // taken or not, rather than a copy of variable length).
                for (std::size_t j = Hints::size - 1; j > 0; --j)
                    if (j <= k) hints.windows[j] = hints.windows[j - 1];
                hints.windows[0] = at;
                return {w.bytes.get() + offset, count};
            }
        }
        const std::span<const unsigned char> bytes = read_from_windows(count);
        for (std::size_t j = Hints::size - 1; j > 0; --j) hints.windows[j] = hints.windows[j - 1];
        hints.windows[0] = last_;
        return bytes;
    }

private:
    // A copy of the file from `start` on: `length` bytes, fewer than the `asked` only
    // where the file ended.
    struct Window {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t capacity = 0;
        std::int64_t start = 0;
        std::size_t length = 0;
        std::size_t asked = 0;
        std::uint64_t used = 0;  // when it last answered a read
    };

    // The bytes [at, at + count) as far as the file reaches, from a window that holds
    // them, or from the least recently used one after refilling it there.
    std::span<const unsigned char> read_from_windows(std::size_t count);
    std::span<const unsigned char> window_for(std::int64_t at, std::size_t count);
    std::optional<std::span<const unsigned char>> answer(Window& w, std::int64_t at, std::size_t count);
    void fill(Window& w, std::int64_t at, std::size_t count);

    int descriptor_;
    std::int64_t position_ = 0;
    std::int64_t known_size_ = 0;  // the file's size as far as we know
    // A feature reads from several sections in turn (slots, arc lists, attributes, and
    // for the arcs of a polygon their topology, records and vertices, which neighbouring
    // polygons share from different stretches of each section): a window for each
    // keeps every stretch's reads sequential.
    Window windows_[16];
    std::size_t last_ = 0;  // the window that answered last
    Hints plain_hints_;     // for reads without hints of their own
    std::uint64_t clock_ = 0;
};

}  // namespace velmor::mapgis
