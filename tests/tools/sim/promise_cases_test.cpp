// Every scenario that ever broke one of the updater's promises, played again in process
// through the program's stand-in and judged by the same checks as the explorer. A case
// found by `kvr8-sim explore` goes here with the script it printed ({dir} for the folder of
// the explorer's files).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tools/sim/explore_scenarios.h"
#include "tools/sim/promises.h"

namespace kvr8::sim {
namespace {

// None leaves the matching option unset; each other role picks one of the explorer's five file
// variants.
enum class Role { None, Update, Drive, Other, Broken, Cut };

// carried becomes --vdt and drive becomes --drive-fw. The trailing fields default to OS 0, no
// service mode and no card, so most cases give only the first six fields.
struct PromiseCase {
    const char* name;
    Program program;
    Role carried;
    Role drive;
    std::vector<std::string> faults;
    const char* script;
    std::uint32_t driveOs = 0;
    bool serviceMode = false;
    bool card = false;
};

class PromiseCases : public ::testing::Test {
protected:
    // Runs once for the suite. It creates a folder named after the process id under the test temp
    // directory and writes all five variant files into it, so a script line that points vdt or
    // pick at {dir}/NAME.vdt finds real bytes on disk.
    static void SetUpTestSuite() {
        folder_ = ::testing::TempDir() + "kvr8-promise-cases-" + std::to_string(::getpid());
        ::mkdir(folder_.c_str(), 0700);
        files_ = new ExploreFiles(makeExploreFiles(folder_, samplePackage(2, "2.00"), samplePackage(1, "1.00")));
        for (const auto* f : {&files_->update, &files_->drive, &files_->other, &files_->broken, &files_->cut}) {
            std::ofstream out(f->path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(f->bytes->data()), static_cast<std::streamsize>(f->bytes->size()));
        }
    }
    // Files are unlinked before the folder, since rmdir removes only an empty directory; files_ is
    // then freed and reset.
    static void TearDownTestSuite() {
        for (const auto* f : {&files_->update, &files_->drive, &files_->other, &files_->broken, &files_->cut})
            ::unlink(f->path.c_str());
        ::rmdir(folder_.c_str());
        delete files_;
        files_ = nullptr;
    }

    // Role::None maps to null, which makes scenarioOf leave that option unset.
    static const ExploreFiles::File* file(Role role) {
        switch (role) {
            case Role::Update: return &files_->update;
            case Role::Drive: return &files_->drive;
            case Role::Other: return &files_->other;
            case Role::Broken: return &files_->broken;
            case Role::Cut: return &files_->cut;
            case Role::None: break;
        }
        return nullptr;
    }

    // Builds the scenario by hand from a case: options from its fields, the carried file's path,
    // base name and shared bytes, and a copy of the drive file's bytes.
    static Scenario scenarioOf(const PromiseCase& c) {
        Scenario s;
        Options& o = s.options;
        o.program = c.program;
        o.driveOs = c.driveOs;
        o.serviceMode = c.serviceMode;
        o.card = c.card;
        o.faults = c.faults;
        if (const auto* f = file(c.carried)) {
            o.vdt = f->path;
            // The base name is whatever follows the last '/', e.g. ".../update.vdt" gives
            // "update.vdt".
            s.vdtName = f->path.substr(f->path.find_last_of('/') + 1);
            s.vdt = f->bytes;
        }
        if (const auto* f = file(c.drive)) {
            o.driveFw = f->path;
            s.driveFw = *f->bytes;
        }
        std::string script = c.script;
        // Each pass replaces the first remaining five-character "{dir}" with the folder and
        // searches again from the start.
        for (auto at = script.find("{dir}"); at != std::string::npos; at = script.find("{dir}"))
            script.replace(at, 5, folder_);
        const ScriptResult parsed = parseScript(script);
        // EXPECT rather than ASSERT: a bad script is reported with the case's name, and the case
        // still runs with whatever actions parsed.
        EXPECT_TRUE(parsed.ok) << c.name << ": " << parsed.error;
        s.actions = parsed.actions;
        // Every variant is registered by path, so vdt and pick actions during the run resolve to
        // the same bytes the files hold on disk.
        for (const auto* f : {&files_->update, &files_->drive, &files_->other, &files_->broken, &files_->cut})
            s.vdtFiles[f->path] = f->bytes;
        return s;
    }

    static void expectKept(const std::vector<PromiseCase>& cases) {
        for (const PromiseCase& c : cases) {
            const Scenario s = scenarioOf(c);
            const RunOutcome out = c.program == Program::Mac ? runMac(s) : runWindows(s);
            for (const Violation& v : checkPromises(s, out)) ADD_FAILURE() << c.name << ": " << describe(v);
        }
    }

    // Inline statics, so the suite's setup, teardown and helpers share one folder and one set of
    // files.
    static inline std::string folder_;
    static inline ExploreFiles* files_ = nullptr;
};

// Short names that keep each case table row on a few lines.
constexpr Program W = Program::Windows;
constexpr Program M = Program::Mac;

// Each row is a scenario once found to break a promise, kept as printed. The fault strings are in
// the --fault syntax; the options refusals show that the number after '#' is an occurrence,
// counted from 1.
TEST_F(PromiseCases, Windows) {
    expectKept({
        {"the file corrupted while the drive switches", W, Role::Update, Role::Drive, {},
         "at 0 plug\nat 1000 press\nat 3000 vdt {dir}/broken.vdt\n"},
        {"the file removed while the drive switches", W, Role::Update, Role::Drive, {},
         "at 0 plug\nat 1000 press\nat 3000 vdt none\n"},
        {"the file cut short before the press", W, Role::Update, Role::Drive, {},
         "at 0 plug\nat 500 vdt {dir}/cut.vdt\nat 1000 press\n"},
        {"the file removed before the press", W, Role::Update, Role::Drive, {},
         "at 0 plug\nat 4958 vdt none\nat 6262 press\nat 11706 press\nat 15965 unplug\nat 91302 press\n"},
        {"a drive back at once after the final restart", W, Role::Update, Role::Drive, {"E9#2:late=0"},
         "at 0 plug\nat 1000 press\n"},
        {"a drive back within a second of the final restart", W, Role::Update, Role::Drive, {"E9#2:late=698"},
         "at 0 plug\nat 770 press\nat 3510 press\n"},
        {"a drive back needing modules of a file changed during the restart", W, Role::Update, Role::Drive, {},
         "at 0 plug\nat 310 vdt {dir}/update.vdt\nat 1596 press\nat 67932 press\nat 84208 vdt {dir}/other.vdt\n"},
        {"a block refused with CHECK CONDITION", W, Role::Update, Role::Drive, {"E4/1#2:check=5/24/00"},
         "at 0 plug\nat 1000 press\n"},
        {"a received-file record with another checksum", W, Role::Update, Role::Drive, {"E5#2:checksum"},
         "at 0 plug\nat 1000 press\n"},
    });
}

// The two service-mode rows spell out driveOs 0 so they can set serviceMode to true by position.
TEST_F(PromiseCases, Mac) {
    expectKept({
        {"no file at all", M, Role::None, Role::Drive, {}, "at 3075 plug\nat 7435 press\nat 10197 press\n"},
        {"an invalid file made runnable by a card volume", M, Role::Broken, Role::Drive, {},
         "at 0 plug\nat 2000 card-in\nat 2500 mount /Volumes/CARD\nat 6000 unmount /Volumes/CARD\n"
         "at 6100 card-out\nat 8000 press\n"},
        {"an invalid file and a late plug", M, Role::Broken, Role::Drive, {},
         "at 2118 press\nat 15549 plug\nat 17972 press\nat 20625 press\n"},
        {"the version record never read", M, Role::Update, Role::Drive, {"E1#1:fail"},
         "at 6867 plug\nat 7595 press\nat 10430 press\n"},
        {"the drive back in its version-up OS after the final restart", M, Role::Update, Role::Drive,
         {"E9#2:other-os"}, "at 0 plug\nat 1000 press\n"},
        {"service mode with the chooser open and no file", M, Role::Broken, Role::Drive, {},
         "at 0 plug\nat 3000 press\nat 9000 press\n", 0, true},
        {"service mode: a file picked before the chooser opened", M, Role::Broken, Role::Drive, {},
         "at 6862 pick {dir}/update.vdt\nat 8316 plug\nat 8864 press\nat 67209 vdt {dir}/cut.vdt\nat 73052 press\n",
         0, true},
        {"a received-file record with another checksum", M, Role::Update, Role::Drive, {"E5#2:checksum"},
         "at 0 plug\nat 1000 press\n"},
    });
}

}  // namespace
}  // namespace kvr8::sim
