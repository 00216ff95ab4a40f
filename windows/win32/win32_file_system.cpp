/*
 * Reads files by Windows path for the package code. Win32FileSystem checks whether a file exists
 * and opens it. Each open yields a Win32File that owns the handle, closes it when destroyed, and
 * reads at absolute offsets by seeking before every read.
 */
#include "windows/win32/win32_file_system.h"

#include <windows.h>

#include <limits>

namespace kvr8::windows::win32 {

namespace {

class Win32File : public package::File {
public:
    explicit Win32File(HANDLE file) : file_(file) {}
    ~Win32File() override { CloseHandle(file_); }
    Win32File(const Win32File&) = delete;
    Win32File& operator=(const Win32File&) = delete;

    std::optional<std::uint64_t> size() override {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file_, &size) || size.QuadPart < 0) return std::nullopt;
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    std::optional<std::size_t> readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) override {
        // LARGE_INTEGER is signed, so an offset above its maximum fails here instead of turning
        // negative.
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) return std::nullopt;
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(file_, at, nullptr, FILE_BEGIN)) return std::nullopt;
        std::size_t done = 0;
        while (done < length) {
            const std::size_t left = length - done;
            // Reads are split into chunks of at most 0x40000000 bytes so each count fits a DWORD;
            // a 3 GiB request takes three reads.
            const DWORD ask = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
            DWORD got = 0;
            if (!ReadFile(file_, buffer + done, ask, &got, nullptr)) return std::nullopt;
            if (got == 0) break;  // end of file
            done += got;
        }
        // A count below `length` means the file ended first; a zero `length` returns 0 after the
        // seek.
        return done;
    }

private:
    HANDLE file_;
};

}  // namespace

bool Win32FileSystem::exists(const std::string& path) {
    // A path longer than the ANSI limit is refused without asking the system, and a directory does
    // not count as a file.
    if (path.size() > package::kMaxAnsiPath) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::unique_ptr<package::File> Win32FileSystem::open(const std::string& path) {
    if (path.size() > package::kMaxAnsiPath) return nullptr;
    // Other readers may open the file at the same time; writers are refused while this handle is
    // open.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32File>(file);
}

}  // namespace kvr8::windows::win32
