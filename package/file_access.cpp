/*
 * Puts the file seam on top of standard streams and filesystem queries, with a drive-letter layer
 * that turns Windows paths into host paths before handing them to the host implementation.
 * readExactly calls File::readAt repeatedly until a range is full. HostFile wraps one binary
 * ifstream and seeks again on every call, so size and readAt may be called in any order.
 * DriveMappedFileSystem keeps a letter-to-folder map filled by mapDrive, and sends exists and open
 * through hostPath.
 */
#include "package/file_access.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace kvr8::package {

// Short reads are allowed, so the loop asks again from offset + done. A zero count means the file
// ended early, and without that check the loop would spin forever: a 10-byte file asked for 16 at
// offset 0 returns 10, then 0, so the result is false. A length of 0 returns true without reading.
bool readExactly(File& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        auto got = file.readAt(offset + done, buffer + done, length - done);
        if (!got || *got == 0) return false;
        done += *got;
    }
    return true;
}

namespace {

class HostFile : public File {
public:
    explicit HostFile(std::ifstream stream) : stream_(std::move(stream)) {}

    std::optional<std::uint64_t> size() override {
        // A read that hit the end leaves failbit set, and seekg would then fail, so the state is
        // cleared first.
        stream_.clear();
        stream_.seekg(0, std::ios::end);
        auto end = stream_.tellg();
        if (!stream_ || end < 0) return std::nullopt;
        return static_cast<std::uint64_t>(end);
    }

    std::optional<std::size_t> readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) override {
        stream_.clear();
        stream_.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
        if (!stream_) return std::nullopt;
        stream_.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(length));
        // A read that stops at the end sets eof and fail but not bad, so a short count is returned
        // as gcount and only bad counts as a failure.
        if (stream_.bad()) return std::nullopt;
        return static_cast<std::size_t>(stream_.gcount());
    }

private:
    std::ifstream stream_;
};

}  // namespace

bool HostFileSystem::exists(const std::string& path) {
    std::error_code ec;
    // The error_code overload returns false for a missing or inaccessible path instead of
    // throwing; a directory is false too.
    return std::filesystem::is_regular_file(path, ec);
}

std::unique_ptr<File> HostFileSystem::open(const std::string& path) {
    std::error_code ec;
    // Rejecting directories first means open never wraps one, which matches what exists reports.
    if (std::filesystem::is_directory(path, ec)) return nullptr;
    std::ifstream stream(path, std::ios::binary);
    if (!stream.is_open()) return nullptr;
    return std::make_unique<HostFile>(std::move(stream));
}

void DriveMappedFileSystem::mapDrive(char letter, const std::string& hostFolder) {
    // The key is upper-cased so 'c' and 'C' share one entry; mapping a letter again replaces its
    // folder.
    drives_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = hostFolder;
}

std::optional<std::string> DriveMappedFileSystem::hostPath(const std::string& windowsPath) const {
    if (windowsPath.size() > kMaxAnsiPath || windowsPath.size() < 2 || windowsPath[1] != ':') return std::nullopt;
    auto drive = drives_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(windowsPath[0]))));
    if (drive == drives_.end()) return std::nullopt;

    // Components are resolved as Windows resolves them: "." stays, ".." goes up but never
    // above the drive's root, so a path cannot leave the drive's folder.
    std::vector<std::string> components;
    std::string component;
    // Empty components, which come from repeated or trailing separators, are dropped:
    // "D:\\filename.ifo" yields the single component "filename.ifo".
    auto flush = [&] {
        if (component == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        component.clear();
    };
    // Scanning starts after "X:", so "C:pkg\a" also resolves from the drive's folder, giving
    // folder/pkg/a.
    for (std::size_t i = 2; i < windowsPath.size(); ++i) {
        char c = windowsPath[i];
        if (c == '\\' || c == '/') {
            flush();
        } else {
            component += c;
        }
    }
    flush();

    // With C: mapped to /tmp/c, "C:\pkg\..\..\x" pushes pkg, pops it, ignores the second "..", and
    // gives /tmp/c/x; a path with no components gives the folder itself.
    std::string result = drive->second;
    for (const auto& c : components) result += "/" + c;
    return result;
}

bool DriveMappedFileSystem::exists(const std::string& path) {
    auto host = hostPath(path);
    return host && host_.exists(*host);
}

std::unique_ptr<File> DriveMappedFileSystem::open(const std::string& path) {
    auto host = hostPath(path);
    if (!host) return nullptr;
    return host_.open(*host);
}

}  // namespace kvr8::package
