// A whole KVR8Update on the stand-in: the program on its own simulated thread, the drive
// emulator behind removable letter E:, the package files in memory, and the test itself
// as the scheduler's first thread, which moves virtual time by sleeping.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emulator/drive_emulator.h"
#include "package/memory_file_system.h"
#include "tests/package/package_fixture.h"
#include "windows/Unit1.h"
#include "windows/program.h"
#include "windows/sim/scheduler.h"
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

inline std::string ja(unsigned id) { return tableText(Language::Japanese, id).value_or("?"); }
inline std::string failureText(unsigned id) { return ja(id) + "\r\n" + ja(sid::kRestartBoth); }

class WindowsWorld {
public:
    WindowsWorld() : platform(scheduler, mutexes) {
        platform.useFileSystem(files);
        platform.setCurrentDirectory(kDirectory);
        platform.setModuleFileName(std::string(kDirectory) + "\\KVR8Update.exe");
        files.put(kIfoPath, std::string("[DATA]\r\nFileName=update.vdt\r\n"));
        files.put(kVdtPath, releasePackage("2.00", 2));
        drive.loadFlashFromPackage(oldPackage().data(), oldPackage().size());
        platform.attachDrive(drive, 'E');
        platform.addLetter('D', kDriveCdRom);
    }
    ~WindowsWorld() { scheduler.shutdown(); }

    static const std::vector<std::uint8_t>& oldPackage() {
        static const std::vector<std::uint8_t> bytes = releasePackage("1.00", 1);
        return bytes;
    }
    void flashUpToDate() {
        const auto bytes = releasePackage("2.00", 2);
        drive.loadFlashFromPackage(bytes.data(), bytes.size());
    }

    // Starts the program on its own thread; it runs as soon as the test sleeps.
    void start() {
        program = scheduler.spawn([this] { exitCode = KVR8UpdateMain(platform); }, "window");
    }
    void runUntilMs(std::uint64_t ms) {
        if (ms * 1000 > scheduler.nowUs()) scheduler.sleepUntil(ms * 1000);
    }
    void runForMs(std::uint64_t ms) { scheduler.sleepFor(ms * 1000); }
    std::uint64_t nowMs() const { return scheduler.nowUs() / 1000; }
    bool programEnded() const { return scheduler.finished(program); }
    // Waits for the program's end, at most `limitMs` more.
    void runUntilEnded(std::uint64_t limitMs = 600000) {
        const std::uint64_t deadline = scheduler.nowUs() + limitMs * 1000;
        scheduler.block([this] { return programEnded(); }, deadline);
    }

    TForm_Main& form() {
        auto* f = dynamic_cast<TForm_Main*>(platform.form());
        if (!f) throw std::runtime_error("no window");
        return *f;
    }
    std::string message() { return form().MemoVerupMessage.Text(); }
    ui::TColor messageColor() { return form().MemoVerupMessage.Font().color; }
    // The step labels' looks: "D" disabled, "B" bold (current), "g" grey.
    std::string steps() {
        std::string s;
        for (ui::TLabel* l : form().StepLabels)
            s += !l->Enabled() ? 'D' : l->Font().bold ? 'B' : 'g';
        return s;
    }
    std::vector<std::pair<std::uintptr_t, std::intptr_t>> progressMessages() const {
        std::vector<std::pair<std::uintptr_t, std::intptr_t>> out;
        for (const auto& d : platform.dispatched())
            if (d.message.message == kVerupProgressMessage) out.emplace_back(d.message.wParam, d.message.lParam);
        return out;
    }
    std::vector<std::uint64_t> scanTimesMs() const {
        std::vector<std::uint64_t> out;
        for (const auto& e : drive.trace())
            if (e.operation() == 0x12 && (out.empty() || out.back() + 500 < e.timeUs / 1000)) out.push_back(e.timeUs / 1000);
        return out;
    }

    sim::Scheduler scheduler;
    package::MemoryFileSystem files;
    emulator::DriveEmulator drive;
    std::shared_ptr<sim::MutexRegistry> mutexes = std::make_shared<sim::MutexRegistry>();
    sim::SimPlatform platform;
    sim::Scheduler::ThreadId program = 0;
    int exitCode = 12345;
};

}  // namespace kvr8::windows::test
