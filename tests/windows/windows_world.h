// A whole KVR8Update on the stand-in: the program on its own simulated thread, the drive
// emulator behind removable letter E:, the package files in memory, and the test itself
// as the scheduler's first thread, which moves virtual time by sleeping.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "emulator/drive_emulator.h"
#include "package/memory_file_system.h"
#include "tests/package/package_fixture.h"
#include "update/progress.h"
#include "windows/main_form.h"
#include "windows/program.h"
#include "windows/sim/scheduler.h"
#include "windows/sim/session.h"
#include "windows/sim/sim_platform.h"
#include "windows/string_table.h"

namespace kvr8::windows::test {

using package::test::FixtureModule;

constexpr char kDirectory[] = "C:\\KVR8Update";
constexpr char kIfoPath[] = "C:\\KVR8Update\\filename.ifo";
constexpr char kVdtPath[] = "C:\\KVR8Update\\update.vdt";

// Nine small modules with version texts of the given release ("1.10" ...).
inline std::vector<std::uint8_t> releasePackage(const std::string& release, std::uint32_t seed = 1) {
    std::vector<FixtureModule> modules;
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot)
        modules.push_back({slot, package::test::patternBytes(1000 + 300 * slot, seed * 16 + static_cast<std::uint32_t>(slot)),
                           release + "." + std::to_string(slot)});
    return package::test::makePackage(modules);
}

using update::ProgressCode;
// The progress messages the window handled, in order: the code and its slot.
using Progress = std::vector<std::pair<ProgressCode, std::intptr_t>>;
// The codes of one module sent and written, in order.
constexpr ProgressCode kModuleCodes[] = {ProgressCode::TransferBegins, ProgressCode::Transferred,
                                         ProgressCode::WriteBegins, ProgressCode::WriteAccepted,
                                         ProgressCode::Written};

inline std::string ja(unsigned id) { return tableText(Language::Japanese, id).value_or("?"); }
inline std::string failureText(unsigned id) { return ja(id) + "\r\n" + ja(sid::kRestartBoth); }

class WindowsWorld {
public:
    WindowsWorld() {
        files.put(kIfoPath, std::string("[DATA]\r\nFileName=update.vdt\r\n"));
        files.put(kVdtPath, releasePackage("2.00", 2));
        drive.loadFlashFromPackage(oldPackage().data(), oldPackage().size());
        equip(platform);
        platform.addLetter('D', kDriveCdRom);
    }
    // A platform of the test's own (one that fails in chosen ways) with the world's files,
    // the program's folder and the drive behind E:.
    void equip(sim::SimPlatform& p) {
        p.useFileSystem(files);
        p.setCurrentDirectory(kDirectory);
        p.setModuleFileName(std::string(kDirectory) + "\\KVR8Update.exe");
        p.attachDrive(drive, 'E');
    }

    static const std::vector<std::uint8_t>& oldPackage() {
        static const std::vector<std::uint8_t> bytes = releasePackage("1.00", 1);
        return bytes;
    }
    void flashUpToDate() {
        const auto bytes = releasePackage("2.00", 2);
        drive.loadFlashFromPackage(bytes.data(), bytes.size());
    }

    void start() { session.start(); }
    void runUntilMs(std::uint64_t ms) { session.runUntilMs(ms); }
    void runForMs(std::uint64_t ms) { session.runForMs(ms); }
    std::uint64_t nowMs() const { return session.nowMs(); }
    bool programEnded() const { return session.ended(); }
    void runUntilEnded(std::uint64_t limitMs = 600000) { session.runUntilEnded(limitMs); }
    int exitCode() const { return session.exitCode(); }

    TForm_Main& form() {
        TForm_Main* f = session.form();
        if (!f) throw std::runtime_error("no window");
        return *f;
    }
    std::string message() { return form().MemoVerupMessage.Text(); }
    ui::TColor messageColor() { return form().MemoVerupMessage.Font().color; }
    // The step labels' looks: "D" disabled, "B" bold (current), "g" grey.
    std::string steps() {
        std::string s;
        for (ui::TLabel* l : form().StepLabels) s += !l->Enabled() ? 'D' : l->Font().bold ? 'B' : 'g';
        return s;
    }
    Progress progressMessages() const {
        Progress out;
        for (const auto& d : platform.dispatched())
            if (d.message.message == kVerupProgressMessage)
                out.emplace_back(static_cast<ProgressCode>(d.message.wParam), d.message.lParam);
        return out;
    }

    // When the window handled progress code `code` first; 0 when it never did.
    std::uint64_t progressTimeOf(ProgressCode code) const {
        for (const auto& d : platform.dispatched())
            if (d.message.message == kVerupProgressMessage && d.message.wParam == static_cast<std::uintptr_t>(code))
                return d.atMs;
        return 0;
    }
    // What the user read in the message area, in order.
    std::vector<std::string> messagesShown() const {
        std::vector<std::string> out;
        for (const auto& c : platform.screenLog())
            if (c.control == "MemoVerupMessage" && c.property == ui::Property::Text && !c.value.empty())
                out.push_back(c.value);
        return out;
    }
    // When the message area first showed `text`; 0 when it never did.
    std::uint64_t shownAtMs(const std::string& text) const {
        for (const auto& c : platform.screenLog())
            if (c.control == "MemoVerupMessage" && c.property == ui::Property::Text && c.value == text) return c.atMs;
        return 0;
    }

    // The drive and the files outlive the session that uses them.
    package::MemoryFileSystem files;
    emulator::DriveEmulator drive;
    std::shared_ptr<sim::MutexRegistry> mutexes = std::make_shared<sim::MutexRegistry>();
    sim::WindowsSession session{mutexes};
    sim::Scheduler& scheduler = session.scheduler();
    sim::SimPlatform& platform = session.platform();
};

}  // namespace kvr8::windows::test
