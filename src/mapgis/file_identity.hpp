// Whether two paths name one file: the same file reached through another path, a
// symbolic link or a hard link included.
#pragma once

#include <optional>

namespace velmor::mapgis {

// A file as the system knows it: its device and its number there.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file `path` (an encoded file-system path) names, symbolic links
// followed; nothing when there is no such file or it cannot be examined.
std::optional<FileIdentity> file_identity(const char* path);

}  // namespace velmor::mapgis
