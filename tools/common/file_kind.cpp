/*
 * Classifies what a path names, using stat or lstat, as Missing, Regular, or Other with a reason.
 * Input paths follow links, while output paths do not, so a link named as output is reported as a
 * link.
 */
#include "tools/common/file_kind.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kvr8::tools {
namespace {

std::string kindProblem(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISFIFO(mode)) return "is a FIFO (named pipe), not a file";
    if (S_ISCHR(mode)) return "is a character device, not a file";
    if (S_ISBLK(mode)) return "is a block device, not a file";
    if (S_ISSOCK(mode)) return "is a socket, not a file";
    // Only lstat can report a link; with stat the target's own kind is seen.
    if (S_ISLNK(mode)) return "is a symbolic link; name the file itself";
    return "is not a regular file";
}

PathCheck check(const std::string& path, bool followLinks) {
    struct stat st {};
    const int result = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (result != 0) {
        // Only ENOENT counts as missing; any other failure, such as a permission error, becomes
        // Other with the system's text.
        if (errno == ENOENT) return {PathKind::Missing, {}};
        return {PathKind::Other, std::strerror(errno)};
    }
    if (S_ISREG(st.st_mode)) return {PathKind::Regular, {}};
    return {PathKind::Other, kindProblem(st.st_mode)};
}

}  // namespace

PathCheck checkInput(const std::string& path) { return check(path, true); }
PathCheck checkOutput(const std::string& path) { return check(path, false); }

}  // namespace kvr8::tools
