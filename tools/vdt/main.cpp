// kvr8-vdt: inspect, verify and build update data files.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "package/module_table.h"
#include "tools/common/command_line.h"
#include "tools/common/standard_output.h"
#include "tools/common/version.h"
#include "tools/vdt/info_verify.h"
#include "tools/vdt/package_writer.h"
#include "tools/vdt/sample_images.h"

namespace kvr8::vdt {
namespace {

using namespace kvr8::package;

// Prefixes every message written to standard error.
constexpr char kProgram[] = "kvr8-vdt";

const char kUsage[] =
    "Usage: kvr8-vdt COMMAND [OPTIONS] [--] OPERANDS\n"
    "\n"
    "Inspects, verifies and builds TL-KVR8 update data files (.vdt).\n"
    "\n"
    "Commands:\n"
    "  info FILE [--json]\n"
    "      the nine slots, the update version and the verdict (exit status as verify);\n"
    "      --json: one JSON object (see the README)\n"
    "  verify FILE\n"
    "      exit 0 when valid, 1 when invalid, 2 when missing or unreadable\n"
    "  build --out FILE [--version SLOT=TEXT ...] DIR\n"
    "      pack the images found in DIR under the module table's image names\n"
    "      (u-boot-1st.bin ... rootfs.image_be); absent images leave their slot empty,\n"
    "      but DIR must hold at least one\n"
    "  build --out FILE --module SLOT=PATH[:VERSION] ... [--version SLOT=TEXT ...]\n"
    "      pack the images given (the last colon separates the version)\n"
    "  sample --out FILE [--seed N] [--version TEXT] [--size-scale F | --small | --file-size BYTES]\n"
    "      a pseudo-random package of plausible sizes, the same for the same seed;\n"
    "      --small divides the sizes by 1024; BYTES may end in K, M or G and is at\n"
    "      least 4921 (the header and one byte for each of the nine images)\n"
    "\n"
    "Options:\n"
    "  -h, --help      this text\n"
    "      --version   the program's version\n"
    "  --              ends the options: what follows is an operand\n"
    "\n"
    "FILE '-' is standard input for info and verify, standard output for --out. A file to\n"
    "read must be a regular file (a directory, a FIFO or a device is refused). --out is\n"
    "written beside its target under a temporary name and renamed over it once complete;\n"
    "an --out that exists must be a regular file, and a failed write leaves it untouched.\n"
    "SLOT is a slot number 0 to 8 or a slot name (1STBOOT, 2NDBOOT1, 2NDBOOT2, DTB1, DTB2,\n"
    "VUP_KERNEL, VUP_ROOTFS, KERNEL, ROOTFS). Version texts hold at most 16 characters.\n"
    "\n"
    "Exit status: 0 success (a valid file), 1 invalid file or failed write, 2 bad\n"
    "arguments or a file that is missing, unreadable or not a regular file, 3 standard\n"
    "output could not be written.\n";

// Reports bad arguments with a pointer to --help; the status is kExitUsage.
int usageError(const std::string& message) {
    std::cerr << kProgram << ": " << message << "\n(kvr8-vdt --help for usage)\n";
    return kExitUsage;
}

// Reports a build or write that failed after the arguments were accepted; the status is
// kExitInvalid.
int failure(const std::string& message) {
    std::cerr << kProgram << ": " << message << "\n";
    return kExitInvalid;
}

std::optional<std::uint64_t> parseUnsigned(const std::string& text) {
    // Rejects an empty text and a leading sign or space, which strtoull would otherwise accept. So
    // "-1" does not wrap around to a huge value.
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // ERANGE catches values beyond 64 bits; a non-null *end catches trailing text such as "12x".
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
        // Example: "12K" loses its suffix, leaving "12" × 1024 = 12288. A lone "K" becomes "",
        // which parseUnsigned refuses.
        if (unit != 1) text.pop_back();
    }
    auto v = parseUnsigned(text);
    // Refuses counts whose product would overflow 64 bits, such as 2^34 G.
    if (!v || *v > UINT64_MAX / unit) return std::nullopt;
    return *v * unit;
}

// The first problem found while the values are checked.
struct Problems {
    // Only the first problem is kept and reported; later ones are dropped so one usage error is
    // printed.
    std::string first;
    void add(const std::string& message) {
        if (first.empty()) first = message;  // "" adds nothing
    }
};

std::optional<std::size_t> parseSlot(const std::string& text, Problems& problems) {
    // Slot names are tried first; text that is no name must be a number from 0 to kSlotCount - 1.
    if (auto byName = slotOfName(text)) return byName;
    auto number = parseUnsigned(text);
    if (!number || *number >= kSlotCount) {
        problems.add("unknown slot '" + text + "' (0 to 8 or a slot name)");
        return std::nullopt;
    }
    return static_cast<std::size_t>(*number);
}

bool versionFits(const std::string& text, Problems& problems) {
    // Counts bytes, not characters, against the descriptor's version field.
    if (text.size() <= descriptor::kVersionSize) return true;
    problems.add("version '" + text + "' is longer than 16 characters");
    return false;
}

// SLOT=REST, split at the first "=".
std::optional<std::pair<std::size_t, std::string>> slotAssignment(const std::string& option, const std::string& text,
                                                                 Problems& problems) {
    // Only the first '=' splits, so "KERNEL=a=b" gives slot KERNEL and the value "a=b".
    auto equals = text.find('=');
    if (equals == std::string::npos) {
        problems.add(option + " wants SLOT=..., not '" + text + "'");
        return std::nullopt;
    }
    auto slot = parseSlot(text.substr(0, equals), problems);
    if (!slot) return std::nullopt;
    return std::make_pair(*slot, text.substr(equals + 1));
}

// One value per occurrence, however many occurrences.
CLI::Option* repeatable(CLI::App& app, const std::string& name, std::vector<std::string>& values) {
    // Each occurrence takes exactly one value, and TakeAll keeps every occurrence, so single() can
    // detect an option given twice. Disallowing extra arguments stops an option from swallowing
    // the operands that follow it.
    return app.add_option(name, values)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
}

struct Inspect {
    std::vector<std::string> files;
    bool json = false;
};

struct Build {
    std::vector<std::string> outs, dirs, versions, modules;
};

struct Sample {
    std::vector<std::string> outs, seeds, versions, scales, fileSizes;
    bool small = false;
};

// The single value of an option that may be given once.
std::optional<std::string> single(const std::string& option, const std::vector<std::string>& values,
                                  Problems& problems) {
    // A repeated option is recorded as a problem, but the last value is still returned so later
    // checks can go on.
    if (values.size() > 1) problems.add(option + " given more than once");
    if (values.empty()) return std::nullopt;
    return values.back();
}

int commandInspect(const std::string& command, const Inspect& args) {
    if (args.files.empty()) return usageError(command + " needs a FILE");
    if (args.files.size() > 1) return usageError(command + " takes one FILE");
    std::string refusal;
    // Only "info" reaches runInfo; every other command name is verified.
    const int status = command == "info" ? runInfo(args.files[0], args.json, std::cout, refusal)
                                         : runVerify(args.files[0], std::cout, refusal);
    // The refusal goes to standard error, while the verdict or JSON has already gone to standard
    // output.
    if (!refusal.empty()) std::cerr << kProgram << ": " << refusal << "\n";
    return status;
}

int commandBuild(const Build& args) {
    Problems problems;
    const auto out = single("--out", args.outs, problems);
    std::vector<std::string> versions(kSlotCount);
    std::vector<std::optional<std::string>> modulePaths(kSlotCount);
    // Example: "KERNEL=img/k.bin:2.1" gives the path "img/k.bin" and the version "2.1". The last
    // colon splits, so a path with colons needs a trailing colon.
    for (const auto& text : args.modules) {
        auto assignment = slotAssignment("--module", text, problems);
        if (!assignment) continue;
        auto [slot, rest] = *assignment;
        auto colon = rest.rfind(':');
        std::string path = rest.substr(0, colon);
        // A second --module for the same slot is reported, and the later path still overwrites the
        // earlier one.
        if (modulePaths[slot]) problems.add(std::string("slot ") + slotName(slot) + " given twice");
        if (path.empty()) problems.add("--module " + rest + " names no file");
        // A version over 16 characters is recorded as a problem, and the slot's version stays as
        // it was.
        if (colon != std::string::npos && versionFits(rest.substr(colon + 1), problems))
            versions[slot] = rest.substr(colon + 1);
        modulePaths[slot] = path;
    }
    // --version wins over a version given with --module.
    for (const auto& text : args.versions) {
        auto assignment = slotAssignment("--version", text, problems);
        if (assignment && versionFits(assignment->second, problems)) versions[assignment->first] = assignment->second;
    }
    if (args.dirs.size() > 1) problems.add("build takes one DIR");
    if (!out) problems.add("build needs --out FILE");
    // outputProblem returns "" for an acceptable target, and add ignores "".
    if (out) problems.add(outputProblem(*out));
    const bool anyModule = !args.modules.empty();
    const std::optional<std::string> dir = args.dirs.empty() ? std::nullopt : std::optional(args.dirs[0]);
    if (dir && anyModule) problems.add("build takes either DIR or --module, not both");
    if (!dir && !anyModule) problems.add("build needs a DIR or --module SLOT=PATH");
    std::error_code ec;
    // The error code is swallowed, so a path that cannot be examined counts as not a directory.
    if (dir && !std::filesystem::is_directory(*dir, ec)) problems.add(*dir + ": not a directory");
    // All argument checks end here; nothing has been opened or written yet.
    if (!problems.first.empty()) return usageError(problems.first);

    if (dir) {
        for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
            auto path = std::filesystem::path(*dir) / imageName(slot);
            // A missing image leaves its slot empty. exists also matches a non-regular entry,
            // which imageFromFile then refuses.
            if (std::filesystem::exists(path, ec)) modulePaths[slot] = path.string();
        }
        bool found = false;
        for (const auto& image : modulePaths) found = found || image.has_value();
        if (!found)
            return usageError(*dir + ": holds none of the images (u-boot-1st.bin, u-boot-1.bin, u-boot-2.bin, "
                                     "DRV01_0.dtb, DRV01_1.dtb, vup_uuImage, vup_rootfs.image_be, uuImage, "
                                     "rootfs.image_be)");
    }
    // Writing over an image would destroy it before it is read.
    for (const auto& image : modulePaths) {
        // For a target that does not exist yet, equivalent sets `ec` and returns false, so a fresh
        // file never matches.
        if (image && *out != "-" && std::filesystem::equivalent(*out, *image, ec))
            return usageError(*out + " is also an image");
    }
    std::vector<ModuleImage> images;
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        if (!modulePaths[slot]) continue;
        ModuleImage image;
        std::string error;
        // An unreadable image is an argument error, status 2, while a failed package write below
        // is status 1.
        if (!imageFromFile(slot, *modulePaths[slot], image, error)) return usageError(error);
        images.push_back(std::move(image));
    }
    std::string error;
    if (!writePackageFile(*out, images, versions, error)) return failure(error);
    return kExitSuccess;
}

int commandSample(const Sample& args, const std::vector<std::string>& operands) {
    Problems problems;
    if (!operands.empty()) problems.add("sample takes no operand '" + operands[0] + "'");
    const auto out = single("--out", args.outs, problems);
    // Without --version, every slot of the sample gets "1.00".
    const std::string version = single("--version", args.versions, problems).value_or("1.00");
    versionFits(version, problems);
    SampleOptions options;
    if (auto seed = single("--seed", args.seeds, problems)) {
        auto value = parseUnsigned(*seed);
        if (!value) problems.add("--seed wants an unsigned number");
        // After a bad --seed the problem stops the run at the check below, so the 0 here is never
        // used.
        options.seed = value.value_or(0);
    }
    // Counts the size options given, so that more than one of --small, --size-scale and
    // --file-size is refused.
    int sizeOptions = args.small ? 1 : 0;
    if (args.small) options.sizeScale = 1.0 / 1024;
    if (auto text = single("--size-scale", args.scales, problems)) {
        char* end = nullptr;
        options.sizeScale = std::strtod(text->c_str(), &end);
        // !(x > 0) also catches NaN, and the upper bound keeps the scaled sizes within range.
        if (text->empty() || *end != '\0' || !(options.sizeScale > 0) || options.sizeScale > 1e6)
            problems.add("--size-scale wants a positive number");
        ++sizeOptions;
    }
    if (auto text = single("--file-size", args.fileSizes, problems)) {
        options.fileSize = parseByteCount(*text);
        if (!options.fileSize) problems.add("--file-size wants a byte count (K, M, G allowed)");
        ++sizeOptions;
    }
    if (!out) problems.add("sample needs --out FILE");
    if (out) problems.add(outputProblem(*out));
    if (sizeOptions > 1) problems.add("give one of --size-scale, --small, --file-size");
    if (!problems.first.empty()) return usageError(problems.first);

    std::vector<ModuleImage> images;
    std::string error;
    if (!sampleImages(options, images, error)) return usageError(error);
    if (!writePackageFile(*out, images, std::vector<std::string>(kSlotCount, version), error)) return failure(error);
    return kExitSuccess;
}

int run(const std::vector<std::string>& args) {
    // --help and --version are answered before CLI11 parses, so they work with any other
    // arguments.
    switch (tools::askedFor(args)) {
        case tools::Asked::Help: std::cout << kUsage; return kExitSuccess;
        case tools::Asked::Version: std::cout << tools::versionLine(kProgram); return kExitSuccess;
        case tools::Asked::Run: break;
    }
    CLI::App app{"kvr8-vdt", kProgram};
    // Called without arguments, this removes CLI11's own help flag, so help comes only from
    // kUsage.
    app.set_help_flag();
    // Zero subcommands pass the parser, so the check after parsing can give the tool's own "no
    // command given" message.
    app.require_subcommand(0, 1);

    Inspect info, verify;
    // info and verify share one FILE operand setup; only info gets --json.
    for (auto [name, inspect] : {std::pair{"info", &info}, std::pair{"verify", &verify}}) {
        CLI::App* sub = app.add_subcommand(name);
        sub->add_option("FILE", inspect->files);
        // Disabling overrides refuses forms such as --json=false.
        if (inspect == &info) sub->add_flag("--json", info.json)->disable_flag_override();
    }
    Build build;
    CLI::App* buildApp = app.add_subcommand("build");
    repeatable(*buildApp, "--out", build.outs);
    repeatable(*buildApp, "--version", build.versions);
    repeatable(*buildApp, "--module", build.modules);
    buildApp->add_option("DIR", build.dirs);
    Sample sample;
    std::vector<std::string> sampleOperands;
    CLI::App* sampleApp = app.add_subcommand("sample");
    repeatable(*sampleApp, "--out", sample.outs);
    repeatable(*sampleApp, "--seed", sample.seeds);
    repeatable(*sampleApp, "--version", sample.versions);
    repeatable(*sampleApp, "--size-scale", sample.scales);
    repeatable(*sampleApp, "--file-size", sample.fileSizes);
    sampleApp->add_flag("--small", sample.small)->disable_flag_override();
    sampleApp->add_option("OPERAND", sampleOperands);

    if (args.empty()) return usageError("no command given");
    const std::string problem = tools::parseCommandLine(app, args);
    if (!problem.empty()) return usageError(problem);
    const auto chosen = app.get_subcommands();
    if (chosen.empty()) return usageError("no command given");
    const std::string command = chosen[0]->get_name();
    if (command == "info") return commandInspect(command, info);
    if (command == "verify") return commandInspect(command, verify);
    if (command == "build") return commandBuild(build);
    // Parsing allows only the four subcommands, so anything left here is sample.
    return commandSample(sample, sampleOperands);
}

}  // namespace
}  // namespace kvr8::vdt

int main(int argc, char** argv) {
    // argv[0] is the program's path, not an argument.
    const int status = kvr8::vdt::run(std::vector<std::string>(argv + 1, argv + argc));
    // A standard output that cannot be flushed overrides the command's own status.
    if (!kvr8::tools::finishStandardOutput(kvr8::vdt::kProgram)) return kvr8::tools::kExitOutputFailed;
    return status;
}
