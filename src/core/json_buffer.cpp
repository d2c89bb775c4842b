/*
 * Memory management for TextBuffer: replace moves the text into fresh memory of a given capacity,
 * which grow and shrink_to both call, and drop_front shifts the text down in place.
 */
#include "json_buffer.hpp"

#include <algorithm>

namespace velmor::json {

void TextBuffer::replace(std::size_t capacity) {
    const std::size_t size = this->size();
    std::unique_ptr<char[]> memory(new char[capacity]);
    if (size != 0) std::memcpy(memory.get(), data_.get(), size);
    data_ = std::move(memory);
    end_ = data_.get() + size;
    limit_ = data_.get() + capacity;
}

void TextBuffer::grow(std::size_t n) {
    const std::size_t size = this->size();
    // Doubles the capacity, at least 65536, until n more bytes fit; an empty buffer asked for
    // 100000 bytes gets 131072.
    std::size_t capacity = std::max<std::size_t>(static_cast<std::size_t>(limit_ - data_.get()) * 2, 1 << 16);
    while (capacity - size < n) capacity *= 2;
    replace(capacity);
}

void TextBuffer::drop_front(std::size_t count) {
    const std::size_t size = this->size();
    count = std::min(count, size);
    if (count == 0) return;  // an empty buffer has no memory to move in
    std::memmove(data_.get(), data_.get() + count, size - count);
    end_ -= count;
}

void TextBuffer::shrink_to(std::size_t keep) {
    // Keeps the memory when it is already no larger than keep, or when the text would not fit in
    // keep.
    if (static_cast<std::size_t>(limit_ - data_.get()) <= keep || size() > keep) return;
    replace(keep);
}

}  // namespace velmor::json
