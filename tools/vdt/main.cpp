// kvr8-vdt: inspect, verify and build update data files.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "package/module_table.h"
#include "tools/vdt/info_verify.h"
#include "tools/vdt/package_writer.h"
#include "tools/vdt/sample_images.h"

namespace kvr8::vdt {
namespace {

using namespace kvr8::package;

const char kUsage[] =
    "usage: kvr8-vdt COMMAND ...\n"
    "\n"
    "  info FILE [--json]\n"
    "      the nine slots, the update version and the verdict (exit status as verify)\n"
    "  verify FILE\n"
    "      exit 0 when valid, 1 when invalid, 2 when missing or unreadable\n"
    "  build --out FILE [--version SLOT=TEXT ...] DIR\n"
    "      pack the images found in DIR under the module table's image names\n"
    "      (u-boot-1st.bin ... rootfs.image_be); absent images leave their slot empty\n"
    "  build --out FILE --module SLOT=PATH[:VERSION] ... [--version SLOT=TEXT ...]\n"
    "      pack the images given (the last colon separates the version)\n"
    "  sample --out FILE [--seed N] [--version TEXT] [--size-scale F | --small | --file-size BYTES]\n"
    "      a pseudo-random package of plausible sizes, the same for the same seed;\n"
    "      --small divides the sizes by 1024; BYTES may end in K, M or G\n"
    "\n"
    "SLOT is a slot number 0 to 8 or a slot name (1STBOOT, 2NDBOOT1, 2NDBOOT2, DTB1, DTB2,\n"
    "VUP_KERNEL, VUP_ROOTFS, KERNEL, ROOTFS). Version texts hold at most 16 characters.\n"
    "Exit status: 0 success, 1 invalid file or failed write, 2 bad arguments or a file\n"
    "that is missing or unreadable.\n";

int usageError(const std::string& message) {
    std::cerr << "kvr8-vdt: " << message << "\n(kvr8-vdt --help for usage)\n";
    return kExitUsage;
}

int failure(const std::string& message) {
    std::cerr << "kvr8-vdt: " << message << "\n";
    return kExitInvalid;
}

// Walks the arguments after the command: options (with "--name VALUE" or "--name=VALUE")
// and operands. The first problem found is kept in `error`.
class Arguments {
public:
    Arguments(int argc, char** argv, int first) : args_(argv + first, argv + argc) {}

    bool more() const { return error.empty() && at_ < args_.size(); }
    bool nextIsOption() const { return args_[at_].size() > 2 && args_[at_].compare(0, 2, "--") == 0; }

    // The option's name, with its inline value (after "=") set aside.
    std::string takeOption() {
        std::string arg = args_[at_++];
        auto equals = arg.find('=');
        inlineValue_.reset();
        if (equals != std::string::npos) {
            inlineValue_ = arg.substr(equals + 1);
            arg.resize(equals);
        }
        return arg;
    }
    std::string value(const std::string& option) {
        if (inlineValue_) {
            auto v = *inlineValue_;
            inlineValue_.reset();
            return v;
        }
        if (at_ >= args_.size()) {
            fail(option + " needs a value");
            return "";
        }
        return args_[at_++];
    }
    void noValue(const std::string& option) {
        if (inlineValue_) fail(option + " takes no value");
    }
    std::string takeOperand() { return args_[at_++]; }

    void fail(const std::string& message) {
        if (error.empty()) error = message;
    }

    std::string error;

private:
    std::vector<std::string> args_;
    std::size_t at_ = 0;
    std::optional<std::string> inlineValue_;
};

std::optional<std::uint64_t> parseUnsigned(const std::string& text) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return v;
}

std::optional<std::uint64_t> parseByteCount(std::string text) {
    std::uint64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'K': case 'k': unit = 1ull << 10; break;
            case 'M': case 'm': unit = 1ull << 20; break;
            case 'G': case 'g': unit = 1ull << 30; break;
            default: break;
        }
        if (unit != 1) text.pop_back();
    }
    auto v = parseUnsigned(text);
    if (!v || *v > UINT64_MAX / unit) return std::nullopt;
    return *v * unit;
}

std::optional<std::size_t> parseSlot(const std::string& text, Arguments& args) {
    if (auto byName = slotOfName(text)) return byName;
    auto number = parseUnsigned(text);
    if (!number || *number >= kSlotCount) {
        args.fail("unknown slot '" + text + "' (0 to 8 or a slot name)");
        return std::nullopt;
    }
    return static_cast<std::size_t>(*number);
}

bool versionFits(const std::string& text, Arguments& args) {
    if (text.size() <= descriptor::kVersionSize) return true;
    args.fail("version '" + text + "' is longer than 16 characters");
    return false;
}

// SLOT=REST, split at the first "=".
std::optional<std::pair<std::size_t, std::string>> slotAssignment(const std::string& option, Arguments& args) {
    const std::string text = args.value(option);
    auto equals = text.find('=');
    if (equals == std::string::npos) {
        args.fail(option + " wants SLOT=..., not '" + text + "'");
        return std::nullopt;
    }
    auto slot = parseSlot(text.substr(0, equals), args);
    if (!slot) return std::nullopt;
    return std::make_pair(*slot, text.substr(equals + 1));
}

int commandInspect(const std::string& command, Arguments args) {
    bool json = false;
    std::optional<std::string> file;
    while (args.more()) {
        if (args.nextIsOption()) {
            auto option = args.takeOption();
            if (option == "--json" && command == "info") {
                args.noValue(option);
                json = true;
            } else {
                args.fail("unknown option " + option + " for " + command);
            }
        } else if (!file) {
            file = args.takeOperand();
        } else {
            args.fail(command + " takes one FILE");
        }
    }
    if (!file) args.fail(command + " needs a FILE");
    if (!args.error.empty()) return usageError(args.error);
    return command == "info" ? runInfo(*file, json, std::cout) : runVerify(*file, std::cout);
}

int commandBuild(Arguments args) {
    std::optional<std::string> out, dir;
    std::vector<std::string> versions(kSlotCount);
    std::vector<bool> versionGiven(kSlotCount, false);
    std::vector<std::optional<std::string>> modulePaths(kSlotCount);
    bool anyModule = false;
    while (args.more()) {
        if (!args.nextIsOption()) {
            if (dir) args.fail("build takes one DIR");
            dir = args.takeOperand();
            continue;
        }
        auto option = args.takeOption();
        if (option == "--out") {
            out = args.value(option);
        } else if (option == "--version") {
            auto assignment = slotAssignment(option, args);
            if (assignment && versionFits(assignment->second, args)) {
                versions[assignment->first] = assignment->second;
                versionGiven[assignment->first] = true;
            }
        } else if (option == "--module") {
            auto assignment = slotAssignment(option, args);
            if (!assignment) continue;
            auto [slot, rest] = *assignment;
            auto colon = rest.rfind(':');
            std::string path = rest.substr(0, colon);
            if (modulePaths[slot]) args.fail(std::string("slot ") + slotName(slot) + " given twice");
            if (path.empty()) args.fail("--module " + rest + " names no file");
            if (colon != std::string::npos && !versionGiven[slot] && versionFits(rest.substr(colon + 1), args)) {
                versions[slot] = rest.substr(colon + 1);
            }
            modulePaths[slot] = path;
            anyModule = true;
        } else {
            args.fail("unknown option " + option + " for build");
        }
    }
    if (!out) args.fail("build needs --out FILE");
    if (dir && anyModule) args.fail("build takes either DIR or --module, not both");
    if (!dir && !anyModule) args.fail("build needs a DIR or --module SLOT=PATH");
    std::error_code ec;
    if (dir && !std::filesystem::is_directory(*dir, ec)) args.fail(*dir + ": not a directory");
    if (!args.error.empty()) return usageError(args.error);

    if (dir) {
        for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
            auto path = std::filesystem::path(*dir) / imageName(slot);
            if (std::filesystem::exists(path, ec)) modulePaths[slot] = path.string();
        }
    }
    // Writing over an image would destroy it before it is read.
    for (const auto& image : modulePaths) {
        if (image && std::filesystem::equivalent(*out, *image, ec)) return usageError(*out + " is also an image");
    }
    std::vector<ModuleImage> images;
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        if (!modulePaths[slot]) continue;
        ModuleImage image;
        std::string error;
        if (!imageFromFile(slot, *modulePaths[slot], image, error)) return usageError(error);
        images.push_back(std::move(image));
    }
    std::string error;
    if (!writePackage(*out, images, versions, error)) return failure(error);
    return 0;
}

int commandSample(Arguments args) {
    std::optional<std::string> out;
    std::string version = "1.00";
    SampleOptions options;
    int sizeOptions = 0;
    while (args.more()) {
        if (!args.nextIsOption()) {
            args.fail("sample takes no operand '" + args.takeOperand() + "'");
            continue;
        }
        auto option = args.takeOption();
        if (option == "--out") {
            out = args.value(option);
        } else if (option == "--seed") {
            auto seed = parseUnsigned(args.value(option));
            if (!seed) args.fail("--seed wants an unsigned number");
            options.seed = seed.value_or(0);
        } else if (option == "--version") {
            version = args.value(option);
            versionFits(version, args);
        } else if (option == "--size-scale") {
            auto text = args.value(option);
            char* end = nullptr;
            options.sizeScale = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !(options.sizeScale > 0) || options.sizeScale > 1e6) {
                args.fail("--size-scale wants a positive number");
            }
            ++sizeOptions;
        } else if (option == "--small") {
            args.noValue(option);
            options.sizeScale = 1.0 / 1024;
            ++sizeOptions;
        } else if (option == "--file-size") {
            auto size = parseByteCount(args.value(option));
            if (!size) args.fail("--file-size wants a byte count (K, M, G allowed)");
            options.fileSize = size;
            ++sizeOptions;
        } else {
            args.fail("unknown option " + option + " for sample");
        }
    }
    if (!out) args.fail("sample needs --out FILE");
    if (sizeOptions > 1) args.fail("give one of --size-scale, --small, --file-size");
    if (!args.error.empty()) return usageError(args.error);

    std::vector<ModuleImage> images;
    std::string error;
    if (!sampleImages(options, images, error)) return usageError(error);
    if (!writePackage(*out, images, std::vector<std::string>(kSlotCount, version), error)) return failure(error);
    return 0;
}

int run(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::cout << kUsage;
            return 0;
        }
    }
    if (argc < 2) return usageError("no command given");
    const std::string command = argv[1];
    if (command == "info" || command == "verify") return commandInspect(command, Arguments(argc, argv, 2));
    if (command == "build") return commandBuild(Arguments(argc, argv, 2));
    if (command == "sample") return commandSample(Arguments(argc, argv, 2));
    return usageError("unknown command '" + command + "'");
}

}  // namespace
}  // namespace kvr8::vdt

int main(int argc, char** argv) { return kvr8::vdt::run(argc, argv); }
