// A growing text buffer for writers of large outputs: appends without per-call checks
// beyond one capacity test, and lets a number be written straight into its tail. It
// knows whether its text is ASCII, so that the text object is made without decoding.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace velmor::geometry {

class TextBuffer {
public:
    TextBuffer() : data_(new char[256]), capacity_(256) {}

    // Room for at least `n` more characters at tail(); write there, then advance().
    char* tail(std::size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return data_.get() + size_;
    }
    void advance_to(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

    // Characters written at tail() and by push_back are ASCII (numbers, punctuation).
    void push_back(char c) { *tail(1) = c, ++size_; }
    // UTF-8 text of any content.
    void append(std::string_view text) {
        for (const char c : text) ascii_ = ascii_ && (static_cast<unsigned char>(c) < 0x80);
        std::memcpy(tail(text.size()), text.data(), text.size());
        size_ += text.size();
    }
    void append(const TextBuffer& other) {
        ascii_ = ascii_ && other.ascii_;
        std::memcpy(tail(other.size_), other.data_.get(), other.size_);
        size_ += other.size_;
    }

    std::string_view view() const { return {data_.get(), size_}; }
    bool ascii() const { return ascii_; }

private:
    void grow(std::size_t n) {
        std::size_t capacity = capacity_ * 2;
        while (capacity - size_ < n) capacity *= 2;
        std::unique_ptr<char[]> data(new char[capacity]);
        std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_;
    bool ascii_ = true;
};

}  // namespace velmor::geometry
