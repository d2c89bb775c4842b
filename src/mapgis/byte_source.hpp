// The two calls the readers of a MapGIS vector file make on the file they hold open:
// an absolute seek and a read of a given number of bytes from the current position.
//
// They behave as the interpreter's binary files do: a seek past the end is allowed, and
// a read there, or one that reaches the end, comes back short (or empty); each read
// continues where the last one stopped. Sources never reserve memory by a requested
// count: a count may be far larger than what is left (a count stored in a file), and
// the answer is at most what is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmor::mapgis {

class ByteSource {
public:
    // A read count meaning everything up to the end of the file.
    static constexpr std::size_t to_end = SIZE_MAX;

    virtual ~ByteSource() = default;
    virtual void seek(std::uint64_t offset) = 0;
    // The bytes read; valid until the next call on this source.
    virtual std::span<const unsigned char> read(std::size_t count) = 0;
};

// A file image already in memory.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const unsigned char> image) : image_(image) {}
    void seek(std::uint64_t offset) override { at_ = offset; }
    std::span<const unsigned char> read(std::size_t count) override {
        if (at_ >= image_.size()) return {};
        const std::size_t left = image_.size() - static_cast<std::size_t>(at_);
        const std::size_t n = count < left ? count : left;
        const std::span<const unsigned char> piece = image_.subspan(static_cast<std::size_t>(at_), n);
        at_ += n;
        return piece;
    }

private:
    std::span<const unsigned char> image_;
    std::uint64_t at_ = 0;
};

}  // namespace velmor::mapgis
