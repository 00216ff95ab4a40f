#include "tools/vdt/info_verify.h"

#include <cstdio>
#include <vector>

#include "package/file_access.h"
#include "package/module_table.h"
#include "package/validation.h"
#include "package/versionup.h"
#include "tools/vdt/text_output.h"

namespace kvr8::vdt {

using namespace kvr8::package;

namespace {

struct Inspection {
    Verdict verdict;
    ModuleTable table;
};

Inspection inspect(const std::string& path) {
    HostFileSystem fs;
    std::vector<std::uint8_t> header(kHeaderSize, 0);
    Inspection result;
    Versionup::GetVerupFileHeader(fs, path, header.data(), &result.verdict);
    result.table = decodeTable(header.data());
    return result;
}

bool unreachable(const Verdict& verdict) {
    return verdict.fault == FileFault::Missing || verdict.fault == FileFault::Unreadable;
}

int exitStatus(const Verdict& verdict) {
    if (verdict.valid()) return kExitValid;
    return unreachable(verdict) ? kExitUnreachable : kExitInvalid;
}

std::string checksumText(std::uint32_t checksum) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(checksum));
    return text;
}

void writeJson(const std::string& path, const Inspection& in, std::ostream& out) {
    const Verdict& v = in.verdict;
    out << "{\"file\":" << jsonString(path) << ",\"valid\":" << (v.valid() ? "true" : "false") << ",\"reason\":";
    if (v.valid()) {
        out << "null";
    } else {
        out << jsonString(faultName(v.fault));
    }
    out << ",\"failed_slot\":";
    if (v.failedSlot) {
        out << *v.failedSlot;
    } else {
        out << "null";
    }
    out << ",\"update_version\":" << jsonString(updateVersionOf(in.table[kSlotRootfs].versionText()))
        << ",\"modules\":[";
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        const auto& m = in.table[slot];
        out << (slot ? "," : "") << "{\"slot\":" << slot << ",\"name\":" << jsonString(slotName(slot))
            << ",\"number\":" << m.number << ",\"offset\":" << m.dataOffset << ",\"size\":" << m.dataSize
            << ",\"checksum\":" << m.checksum << ",\"version\":" << jsonString(m.versionText()) << "}";
    }
    out << "]}\n";
}

void writeTable(const std::string& path, const Inspection& in, std::ostream& out) {
    out << "file: " << printable(path) << "\n";
    char line[160];
    std::snprintf(line, sizeof line, "%-4s %-10s %6s %10s %10s %-10s %s\n", "slot", "name", "number", "offset",
                  "size", "checksum", "version");
    out << line;
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        const auto& m = in.table[slot];
        std::snprintf(line, sizeof line, "%-4zu %-10s %6lu %10lu %10lu %-10s ", slot, slotName(slot),
                      static_cast<unsigned long>(m.number), static_cast<unsigned long>(m.dataOffset),
                      static_cast<unsigned long>(m.dataSize), checksumText(m.checksum).c_str());
        out << line << printable(m.versionText()) << "\n";
    }
    out << "update version: " << printable(updateVersionOf(in.table[kSlotRootfs].versionText())) << "\n";
    out << "verdict: " << (in.verdict.valid() ? "valid" : "invalid: " + describe(in.verdict)) << "\n";
}

}  // namespace

int runInfo(const std::string& path, bool json, std::ostream& out) {
    const Inspection in = inspect(path);
    if (json) {
        writeJson(path, in, out);
    } else {
        writeTable(path, in, out);
    }
    return exitStatus(in.verdict);
}

int runVerify(const std::string& path, std::ostream& out) {
    const Verdict verdict = inspect(path).verdict;
    out << printable(path) << ": " << (verdict.valid() || unreachable(verdict) ? "" : "invalid: ")
        << describe(verdict) << "\n";
    return exitStatus(verdict);
}

}  // namespace kvr8::vdt
