#include "geojson_output.hpp"

#include <unistd.h>

#include <cerrno>

#include "core/failure.hpp"

namespace velmor::mapgis::geojson {
namespace {

// Large enough that the system calls cost nothing beside the text they carry.
constexpr std::size_t write_threshold = std::size_t{1} << 20;

}  // namespace

void OutputFile::write_if_full() {
    if (committed_ >= write_threshold) flush();
}

void OutputFile::flush() {
    std::size_t done = 0;
    // What was written leaves the buffer, also when the flush ends early.
    const auto settle = [&] {
        text_.drop_front(done);
        committed_ -= done;
        done = 0;
    };
    while (done < committed_) {
        const ssize_t n = write(descriptor_, text_.data() + done, committed_ - done);
        if (n < 0) {
            const int error = errno;
            if (error != EINTR) {
                settle();
                fail_os(error);
            }
        } else {
            done += static_cast<std::size_t>(n);
        }
        try {
            check_interrupt_();
        } catch (...) {
            settle();
            throw;
        }
    }
    settle();
    // A giant feature may have grown the buffer far beyond what the next ones need.
    text_.shrink_to(std::size_t{4} << 20);
}

}  // namespace velmor::mapgis::geojson
