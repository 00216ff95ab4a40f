// Deterministic stand-in firmware images of plausible sizes for `sample`: boot loaders of
// hundreds of KiB, device trees of tens of KiB, kernels of a few MiB, root file systems of
// tens of MiB; the same seed gives the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/vdt/package_writer.h"

namespace kvr8::vdt {

struct SampleOptions {
    std::uint64_t seed = 1;
    double sizeScale = 1.0;                // multiplies every image size (at least 1 byte each)
    std::optional<std::uint64_t> fileSize;  // the whole file's size, exactly; overrides the scale
};

// An image in every slot; false (with `error`) when the sizes cannot be met.
bool sampleImages(const SampleOptions& options, std::vector<ModuleImage>& images, std::string& error);

}  // namespace kvr8::vdt
