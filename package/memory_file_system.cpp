/*
 * Serves byte vectors held in memory as files behind the seam, keyed by exact path strings. Each
 * path maps to an Entry holding shared bytes and two fault switches. open wraps those bytes in a
 * MemoryFile that shares them, so a later put or remove for the path leaves already-open files
 * reading the old bytes. Every file opened from one system shares a single largest-read counter
 * with it.
 */
#include "package/memory_file_system.h"

#include <algorithm>
#include <cstring>

namespace kvr8::package {

namespace {

class MemoryFile : public File {
public:
    MemoryFile(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::optional<std::uint64_t> readsFailFrom,
               std::shared_ptr<std::size_t> largestRead)
        : bytes_(std::move(bytes)), readsFailFrom_(readsFailFrom), largestRead_(std::move(largestRead)) {}

    std::optional<std::uint64_t> size() override { return bytes_->size(); }

    std::optional<std::size_t> readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) override {
        *largestRead_ = std::max(*largestRead_, length);
        // With from = 100, a read at 96 of length 4 succeeds, but length 5 fails, because 96 + 5 >
        // 100; zero-length reads never fail.
        if (readsFailFrom_ && length > 0 && offset + length > *readsFailFrom_) return std::nullopt;
        // Reading at or past the end returns 0, which readExactly takes as the end of the file.
        if (length == 0 || offset >= bytes_->size()) return 0;
        std::size_t count = std::min<std::uint64_t>(length, bytes_->size() - offset);
        std::memcpy(buffer, bytes_->data() + offset, count);
        return count;
    }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    std::optional<std::uint64_t> readsFailFrom_;
    std::shared_ptr<std::size_t> largestRead_;
};

}  // namespace

void MemoryFileSystem::put(const std::string& path, std::vector<std::uint8_t> bytes) {
    put(path, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

void MemoryFileSystem::put(const std::string& path, std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    files_[path] = Entry{std::move(bytes), false, std::nullopt};
}

void MemoryFileSystem::put(const std::string& path, const std::string& text) {
    put(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void MemoryFileSystem::remove(const std::string& path) { files_.erase(path); }

// operator[] creates an entry with null bytes when the path is absent, so exists then returns true
// for it.
void MemoryFileSystem::failOpen(const std::string& path) { files_[path].openFails = true; }

void MemoryFileSystem::failReadsFrom(const std::string& path, std::uint64_t from) {
    files_[path].readsFailFrom = from;
}

bool MemoryFileSystem::exists(const std::string& path) { return files_.count(path) != 0; }

std::unique_ptr<File> MemoryFileSystem::open(const std::string& path) {
    auto entry = files_.find(path);
    if (entry == files_.end() || entry->second.openFails) return nullptr;
    // Only successful opens are counted.
    ++opens_;
    // An entry created only by failOpen or failReadsFrom has null bytes and is served as an empty
    // file.
    auto bytes = entry->second.bytes ? entry->second.bytes : std::make_shared<const std::vector<std::uint8_t>>();
    return std::make_unique<MemoryFile>(bytes, entry->second.readsFailFrom, largestRead_);
}

}  // namespace kvr8::package
