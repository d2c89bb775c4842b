#include "geojson_output.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/failure.hpp"

namespace velmor::mapgis::geojson {
namespace {

// Large enough that the system calls cost nothing beside the text they carry.
constexpr std::size_t write_threshold = std::size_t{1} << 20;
// The most one system call writes. A write to a file goes on whatever signal arrives,
// and the text of a giant feature (hundreds of megabytes) would take a good part of a
// second: in pieces, the check after each lets a handler run within moments.
constexpr std::size_t longest_write = std::size_t{4} << 20;

}  // namespace

OutputFile::OutputFile(int descriptor, void (*check_interrupt)())
    : descriptor_(descriptor), check_interrupt_(check_interrupt) {
    struct stat status {};
    can_cut_ = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

void OutputFile::commit_feature() {
    const std::size_t feature = committed_;
    committed_ = text_.size();
    if (committed_ - written_ >= write_threshold) write_out(feature);
}

void OutputFile::write_out(std::size_t feature) {
    // What an error or an interrupt leaves unwritten stays for the next flush (the
    // closing writes), from where the file stands.
    while (written_ < committed_) {
        const ssize_t n = write(descriptor_, text_.data() + written_, std::min(committed_ - written_, longest_write));
        if (n < 0) {
            const int error = errno;
            if (error != EINTR) fail_os(error);
        } else {
            written_ += static_cast<std::size_t>(n);
        }
        try {
            check_interrupt_();
        } catch (...) {
            leave_out(feature);
            throw;
        }
    }
    text_.drop_front(written_);
    committed_ -= written_;
    written_ = 0;
    // A giant feature may have grown the buffer far beyond what the next ones need.
    text_.shrink_to(std::size_t{4} << 20);
}

void OutputFile::leave_out(std::size_t feature) {
    // Nothing tentative follows the feature while it is written out (it is written out
    // as it is committed), but should something, the feature stays.
    if (feature == committed_ || written_ >= committed_ || text_.size() != committed_) return;
    if (written_ > feature) {
        if (!can_cut_) return;
        // The file's end is where the next write goes.
        const off_t end = lseek(descriptor_, 0, SEEK_CUR);
        if (end < 0) return;
        const off_t cut = end - static_cast<off_t>(written_ - feature);
        if (lseek(descriptor_, cut, SEEK_SET) != cut) return;
        if (ftruncate(descriptor_, cut) != 0) {
            lseek(descriptor_, end, SEEK_SET);
            return;
        }
        written_ = feature;
    }
    text_.truncate(feature);
    committed_ = feature;
}

}  // namespace velmor::mapgis::geojson
