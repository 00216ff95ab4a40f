/*
 * Reads host files through POSIX descriptors. A regular file goes into a buffer sized from fstat
 * and capped at the limit; anything else is read in 64 KiB pieces until end of file or the limit.
 * readInto loops over read() and retries on EINTR, and Descriptor closes the descriptor on every
 * return path.
 */
#include "tools/sim/load_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kvr8::sim {

namespace {

constexpr std::size_t kPiece = 64 * 1024;

class Descriptor {
public:
    // O_CLOEXEC keeps the descriptor out of programs started by a later exec. fd_ stays -1 when
    // open fails, which readFile checks.
    explicit Descriptor(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Fills bytes[at, end) as far as the file goes; the number of bytes read, or -1.
long long readInto(int fd, std::vector<std::uint8_t>& bytes, std::size_t at) {
    // Counts only the bytes added past `at`: with at = 65536 and 1000 bytes read, it returns 1000.
    // A short read loops again, and a read of 0 means end of file.
    std::size_t got = at;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got - at);
}

}  // namespace

bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit) {
    bytes.clear();
    Descriptor file(path);
    struct stat status {};
    if (file.fd() < 0 || ::fstat(file.fd(), &status) != 0) return false;
    if (S_ISREG(status.st_mode)) {
        // A file that grew after fstat is read only up to its size at that moment.
        bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(status.st_size), limit));
        const long long got = readInto(file.fd(), bytes, 0);
        if (got < 0) {
            bytes.clear();
            return false;
        }
        bytes.resize(static_cast<std::size_t>(got));  // a file that shrank meanwhile
        return true;
    }
    // No size to go by: piece after piece until the end or the limit.
    for (;;) {
        const std::size_t at = bytes.size();
        // A limit of 0 returns true with nothing read.
        if (at >= limit) return true;
        bytes.resize(at + std::min(kPiece, limit - at));
        const long long got = readInto(file.fd(), bytes, at);
        if (got < 0) {
            bytes.clear();
            return false;
        }
        bytes.resize(at + static_cast<std::size_t>(got));
        if (got == 0) {
            bytes.shrink_to_fit();
            return true;
        }
    }
}

SharedBytes loadSharedFile(const std::string& path) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    // Failure gives null rather than an empty buffer, so an empty file and an unreadable one can
    // be told apart.
    if (!readFile(path, *bytes)) return nullptr;
    return bytes;
}

}  // namespace kvr8::sim
