#include "tools/vdt/package_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include "package/checksum.h"
#include "package/module_table.h"

namespace kvr8::vdt {

using namespace kvr8::package;

bool imageFromFile(std::size_t slot, const std::string& path, ModuleImage& image, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = path + ": not a file";
        return false;
    }
    auto size = std::filesystem::file_size(path, ec);
    auto stream = std::make_shared<std::ifstream>(path, std::ios::binary);
    if (ec || !stream->is_open()) {
        error = path + ": cannot be read";
        return false;
    }
    image.slot = slot;
    image.size = size;
    image.read = [stream](std::uint8_t* buffer, std::size_t length) {
        stream->read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(length));
        return stream->gcount() == static_cast<std::streamsize>(length);
    };
    return true;
}

bool writePackage(const std::string& outPath, const std::vector<ModuleImage>& images,
                  const std::vector<std::string>& versions, std::string& error) {
    ModuleTable table;
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        table[slot].number = static_cast<std::uint32_t>(slot);
        if (slot < versions.size() && !table[slot].setVersionText(versions[slot])) {
            error = std::string("version of ") + slotName(slot) + " is longer than 16 characters";
            return false;
        }
    }

    std::vector<const ModuleImage*> ordered;
    for (const auto& image : images) ordered.push_back(&image);
    std::sort(ordered.begin(), ordered.end(), [](auto a, auto b) { return a->slot < b->slot; });

    std::uint64_t offset = kHeaderSize;
    for (const ModuleImage* image : ordered) {
        if (offset + image->size > std::numeric_limits<std::uint32_t>::max()) {
            error = std::string(slotName(image->slot)) + " would end beyond 4 GiB, which the file cannot describe";
            return false;
        }
        auto& m = table[image->slot];
        m.dataOffset = image->size ? static_cast<std::uint32_t>(offset) : 0;
        m.dataSize = static_cast<std::uint32_t>(image->size);
        offset += image->size;
    }

    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    auto fail = [&](const std::string& why) {
        error = why;
        out.close();
        std::remove(outPath.c_str());
        return false;
    };
    if (!out) return fail(outPath + ": cannot be written");

    std::vector<std::uint8_t> header(kHeaderSize, 0);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));

    std::vector<std::uint8_t> chunk(1 << 20);
    for (const ModuleImage* image : ordered) {
        ChecksumAccumulator acc;
        for (std::uint64_t left = image->size; left > 0;) {
            auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
            if (!image->read(chunk.data(), piece)) {
                return fail(std::string(slotName(image->slot)) + ": image cannot be read");
            }
            acc.add(chunk.data(), piece);
            out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(piece));
            left -= piece;
        }
        table[image->slot].checksum = acc.value();
    }

    encodeHeader(table, header.data());
    out.seekp(0);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    out.flush();
    if (!out) return fail(outPath + ": write failed");
    return true;
}

}  // namespace kvr8::vdt
