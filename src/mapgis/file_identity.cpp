/*
 * Gives a file's device and inode numbers through stat, so two paths can be compared for naming
 * one file.
 */
#include "file_identity.hpp"

#include <sys/stat.h>

namespace velmor::mapgis {

std::optional<FileIdentity> file_identity(const char* path) {
    struct stat status;
    // Any failure of stat gives nothing.
    if (stat(path, &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

}  // namespace velmor::mapgis
