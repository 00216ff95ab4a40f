/*
 * Streams a package into a seekable FILE: a zeroed header comes first as a placeholder, then the
 * images in slot order, each summed as it is copied, and finally the encoded header is written
 * over the placeholder. writePackageFile supplies that FILE in one of two ways. For "-" it is an
 * anonymous temporary spool that is then copied to standard output. Otherwise it is a mkstemp file
 * beside the target, which gets a mode and an fsync before it is renamed over the target.
 * imageFromFile turns a host file into a ModuleImage whose read callback owns the open stream.
 * Failures come back as text in `error`.
 */
#include "tools/vdt/package_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include "package/checksum.h"
#include "package/module_table.h"
#include "tools/common/file_kind.h"

namespace kvr8::vdt {

using namespace kvr8::package;

namespace {

struct FileCloser {
    // Used as the unique_ptr deleter, so every early return closes the file.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// A short write counts as failure; callers report it through errno.
bool put(std::FILE* out, const std::uint8_t* bytes, std::size_t length) {
    return std::fwrite(bytes, 1, length, out) == length;
}

// A finished package in `spool` copied to standard output.
bool copyToStandardOutput(std::FILE* spool, std::string& error) {
    // The spool was just written, so it must be rewound before it is read.
    if (std::fseek(spool, 0, SEEK_SET) != 0) {
        error = systemError("temporary file");
        return false;
    }
    std::vector<std::uint8_t> chunk(1 << 20);
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), spool);
        if (got > 0 && !put(stdout, chunk.data(), got)) {
            error = systemError("standard output");
            return false;
        }
        // A short read means end of file or an error; ferror below tells them apart.
        if (got < chunk.size()) break;
    }
    if (std::ferror(spool)) {
        error = systemError("temporary file");
        return false;
    }
    // Without this flush, a write error buffered in stdout would surface only at exit, after
    // success had been reported.
    if (std::fflush(stdout) != 0) {
        error = systemError("standard output");
        return false;
    }
    return true;
}

// The mode a new file gets from the process's umask, or the replaced file's own mode.
mode_t modeFor(const std::string& target) {
    struct stat st {};
    // An existing target keeps its permission bits, including setuid, setgid and sticky, through
    // the replacement.
    if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
    // umask can only be read by setting it, so it is set to 0 and restored on the next line.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With the common umask 022 this gives 0666 & ~022 = 0644.
    return 0666 & ~mask;
}

}  // namespace

bool imageFromFile(std::size_t slot, const std::string& path, ModuleImage& image, std::string& error) {
    const tools::PathCheck check = tools::checkInput(path);
    if (check.kind != tools::PathKind::Regular) {
        error = path + ": " + (check.kind == tools::PathKind::Missing ? "no such file" : check.problem);
        return false;
    }
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    // Held by shared_ptr so that the std::function, which may be copied, keeps the stream open for
    // as long as any copy lives.
    auto stream = std::make_shared<std::ifstream>(path, std::ios::binary);
    if (ec || !stream->is_open()) {
        error = systemError(path + ": cannot be read");
        return false;
    }
    image.slot = slot;
    image.size = size;
    image.read = [stream](std::uint8_t* buffer, std::size_t length) {
        stream->read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(length));
        // A short read, such as a file that shrank after it was sized, yields false, and
        // writePackage then reports the slot as unreadable.
        return stream->gcount() == static_cast<std::streamsize>(length);
    };
    return true;
}

bool writePackage(std::FILE* out, const std::vector<ModuleImage>& images, const std::vector<std::string>& versions,
                  std::string& error) {
    ModuleTable table;
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        table[slot].number = static_cast<std::uint32_t>(slot);
        // Slots beyond the end of `versions` keep the table's default version text.
        if (slot < versions.size() && !table[slot].setVersionText(versions[slot])) {
            error = std::string("version of ") + slotName(slot) + " is longer than 16 characters";
            return false;
        }
    }

    std::vector<const ModuleImage*> ordered;
    for (const auto& image : images) ordered.push_back(&image);
    // Modules are laid out in ascending slot order, whatever order `images` came in.
    std::sort(ordered.begin(), ordered.end(), [](auto a, auto b) { return a->slot < b->slot; });

    std::uint64_t offset = kHeaderSize;
    for (const ModuleImage* image : ordered) {
        // The file stores offsets and sizes in 32 bits, so any image that would end past
        // 4294967295 is refused before anything is written.
        if (offset + image->size > std::numeric_limits<std::uint32_t>::max()) {
            error = std::string(slotName(image->slot)) + " would end beyond 4 GiB, which the file cannot describe";
            return false;
        }
        auto& m = table[image->slot];
        // An empty image is recorded with offset 0 rather than the current position.
        m.dataOffset = image->size ? static_cast<std::uint32_t>(offset) : 0;
        m.dataSize = static_cast<std::uint32_t>(image->size);
        offset += image->size;
    }

    const auto writeFailed = [&] {
        error = systemError("write failed");
        return false;
    };
    // Zero bytes reserve room for the header, which can only be encoded once every checksum is
    // known.
    std::vector<std::uint8_t> header(kHeaderSize, 0);
    if (!put(out, header.data(), header.size())) return writeFailed();

    std::vector<std::uint8_t> chunk(1 << 20);
    for (const ModuleImage* image : ordered) {
        ChecksumAccumulator acc;
        for (std::uint64_t left = image->size; left > 0;) {
            auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
            if (!image->read(chunk.data(), piece)) {
                error = std::string(slotName(image->slot)) + ": image cannot be read";
                return false;
            }
            acc.add(chunk.data(), piece);
            if (!put(out, chunk.data(), piece)) return writeFailed();
            left -= piece;
        }
        // The checksum covers exactly the bytes just written for this slot.
        table[image->slot].checksum = acc.value();
    }

    encodeHeader(table, header.data());
    // Seeks back over the placeholder. Flushing here makes buffered write errors show up as a
    // failed write.
    if (std::fseek(out, 0, SEEK_SET) != 0 || !put(out, header.data(), header.size()) || std::fflush(out) != 0)
        return writeFailed();
    return true;
}

std::string outputProblem(const std::string& outPath) {
    if (outPath == "-") return {};
    const tools::PathCheck target = tools::checkOutput(outPath);
    // Only a target of the kind Other is refused; a missing target or a regular file may be
    // written.
    return target.kind == tools::PathKind::Other ? outPath + ": " + target.problem : std::string();
}

bool writePackageFile(const std::string& outPath, const std::vector<ModuleImage>& images,
                      const std::vector<std::string>& versions, std::string& error) {
    if (outPath == "-") {
        // Standard output cannot seek back for the header: the package is made aside first.
        FilePtr spool(std::tmpfile());
        if (!spool) {
            error = systemError("temporary file");
            return false;
        }
        return writePackage(spool.get(), images, versions, error) && copyToStandardOutput(spool.get(), error);
    }

    error = outputProblem(outPath);
    if (!error.empty()) return false;
    const std::filesystem::path path(outPath);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // The temporary name is hidden and in the target's own directory, so the rename below stays on
    // one file system. mkstemp replaces the six X with a unique suffix.
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = systemError(outPath + ": cannot be written");
        return false;
    }
    FilePtr out(::fdopen(fd, "w+b"));
    if (!out) {
        ::close(fd);
        ::unlink(temporary.c_str());
        error = systemError(outPath + ": cannot be written");
        return false;
    }
    const bool written = writePackage(out.get(), images, versions, error);
    // Permissions are set and the data synced before the rename, so the target is never replaced
    // by an incompletely stored file.
    if (written && (::fchmod(fd, modeFor(outPath)) != 0 || ::fsync(fd) != 0)) error = systemError(outPath);
    // The FILE is closed even after a failure, and a failed close also counts as a failed write.
    const bool closed = std::fclose(out.release()) == 0;
    if (written && !closed && error.empty()) error = systemError(outPath + ": write failed");
    if (written && error.empty() && ::rename(temporary.c_str(), outPath.c_str()) != 0)
        error = systemError(outPath + ": cannot be replaced");
    if (!error.empty()) {
        ::unlink(temporary.c_str());
        // Prefixes the target path unless the message already starts with it.
        if (error.rfind(outPath, 0) != 0) error = outPath + ": " + error;
        return false;
    }
    return true;
}

}  // namespace kvr8::vdt
