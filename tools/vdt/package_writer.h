// Writes an update data file from module images without holding them in memory: the
// header goes first as a placeholder, each image is streamed after it while its checksum
// is summed, and the finished header is written over the placeholder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kvr8::vdt {

struct ModuleImage {
    std::size_t slot = 0;
    std::uint64_t size = 0;
    // Delivers the image's next `length` bytes; false when they cannot be produced.
    std::function<bool(std::uint8_t* buffer, std::size_t length)> read;
};

// An image read from a host file; false (with `error` set) when it cannot be opened or sized.
bool imageFromFile(std::size_t slot, const std::string& path, ModuleImage& image, std::string& error);

// Writes the package to `out`, which must allow seeking back; modules lie after the
// header in slot order. `versions` holds the version text per slot (up to nine); slots
// without an image stay empty, their version text still written. False, with `error`
// set, on failure.
bool writePackage(std::FILE* out, const std::vector<ModuleImage>& images, const std::vector<std::string>& versions,
                  std::string& error);

// Why `outPath` may not be written as a package ("" when it may): a target that exists
// must be a regular file, not a link, a directory or a device. "-" may always be written.
std::string outputProblem(const std::string& outPath);

// Writes the package to `outPath` ("-": standard output). The file is made beside the
// target under a temporary name and renamed over it only once it is complete, so a
// failure leaves whatever was there untouched; see outputProblem. False, with `error` set, on failure.
bool writePackageFile(const std::string& outPath, const std::vector<ModuleImage>& images,
                      const std::vector<std::string>& versions, std::string& error);

}  // namespace kvr8::vdt
