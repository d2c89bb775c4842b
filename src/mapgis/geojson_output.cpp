#include "geojson_output.hpp"

#include <unistd.h>

#include <cerrno>

#include "core/failure.hpp"

namespace velmor::mapgis::geojson {
namespace {

// Large enough that the system calls cost nothing beside the text they carry.
constexpr std::size_t write_threshold = std::size_t{1} << 20;

}  // namespace

void OutputFile::commit() {
    committed_ = text_.size();
    if (committed_ >= write_threshold) flush();
}

void OutputFile::flush() {
    std::size_t done = 0;
    while (done < committed_) {
        const ssize_t n = write(descriptor_, text_.data() + done, committed_ - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            text_.drop_front(done);
            committed_ -= done;
            fail_os(error);
        }
        done += static_cast<std::size_t>(n);
    }
    text_.drop_front(done);
    committed_ = 0;
    // A giant feature may have grown the buffer far beyond what the next ones need.
    text_.shrink_to(std::size_t{4} << 20);
}

}  // namespace velmor::mapgis::geojson
