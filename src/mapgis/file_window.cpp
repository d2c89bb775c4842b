#include "file_window.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>

#include <cstring>

#include "core/failure.hpp"

namespace velmor::mapgis {
namespace {

// Enough for a run of slots or a few thousand vertices per system call; larger reads
// (long texts, whole vertex runs) widen the window as far as the file reaches.
constexpr std::size_t default_window = std::size_t{1} << 16;

std::int64_t size_of(int descriptor) {
    struct stat info {};
    if (fstat(descriptor, &info) != 0) fail_os(errno);
    return static_cast<std::int64_t>(info.st_size);
}

}  // namespace

FileWindow::FileWindow(int descriptor) : descriptor_(descriptor), known_size_(size_of(descriptor)) {}

void FileWindow::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        fail(FailureKind::ValueError, "cannot fit 'int' into an offset-sized integer");
    seek_to(static_cast<std::int64_t>(offset));
}

void FileWindow::seek_to(std::int64_t position) {
    if (position < 0) fail_os(EINVAL);
    if (position > known_size_) {
        // Past the end as far as we know: let the system judge the position, as the
        // interpreter's seek does.
        if (lseek(descriptor_, static_cast<off_t>(position), SEEK_SET) < 0) fail_os(errno);
        known_size_ = std::max(known_size_, size_of(descriptor_));
    }
    position_ = position;
}

void FileWindow::fill(Window& w, std::int64_t at, std::size_t count) {
    std::size_t wanted = std::max(count, default_window);
    if (wanted > w.capacity) {
        // Only as far as the file actually reaches, never by a count read from it.
        const std::int64_t left = std::max<std::int64_t>(size_of(descriptor_) - at, 0);
        wanted = std::min(wanted, std::max(static_cast<std::size_t>(left), default_window));
        if (wanted > w.capacity) {
            w.bytes.reset(new unsigned char[wanted]);
            w.capacity = wanted;
        }
    }
    w.length = 0;
    w.start = at;
    std::size_t got = 0;
    const std::size_t limit = std::min(wanted, w.capacity);
    while (got < limit) {
        const ssize_t n = pread(descriptor_, w.bytes.get() + got, limit - got, static_cast<off_t>(at + static_cast<std::int64_t>(got)));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail_os(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    w.length = got;
    w.asked = limit;
    known_size_ = std::max(known_size_, at + static_cast<std::int64_t>(got));
}

// The bytes [at, at + count) from `w`, when it holds them all, or holds the file up to
// its end (it was filled short of what it asked for).
std::optional<std::span<const unsigned char>> FileWindow::answer(Window& w, std::int64_t at, std::size_t count) {
    if (w.capacity == 0 || at < w.start) return std::nullopt;
    const std::int64_t offset = at - w.start;
    if (offset > static_cast<std::int64_t>(w.length)) return std::nullopt;
    const std::size_t available = w.length - static_cast<std::size_t>(offset);
    if (available < count && w.length >= w.asked) return std::nullopt;
    w.used = ++clock_;
    return std::span<const unsigned char>(w.bytes.get() + offset, std::min(count, available));
}

std::span<const unsigned char> FileWindow::window_for(std::int64_t at, std::size_t count) {
    // Most reads continue where the last one stopped.
    if (auto bytes = answer(windows_[last_], at, count)) return *bytes;
    for (std::size_t k = 0; k < std::size(windows_); ++k) {
        if (k == last_ || at < windows_[k].start || at > windows_[k].start + static_cast<std::int64_t>(windows_[k].length))
            continue;
        if (auto bytes = answer(windows_[k], at, count)) {
            last_ = k;
            return *bytes;
        }
    }
    std::size_t oldest = 0;
    for (std::size_t k = 1; k < std::size(windows_); ++k)
        if (windows_[k].used < windows_[oldest].used) oldest = k;
    Window& w = windows_[oldest];
    fill(w, at, count);
    w.used = ++clock_;
    last_ = oldest;
    return {w.bytes.get(), std::min(count, w.length)};
}

std::span<const unsigned char> FileWindow::read_from_windows(std::size_t count) {
    if (count == 0) return {};
    const std::span<const unsigned char> bytes = window_for(position_, count);
    position_ += static_cast<std::int64_t>(bytes.size());
    return bytes;
}

}  // namespace velmor::mapgis
