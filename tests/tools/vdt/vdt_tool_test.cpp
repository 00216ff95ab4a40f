/*
 * Drives the kvr8-vdt program as a child process and checks its exit codes, standard output and
 * standard error for the info, verify, build and sample commands. Tool forks, points the child's
 * three standard streams at files or devices chosen through Start, optionally runs a setup hook in
 * the child, execs the program and returns an Outcome. Each test uses the VdtTool fixture, whose
 * temporary folder holds the packages and images. Tool keeps its captured streams in a folder of
 * its own, so they never show up among the test's files. Several tests also read packages back
 * through the package library's readers to check what the program wrote.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <map>
#include <iterator>
#include <sstream>

#include "package/file_access.h"
#include "package/windows_file_reader.h"
#include "tests/package/package_fixture.h"
#include "tools/common/standard_output.h"
#include "tools/vdt/info_verify.h"

namespace kvr8::package {
namespace {

using namespace test;
using vdt::kExitInvalid;
using vdt::kExitSuccess;
using vdt::kExitUnreachable;
using vdt::kExitUsage;
using vdt::kExitValid;

// Result of one run. exit holds WEXITSTATUS when the child exited normally, so it is 127 when the
// program could not be executed. err is always read from the captured standard error file.
struct Outcome {
    int exit = -1;  // -1 when ended by a signal
    std::string out;
    std::string err;
};

// How a run is started besides its arguments.
struct Start {
    // Defaults to /dev/null so a program that reads standard input sees end of file at once
    // instead of waiting on the test's terminal.
    std::string stdinPath = "/dev/null";
    // When set, the child's standard output goes to this path, which may be a device or a /dev/fd
    // entry, and Outcome::out is left empty because nothing is read back.
    std::string stdoutPath;                // default: a file the outcome is read from
    // Runs after the streams are redirected and before execv, so resource limits and ignored
    // signals set here carry over into the program.
    std::function<void()> inChild;         // runs in the child just before the program
};

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    const auto text = readText(path);
    return {text.begin(), text.end()};
}

// Creates or truncates the file and writes the bytes unchanged.
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Runs kvr8-vdt with exactly these arguments (no shell), collecting its output.
class Tool {
public:
    // Blocks until the child ends, so runs are strictly sequential and each one overwrites the
    // previous run's capture files.
    Outcome run(const std::vector<std::string>& args, const Start& start = {}) {
        const auto outPath = start.stdoutPath.empty() ? (folder_.path() / "stdout").string() : start.stdoutPath;
        const auto errPath = folder_.path() / "stderr";
        std::filesystem::remove(folder_.path() / "stdout");
        pid_t pid = fork();
        if (pid == 0) {
            int in = ::open(start.stdinPath.c_str(), O_RDONLY);
            // O_TRUNC empties whatever a previous run left, so out and err hold only this run's
            // output.
            int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // dup2 onto descriptors 0, 1 and 2 makes the opened files the program's standard
            // input, output and error once it is executed.
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            if (start.inChild) start.inChild();
            // argv[0] is the program path itself, and every other entry borrows its string from
            // args, which outlives the execv call.
            std::vector<char*> argv{const_cast<char*>(KVR8_VDT_PROGRAM)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(KVR8_VDT_PROGRAM, argv.data());
            // Reached only when execv fails. _exit keeps the forked copy of the test process from
            // running exit handlers or flushing its stdio buffers, and 127 marks that the program
            // never started.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Death by any signal is reported as -1, which the SIGPIPE case of
        // StandardOutputThatCannotBeWrittenFailsTheRun relies on.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                start.stdoutPath.empty() ? readText(outPath) : std::string(), readText(errPath)};
    }

private:
    // Kept apart from the fixture's folder so the stdout and stderr capture files never count
    // among the files a test lists.
    TempFolder folder_;
};

// Fixture that gives each test an empty temporary folder; path() turns a bare name into a full
// path inside it.
class VdtTool : public testing::Test {
protected:
    std::string path(const std::string& name) const { return (folder_.path() / name).string(); }

    Tool tool_;
    TempFolder folder_;
};

// Every malformed command line must exit with kExitUsage, name the problem on standard error and
// never create the --out file. The cases show that a slot may be given by name or by a number
// below 9. A version may follow the image after a colon or be set with --version, and 17
// characters is one too many for it.
TEST_F(VdtTool, ArgumentErrorsExitWithTwoAndSayWhy) {
    writeBytes(path("image"), bytesOf("abc"));
    std::filesystem::create_directories(path("images"));
    const std::string out = path("out.vdt");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "no command"},
        {{"frobnicate"}, "unknown command"},
        {{"info"}, "needs a FILE"},
        {{"verify", "a.vdt", "b.vdt"}, "one FILE"},
        {{"verify", "--json", "a.vdt"}, "unknown option '--json' for verify"},
        {{"info", "--json=yes", "a.vdt"}, "takes no value"},
        {{"build", path("images")}, "needs --out"},
        {{"build", "--out"}, "--out needs a value"},
        {{"build", "--out", out}, "needs a DIR or --module"},
        {{"build", "--out", out, path("nowhere")}, "not a directory"},
        {{"build", "--out", out, "--module", "9=" + path("image")}, "unknown slot '9'"},
        {{"build", "--out", out, "--module", "rootfs=" + path("image")}, "unknown slot 'rootfs'"},
        {{"build", "--out", out, "--module", path("image")}, "SLOT=..."},
        {{"build", "--out", out, "--module", "KERNEL=" + path("missing")}, "missing: no such file"},
        {{"build", "--out", out, "--module", "KERNEL=" + path("images")}, "images: is a directory"},
        {{"build", "--out", out, path("images")}, "holds none of the images"},
        {{"build", "--out", out, "--out", path("other.vdt"), path("images")}, "--out given more than once"},
        {{"sample", "--out", out, "--small", "extra"}, "takes no operand 'extra'"},
        {{"sample", "--out", out, "--bogus"}, "unknown option '--bogus' for sample"},
        {{"build", "--out", out, "--module", "KERNEL=" + path("image") + ":12345678901234567"}, "longer than 16"},
        {{"build", "--out", out, "--version", "ROOTFS=12345678901234567", path("images")}, "longer than 16"},
        {{"build", "--out", out, "--module", "KERNEL=" + path("image"), "--module", "7=" + path("image")},
         "given twice"},
        {{"build", "--out", out, "--module", "0=" + path("image"), path("images")}, "not both"},
        {{"build", "--out", path("image"), "--module", "ROOTFS=" + path("image")}, "is also an image"},
        {{"sample"}, "needs --out"},
        {{"sample", "--out", out, "--seed", "-1"}, "--seed"},
        {{"sample", "--out", out, "--size-scale", "0"}, "--size-scale"},
        {{"sample", "--out", out, "--small", "--file-size", "1M"}, "one of"},
        {{"sample", "--out", out, "--file-size", "100"}, "at least"},
        {{"sample", "--out", out, "--file-size", "5G"}, "beyond 4 GiB"},
        {{"sample", "--out", out, "--version", "12345678901234567"}, "longer than 16"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        // Prints the arguments of the failing case, since the loop position alone would not show
        // which case broke.
        SCOPED_TRACE(joined);
        const auto outcome = tool_.run(c.args);
        EXPECT_EQ(outcome.exit, kExitUsage);
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        // Only out.vdt is watched; the case that names the image file as --out is judged by its
        // message alone.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(VdtTool, HelpExitsWithZero) {
    // Both the top-level --help and a command's own --help print usage to standard output and
    // count as success.
    for (const auto& args : {std::vector<std::string>{"--help"}, std::vector<std::string>{"build", "--help"}}) {
        const auto outcome = tool_.run(args);
        EXPECT_EQ(outcome.exit, kExitSuccess);
        EXPECT_NE(outcome.out.find("Usage: kvr8-vdt"), std::string::npos);
    }
}

// Builds a package with three images whose versions carry different kinds of text. One holds a
// quote and a backslash, one holds bytes that are not valid UTF-8 plus a control byte, and one is
// valid multibyte UTF-8. The whole --json line is then compared byte for byte.
TEST_F(VdtTool, InfoJsonGivesEverySlotWithUtf8UnchangedAndOtherBytesMarked) {
    writeBytes(path("dtb"), bytesOf("abc"));
    writeBytes(path("rootfs"), std::vector<std::uint8_t>(1000, 0xFF));
    writeBytes(path("kernel"), bytesOf("k"));
    // Slot names and numbers mix freely: DTB1 is slot 3, 8 is ROOTFS and KERNEL is slot 7,
    // matching the names table below.
    ASSERT_EQ(tool_.run({"build", "--out", path("p.vdt"), "--module", "DTB1=" + path("dtb") + ":d\"t\\b",
                         "--module", "8=" + path("rootfs"), "--version", "ROOTFS=\xE9t\xE9\x01",
                         "--module", "KERNEL=" + path("kernel") + ":\xE3\x83\x90\xE3\x83\xBC\xE3\x82\xB8"})
                  .exit,
              kExitSuccess);
    const auto outcome = tool_.run({"info", path("p.vdt"), "--json"});
    EXPECT_EQ(outcome.exit, kExitValid);
    std::string modules;
    // Empty slots report zero offset, size and checksum and an empty version; the three filled
    // slots replace their entries.
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        static const char* names[] = {"1STBOOT", "2NDBOOT1", "2NDBOOT2", "DTB1", "DTB2",
                                      "VUP_KERNEL", "VUP_ROOTFS", "KERNEL", "ROOTFS"};
        std::string fields = "\"number\":" + std::to_string(slot) + ",\"offset\":0,\"size\":0,\"checksum\":0,\"version\":\"\"";
        // Data starts at offset 4912, and the images follow in slot order with no gaps: 4912 + 3 =
        // 4915 for slot 7 and 4915 + 1 = 4916 for slot 8. The checksums are byte sums kept to 16
        // bits: 97 + 98 + 99 = 294 for the three-byte image and 107 for the one-byte image.
        if (slot == 3) fields = "\"number\":3,\"offset\":4912,\"size\":3,\"checksum\":294,\"version\":\"d\\\"t\\\\b\"";
        if (slot == 7) fields = "\"number\":7,\"offset\":4915,\"size\":1,\"checksum\":107,\"version\":\"\xE3\x83\x90\xE3\x83\xBC\xE3\x82\xB8\"";
        if (slot == 8) {
            fields = "\"number\":8,\"offset\":4916,\"size\":1000,\"checksum\":" + std::to_string(1000 * 255 % 65536) +
                     ",\"version\":\"\xEF\xBF\xBDt\xEF\xBF\xBD\\u0001\",\"version_hex\":\"e974e901\"";
        }
        modules += std::string(slot ? "," : "") + "{\"slot\":" + std::to_string(slot) + ",\"name\":\"" + names[slot] +
                   "\"," + fields + "}";
    }
    // update_version repeats the ROOTFS slot's version, including its hex form.
    EXPECT_EQ(outcome.out, "{\"file\":\"" + path("p.vdt") +
                               "\",\"valid\":true,\"reason\":null,\"failed_slot\":null,\"update_version\":"
                               "\"\xEF\xBF\xBDt\xEF\xBF\xBD\\u0001\",\"update_version_hex\":\"e974e901\",\"modules\":[" +
                               modules + "]}\n");
    // What a JSON reader makes of it: the invalid bytes come back from the _hex member.
    const auto json = nlohmann::json::parse(outcome.out);
    // Valid UTF-8 passes through unchanged and gets no version_hex member.
    EXPECT_EQ(json["modules"][7]["version"], "\xE3\x83\x90\xE3\x83\xBC\xE3\x82\xB8");
    EXPECT_FALSE(json["modules"][7].contains("version_hex"));
}

// A missing file counts as unreachable, not invalid. It exits with kExitUnreachable, reports
// reason "missing" and an empty modules array, and the plain form prints the verdict as text.
TEST_F(VdtTool, InfoOnAFileWithoutAHeaderListsNoModules) {
    const auto missing = tool_.run({"info", "--json", path("none.vdt")});
    EXPECT_EQ(missing.exit, kExitUnreachable);
    EXPECT_EQ(missing.out, "{\"file\":\"" + path("none.vdt") +
                               "\",\"valid\":false,\"reason\":\"missing\",\"failed_slot\":null,"
                               "\"update_version\":null,\"modules\":[]}\n");
    const auto table = tool_.run({"info", path("none.vdt")});
    EXPECT_EQ(table.exit, kExitUnreachable);
    EXPECT_EQ(table.out, "file: " + path("none.vdt") + "\nverdict: invalid: file not found\n");
}

// Builds from a folder holding images for slots 0, 3, 5 and 8 only, sized 1000 + 333 × slot: 1000,
// 1999, 2665 and 3664 bytes. The header and every slot are then read back through the library's
// readers rather than through the tool.
TEST_F(VdtTool, BuildFromAFolderRoundTripsThroughTheReaders) {
    std::filesystem::create_directories(path("images"));
    std::map<std::size_t, std::vector<std::uint8_t>> images;
    for (std::size_t slot : {0u, 3u, 5u, 8u}) {
        images[slot] = patternBytes(1000 + 333 * slot, static_cast<std::uint32_t>(slot));
        // imageName gives the file name the build command looks for in the folder for that slot.
        writeBytes(folder_.path() / "images" / imageName(slot), images[slot]);
    }
    ASSERT_EQ(tool_.run({"build", "--out", path("p.vdt"), "--version", "ROOTFS=3.10.0", "--version", "5=vk",
                         path("images")})
                  .exit,
              kExitSuccess);
    EXPECT_EQ(tool_.run({"verify", path("p.vdt")}).exit, kExitValid);

    HostFileSystem fs;
    std::vector<std::uint8_t> header(kHeaderSize, 0);
    ASSERT_TRUE(Versionup::GetVerupFileHeader(fs, path("p.vdt"), header.data()));
    const auto table = decodeTable(header.data());
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(table[slot].number, slot);
        ModuleBuffer data;
        ASSERT_TRUE(Versionup::GetModuleData(fs, path("p.vdt"), table[slot], data));
        // images[slot] on an absent slot inserts an empty vector, so every empty slot must come
        // back with a data size of zero.
        EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + table[slot].dataSize),
                  images[slot]);  // absent images: empty slot
    }
    EXPECT_EQ(table[8].versionText(), "3.10.0");
    EXPECT_EQ(table[5].versionText(), "vk");
    EXPECT_EQ(table[0].versionText(), "");

    const auto info = tool_.run({"info", path("p.vdt")});
    // This is a prefix match; the line carries the full ROOTFS version 3.10.0.
    EXPECT_NE(info.out.find("update version: 3.10"), std::string::npos);
    EXPECT_NE(info.out.find("verdict: valid"), std::string::npos);
}

// Starts from a valid small sample and damages one copy at a time. verify must print the exact
// reason with the slot number and name, and info must exit with the same code.
TEST_F(VdtTool, VerifyNamesTheFailingSlot) {
    ASSERT_EQ(tool_.run({"sample", "--out", path("p.vdt"), "--small", "--seed", "7"}).exit, kExitSuccess);
    const auto good = readBytes(path("p.vdt"));
    // Slot 5's data offset is read from its descriptor in the file, so the flipped byte lands
    // inside VUP_KERNEL's image whatever the sample's layout.
    const auto kernelAt = fieldOf(good, 5, descriptor::kDataOffset);

    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        int exit;
        const char* message;
    } cases[] = {
        {"one byte of VUP_KERNEL", [&](auto& f) { f[kernelAt + 17] ^= 0x40; }, kExitInvalid,
         "invalid: slot 5 (VUP_KERNEL): checksum differs"},
        {"cut short", [](auto& f) { f.pop_back(); }, kExitInvalid, "invalid: slot 8 (ROOTFS): data reaches past the end of the file"},
        {"header", [](auto& f) { f[13] = ' '; }, kExitInvalid, "invalid: header string is not \"KVR8VerupFile\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy of the good bytes, so the faults never add up.
        auto file = good;
        c.damage(file);
        writeBytes(path("bad.vdt"), file);
        const auto outcome = tool_.run({"verify", path("bad.vdt")});
        EXPECT_EQ(outcome.exit, c.exit);
        EXPECT_EQ(tool_.run({"info", path("bad.vdt")}).exit, c.exit);
        EXPECT_EQ(outcome.out, path("bad.vdt") + ": " + c.message + "\n");
    }
    // A missing file gives exit kExitUnreachable and "file not found" from verify, and reason
    // "missing" from info --json.
    const auto missing = tool_.run({"verify", path("none.vdt")});
    EXPECT_EQ(missing.exit, kExitUnreachable);
    EXPECT_EQ(missing.out, path("none.vdt") + ": file not found\n");
    const auto missingJson = tool_.run({"info", "--json", path("none.vdt")});
    EXPECT_EQ(missingJson.exit, kExitUnreachable);
    EXPECT_NE(missingJson.out.find("\"valid\":false,\"reason\":\"missing\",\"failed_slot\":null"), std::string::npos);
}

// The same seed and version give identical bytes, and another seed gives different ones. A small
// sample fills every slot. --file-size sets the exact file size with K meaning 1024, here 100 ×
// 1024 = 102400 bytes.
TEST_F(VdtTool, SamplesAreDeterministicAndSizedAsAsked) {
    ASSERT_EQ(tool_.run({"sample", "--out", path("a.vdt"), "--small", "--seed", "5", "--version", "7.77"}).exit, kExitSuccess);
    ASSERT_EQ(tool_.run({"sample", "--out", path("b.vdt"), "--small", "--seed", "5", "--version", "7.77"}).exit, kExitSuccess);
    ASSERT_EQ(tool_.run({"sample", "--out", path("c.vdt"), "--small", "--seed", "6"}).exit, kExitSuccess);
    EXPECT_EQ(readBytes(path("a.vdt")), readBytes(path("b.vdt")));
    EXPECT_NE(readBytes(path("a.vdt")), readBytes(path("c.vdt")));
    const auto a = readBytes(path("a.vdt"));
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        EXPECT_GT(fieldOf(a, slot, descriptor::kDataSize), 0u);
    }
    EXPECT_NE(tool_.run({"info", path("a.vdt")}).out.find("update version: 7.77"), std::string::npos);

    ASSERT_EQ(tool_.run({"sample", "--out", path("d.vdt"), "--file-size", "100K"}).exit, kExitSuccess);
    EXPECT_EQ(std::filesystem::file_size(path("d.vdt")), 100u * 1024);
    EXPECT_EQ(tool_.run({"verify", path("d.vdt")}).exit, kExitValid);
}

// Things that are no file to judge are refused before they are opened: a FIFO would block
// the reader for ever.
TEST_F(VdtTool, InputsThatAreNotFilesAreRefusedWithExitTwo) {
    // Each kind of input is tried with verify, info and info --json. All must exit with
    // kExitUnreachable, write nothing to standard output and print exactly one error line.
    std::filesystem::create_directories(path("folder"));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    struct Case {
        std::string file;
        const char* message;
    } cases[] = {
        {path("folder"), ": is a directory"},
        {path("fifo"), ": is a FIFO (named pipe), not a file"},
        {"/dev/null", ": is a character device, not a file"},
    };
    for (const auto& c : cases) {
        for (const auto& args : {std::vector<std::string>{"verify", c.file}, {"info", c.file},
                                 {"info", "--json", c.file}}) {
            SCOPED_TRACE(args[0] + " " + c.file);
            const auto outcome = tool_.run(args);
            EXPECT_EQ(outcome.exit, kExitUnreachable);
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.err, "kvr8-vdt: " + c.file + c.message + "\n");
        }
    }
}

// An --out that exists must be a regular file; anything else is left exactly as it was.
TEST_F(VdtTool, OutputsThatAreNotFilesAreRefusedAndLeftAlone) {
    // The valid package serves as the link's target and, copied into images, as the build input.
    // build therefore gets past its image checks, and any refusal can only come from --out.
    ASSERT_EQ(tool_.run({"sample", "--out", path("image.vdt"), "--small"}).exit, kExitSuccess);
    std::filesystem::create_directories(path("images"));
    std::filesystem::copy_file(path("image.vdt"), path("images/uuImage"));
    std::filesystem::create_directories(path("empty"));
    std::filesystem::create_symlink(path("image.vdt"), path("link"));
    struct Case {
        std::string out;
        const char* message;
    } cases[] = {
        {path("empty"), ": is a directory"},
        {path("link"), ": is a symbolic link; name the file itself"},
        {"/dev/null", ": is a character device, not a file"},
    };
    for (const auto& c : cases) {
        for (const auto& args : {std::vector<std::string>{"sample", "--small", "--out", c.out},
                                 {"build", "--out", c.out, path("images")}}) {
            SCOPED_TRACE(args[0] + " " + c.out);
            const auto outcome = tool_.run(args);
            EXPECT_EQ(outcome.exit, kExitUnreachable);
            // Only the first error line is compared, so further lines may follow it.
            EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), "kvr8-vdt: " + c.out + c.message);
        }
    }
    // Afterwards the directory is still empty, the link still points at the same file and that
    // file still verifies, so nothing was written through any of the three outputs.
    EXPECT_TRUE(std::filesystem::is_directory(path("empty")));
    EXPECT_TRUE(std::filesystem::is_empty(path("empty")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("link")));
    EXPECT_EQ(std::filesystem::read_symlink(path("link")), path("image.vdt"));
    EXPECT_EQ(tool_.run({"verify", path("image.vdt")}).exit, kExitValid);
}

// A write that fails part-way (here: the file size limit) leaves the old package as it was
// and no temporary file behind.
TEST_F(VdtTool, AFailedWriteLeavesTheTargetUntouched) {
    ASSERT_EQ(tool_.run({"sample", "--out", path("p.vdt"), "--small", "--seed", "3"}).exit, kExitSuccess);
    const auto before = readBytes(path("p.vdt"));
    Start limited;
    // Ignoring SIGXFSZ makes a write beyond the 10000-byte limit fail with EFBIG ("File too
    // large") instead of ending the program. Both settings apply in the child only, so the test
    // process keeps writing freely.
    limited.inChild = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10000, 10000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    const auto outcome = tool_.run({"sample", "--out", path("p.vdt"), "--small", "--seed", "4"}, limited);
    // In this run a failed write exits with kExitInvalid, not kExitUnreachable.
    EXPECT_EQ(outcome.exit, kExitInvalid);
    EXPECT_NE(outcome.err.find("kvr8-vdt: " + path("p.vdt") + ": write failed: File too large"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(readBytes(path("p.vdt")), before);
    std::size_t entries = 0;
    // Only p.vdt may remain; a temporary file left by the failed write would raise the count.
    // Tool's capture files live in their own folder and are not counted.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder_.path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

// With --out - the package goes to standard output with the same bytes a file with the same seed
// gets. verify - reads standard input and labels it "-".
TEST_F(VdtTool, ADashIsStandardInputToReadAndStandardOutputToWrite) {
    ASSERT_EQ(tool_.run({"sample", "--out", path("p.vdt"), "--small", "--seed", "9"}).exit, kExitSuccess);
    Start intoFile;
    intoFile.stdoutPath = path("piped.vdt");
    ASSERT_EQ(tool_.run({"sample", "--out", "-", "--small", "--seed", "9"}, intoFile).exit, kExitSuccess);
    EXPECT_EQ(readBytes(path("piped.vdt")), readBytes(path("p.vdt")));

    Start fromFile;
    fromFile.stdinPath = path("p.vdt");
    const auto verified = tool_.run({"verify", "-"}, fromFile);
    EXPECT_EQ(verified.exit, kExitValid);
    EXPECT_EQ(verified.out, "-: valid\n");
    auto damaged = readBytes(path("p.vdt"));
    // Overwriting byte 13 fails the header check, as in VerifyNamesTheFailingSlot.
    damaged[13] = ' ';
    writeBytes(path("bad.vdt"), damaged);
    fromFile.stdinPath = path("bad.vdt");
    EXPECT_EQ(tool_.run({"info", "--json", "-"}, fromFile).exit, kExitInvalid);
}

// A file name that starts with a dash can only be given after --, and after -- even --help is
// taken as a file name.
TEST_F(VdtTool, DoubleDashEndsTheOptions) {
    ASSERT_EQ(tool_.run({"sample", "--out", path("-p.vdt"), "--small"}).exit, kExitSuccess);
    const std::string weird = path("-p.vdt");
    const auto outcome = tool_.run({"verify", "--", weird});
    EXPECT_EQ(outcome.exit, kExitValid) << outcome.err;
    EXPECT_EQ(tool_.run({"verify", "--", "--help"}).out, "--help: file not found\n");
}

// The expected text is built from the KVR8_PROJECT_VERSION macro the test itself is compiled with.
TEST_F(VdtTool, VersionComesFromTheProject) {
    const auto outcome = tool_.run({"--version"});
    EXPECT_EQ(outcome.exit, kExitSuccess);
    EXPECT_EQ(outcome.out, std::string("kvr8-vdt ") + KVR8_PROJECT_VERSION + "\n");
}

// Results that cannot be delivered are an error: a full disk, or a reader that went away
// (with SIGPIPE ignored the write fails; by default the signal ends the program).
TEST_F(VdtTool, StandardOutputThatCannotBeWrittenFailsTheRun) {
    // /dev/full accepts the open, but every write to it fails with ENOSPC. Each command that
    // writes to standard output, --help included, must notice this and exit with
    // tools::kExitOutputFailed.
    ASSERT_EQ(tool_.run({"sample", "--out", path("p.vdt"), "--small"}).exit, kExitSuccess);
    Start full;
    full.stdoutPath = "/dev/full";
    for (const auto& args : {std::vector<std::string>{"verify", path("p.vdt")}, {"info", path("p.vdt")},
                             {"info", "--json", path("p.vdt")}, {"sample", "--small", "--out", "-"},
                             {"--help"}}) {
        SCOPED_TRACE(args[0]);
        const auto outcome = tool_.run(args, full);
        EXPECT_EQ(outcome.exit, tools::kExitOutputFailed);
        EXPECT_NE(outcome.err.find("kvr8-vdt: standard output: No space left on device"), std::string::npos)
            << outcome.err;
    }
    // This part uses a pipe whose read end is closed. Writes to its write end raise SIGPIPE or,
    // with the signal ignored, fail with EPIPE.
    for (const bool ignorePipeSignal : {true, false}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::close(fds[0]);
        Start closed;
        // The child inherits fds[1] across fork, so opening /dev/fd/N there reopens the pipe's
        // write end as standard output.
        closed.stdoutPath = "/dev/fd/" + std::to_string(fds[1]);
        closed.inChild = [ignorePipeSignal] {
            if (ignorePipeSignal) std::signal(SIGPIPE, SIG_IGN);
        };
        const auto outcome = tool_.run({"info", path("p.vdt")}, closed);
        ::close(fds[1]);
        if (ignorePipeSignal) {
            EXPECT_EQ(outcome.exit, tools::kExitOutputFailed);
            EXPECT_NE(outcome.err.find("kvr8-vdt: standard output: Broken pipe"), std::string::npos) << outcome.err;
        } else {
            // Under the default disposition SIGPIPE kills the program, which Tool reports as -1.
            EXPECT_EQ(outcome.exit, -1) << "ended by SIGPIPE";
        }
    }
}

}  // namespace
}  // namespace kvr8::package
