// The buffer JSON writers append their text to: a growable byte buffer written through
// raw pointers. It keeps where its text ends and where its memory does, so that a
// writer's room check and advance are a comparison and a store. Plain C++.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace velmor::json {

class TextBuffer {
public:
    std::size_t size() const { return static_cast<std::size_t>(end_ - data_.get()); }
    const char* data() const { return data_.get(); }
    std::string_view view() const { return {data_.get(), size()}; }
    // Drops everything from `size` on.
    void truncate(std::size_t size) { end_ = data_.get() + size; }
    // Drops the first `count` bytes, keeping the rest at the front.
    void drop_front(std::size_t count);
    // Gives back memory beyond `keep` bytes of capacity once a giant text is done.
    void shrink_to(std::size_t keep);

    // Room for `n` more bytes; write them at the returned pointer, then advance_to.
    char* room(std::size_t n) {
        if (static_cast<std::size_t>(limit_ - end_) < n) grow(n);
        return end_;
    }
    void advance_to(char* end) { end_ = end; }

    void put(char c) { *room(1) = c, ++end_; }
    void put(std::string_view s) {
        if (s.empty()) return;  // an empty buffer's view has no data to copy from
        std::memcpy(room(s.size()), s.data(), s.size());
        end_ += s.size();
    }

private:
    void grow(std::size_t n);
    void replace(std::size_t capacity);

    std::unique_ptr<char[]> data_;
    char* end_ = nullptr;
    char* limit_ = nullptr;
};

}  // namespace velmor::json
