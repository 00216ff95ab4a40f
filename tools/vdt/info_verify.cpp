/*
 * Inspects one update data file for the info and verify commands: the package's reader fills a
 * verdict and the header bytes, the header is decoded into a module table, and the result is
 * printed as a column table, one JSON line or a single verdict line. A path of "-" reads standard
 * input, copied first to a temporary file that is deleted when the inspection returns. The exit
 * status tells a valid file, an invalid one and one that could not be reached or opened apart, and
 * a refused path writes nothing to the output.
 */
#include "tools/vdt/info_verify.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "package/file_access.h"
#include "package/module_table.h"
#include "package/validation.h"
#include "package/windows_file_reader.h"
#include "tools/common/file_kind.h"
#include "tools/common/json_text.h"
#include "tools/vdt/text_output.h"

namespace kvr8::vdt {

using namespace kvr8::package;

namespace {

struct Inspection {
    Verdict verdict;
    ModuleTable table;
    // False when the header was never read (a missing file, or one that cannot be opened).
    bool hasTable = false;
};

// Standard input copied to a temporary file, removed again when this goes.
class SpooledInput {
public:
    // The temporary copy, if one was made, is deleted when inspect returns, on success and on
    // refusal alike.
    ~SpooledInput() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    // False with `error` set when standard input cannot be copied.
    bool spool(std::string& error) {
        const char* folder = std::getenv("TMPDIR");
        // TMPDIR is used when set and non-empty, else /tmp; mkstemp overwrites the XXXXXX in
        // place, which is why the name is a mutable string.
        std::string name = std::string(folder && *folder ? folder : "/tmp") + "/kvr8-vdt-stdin.XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            error = std::string("standard input: cannot be copied aside: ") + std::strerror(errno);
            return false;
        }
        path_ = name;
        // Copies in 64 KiB pieces until end of input; a read interrupted by a signal is retried.
        std::vector<char> chunk(1 << 16);
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, chunk.data(), chunk.size());
            if (got == 0) break;
            if (got < 0 && errno == EINTR) continue;
            // A failed read or a failed or short write stops the copy; path_ is already set, so
            // the partial file is still deleted.
            if (got < 0 || ::write(fd, chunk.data(), static_cast<std::size_t>(got)) != got) {
                error = std::string("standard input: ") + std::strerror(errno);
                ::close(fd);
                return false;
            }
        }
        return ::close(fd) == 0;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Checks what `path` names and judges it; false (with `refusal`) when it is no file to judge.
bool inspect(const std::string& path, Inspection& result, std::string& refusal) {
    SpooledInput input;
    std::string readPath = path;
    if (path == "-") {
        if (!input.spool(refusal)) return false;
        readPath = input.path();
    } else {
        const tools::PathCheck check = tools::checkInput(path);
        // A path of kind Other is refused with the check's own problem text.
        if (check.kind == tools::PathKind::Other) {
            refusal = path + ": " + check.problem;
            return false;
        }
        // Only a regular file is tested for read access here; other kinds that pass go on to the
        // reader, whose verdict reports their fault.
        if (check.kind == tools::PathKind::Regular && ::access(path.c_str(), R_OK) != 0) {
            refusal = path + ": " + std::strerror(errno);
            return false;
        }
    }
    HostFileSystem fs;
    // Zero-filled, so a header the reader never filled decodes as an all-zero table.
    std::vector<std::uint8_t> header(kHeaderSize, 0);
    Versionup::GetVerupFileHeader(fs, readPath, header.data(), &result.verdict);
    const FileFault fault = result.verdict.fault;
    // The table counts as read unless the file is missing, or unreadable with no failing slot
    // named: Unreadable with failedSlot 2 still shows the table.
    result.hasTable = fault != FileFault::Missing && (fault != FileFault::Unreadable || result.verdict.failedSlot);
    result.table = decodeTable(header.data());
    return true;
}

bool unreachable(const Verdict& verdict) {
    return verdict.fault == FileFault::Missing || verdict.fault == FileFault::Unreadable;
}

// Three outcomes: valid, unreachable (missing or unreadable) and any other fault as invalid.
int exitStatus(const Verdict& verdict) {
    if (verdict.valid()) return kExitValid;
    return unreachable(verdict) ? kExitUnreachable : kExitInvalid;
}

std::string checksumText(std::uint32_t checksum) {
    char text[16];
    // At least four hex digits, more when needed: 0x1A2B, 0x0042, 0x12345.
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(checksum));
    return text;
}

void writeJson(const std::string& path, const Inspection& in, std::ostream& out) {
    const Verdict& v = in.verdict;
    tools::Json json;
    tools::putText(json, "file", path);
    json["valid"] = v.valid();
    json["reason"] = v.valid() ? tools::Json(nullptr) : tools::Json(faultName(v.fault));
    json["failed_slot"] = v.failedSlot ? tools::Json(*v.failedSlot) : tools::Json(nullptr);
    if (in.hasTable) {
        // The update version is derived from the rootfs slot's version text alone.
        tools::putText(json, "update_version", updateVersionOf(in.table[kSlotRootfs].versionText()));
    } else {
        json["update_version"] = nullptr;
    }
    json["modules"] = tools::Json::array();
    // Without a table the modules array stays empty rather than being left out.
    for (std::size_t slot = 0; in.hasTable && slot < kSlotCount; ++slot) {
        const auto& m = in.table[slot];
        tools::Json module;
        module["slot"] = slot;
        module["name"] = slotName(slot);
        module["number"] = m.number;
        module["offset"] = m.dataOffset;
        module["size"] = m.dataSize;
        module["checksum"] = m.checksum;
        tools::putText(module, "version", m.versionText());
        json["modules"].push_back(std::move(module));
    }
    out << tools::jsonLine(json);
}

void writeTable(const std::string& path, const Inspection& in, std::ostream& out) {
    out << "file: " << printable(path) << "\n";
    if (in.hasTable) {
        char line[160];
        std::snprintf(line, sizeof line, "%-4s %-10s %6s %10s %10s %-10s %s\n", "slot", "name", "number", "offset",
                      "size", "checksum", "version");
        out << line;
        for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
            const auto& m = in.table[slot];
            // Widths match the header row so the columns line up.
            std::snprintf(line, sizeof line, "%-4zu %-10s %6lu %10lu %10lu %-10s ", slot, slotName(slot),
                          static_cast<unsigned long>(m.number), static_cast<unsigned long>(m.dataOffset),
                          static_cast<unsigned long>(m.dataSize), checksumText(m.checksum).c_str());
            out << line << printable(m.versionText()) << "\n";
        }
        out << "update version: " << printable(updateVersionOf(in.table[kSlotRootfs].versionText())) << "\n";
    }
    // The verdict line is printed even when no table could be read.
    out << "verdict: " << (in.verdict.valid() ? "valid" : "invalid: " + describe(in.verdict)) << "\n";
}

}  // namespace

int runInfo(const std::string& path, bool json, std::ostream& out, std::string& refusal) {
    Inspection in;
    if (!inspect(path, in, refusal)) return kExitUnreachable;
    if (json) {
        writeJson(path, in, out);
    } else {
        writeTable(path, in, out);
    }
    return exitStatus(in.verdict);
}

int runVerify(const std::string& path, std::ostream& out, std::string& refusal) {
    Inspection in;
    if (!inspect(path, in, refusal)) return kExitUnreachable;
    const Verdict& verdict = in.verdict;
    // A valid or unreachable verdict prints the description alone; only other faults get the
    // "invalid: " prefix.
    out << printable(path) << ": " << (verdict.valid() || unreachable(verdict) ? "" : "invalid: ")
        << describe(verdict) << "\n";
    return exitStatus(verdict);
}

}  // namespace kvr8::vdt
