// One whole update run of either program on its stand-in, reading its update data file
// from the host as the real program would, for the memory and wait measurements:
//
//   kvr8_transfer_run windows|mac NEW.vdt OLD.vdt [--stand-in-only]
//
// The drive's flash holds OLD's modules, the program carries NEW. Prints the outcome, the
// virtual time the run covered and the processor time it took; exit 0 when the update
// completed. Then the drive's share, apart from the program's: the bytes of its receive
// buffer, and the processor time the emulated drive alone takes for the same data phases
// (replayed into a fresh drive once the run is over and its memory given back).
// --stand-in-only builds the stand-in and the drive and stops before the program starts:
// its peak memory is the harness's own. Peak memory is measured from outside
// (/usr/bin/time -v).
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "emulator/drive_emulator.h"
#include "protocol/command_block.h"
#include "mac/sim/sim_mac.h"
#include "mac/status_codes.h"
#include "mac/ui/main_window.h"
#include "mac/update_controller.h"
#include "package/file_access.h"
#include "windows/main_form.h"
#include "windows/sim/session.h"
#include "windows/string_table.h"

namespace {

using namespace kvr8;

double processorSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    const std::string text = readText(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// What the drive was sent: per module, the lengths of its data phases.
struct DriveShare {
    std::size_t receiveBufferBytes = 0;
    std::vector<std::vector<std::size_t>> dataPhases;
    bool numberedBlocks = false;
};

DriveShare driveShare(const emulator::DriveEmulator& drive, bool numberedBlocks) {
    DriveShare share;
    share.receiveBufferBytes = drive.receiveBufferBytes();
    share.numberedBlocks = numberedBlocks;
    for (const auto& e : drive.trace()) {
        if (e.operation() != protocol::kOpPutFile || e.status != emulator::CommandStatus::Good) continue;
        if (e.subCommand() == protocol::kPutFileStart) share.dataPhases.emplace_back();
        if (e.subCommand() == protocol::kPutFileData && !share.dataPhases.empty())
            share.dataPhases.back().push_back(e.length);
    }
    return share;
}

// The drive's own processor time for `share`: each module received, checked, written and
// checked again by a fresh drive, without any program in front of it.
double driveAloneSeconds(const DriveShare& share) {
    emulator::DriveConfig config;
    config.runningOs = protocol::kBootOsVersionUp;
    emulator::DriveEmulator drive(config);
    std::vector<std::uint8_t> phase(protocol::kMaxDataPhase, 0x5A), reply(package::kDescriptorSize);
    emulator::TimeUs now = 0;
    auto send = [&](std::uint8_t op, std::uint8_t sub, std::uint64_t block, protocol::Direction direction,
                    std::uint8_t* buffer, std::size_t length) {
        const protocol::VendorBlock cdb = protocol::makeVendorBlock(op, sub, block);
        emulator::Request r;
        r.cdb = cdb.data();
        r.cdbLength = cdb.size();
        r.data = protocol::DataPhase::of(direction, buffer, length);
        now += drive.execute(now, drive.instance(), r).durationUs;
    };
    const double cpu0 = processorSeconds();
    for (const auto& phases : share.dataPhases) {
        std::size_t size = 0;
        for (std::size_t length : phases) size += length;
        package::ModuleDescriptor d;
        d.number = package::kSlotRootfs;
        d.dataSize = static_cast<std::uint32_t>(size);
        std::vector<std::uint8_t> record(package::kDescriptorSize);
        d.encode(record.data());
        send(protocol::kOpPutFile, protocol::kPutFileStart, 0, protocol::Direction::Out, record.data(), record.size());
        for (std::size_t i = 0; i < phases.size(); ++i)
            send(protocol::kOpPutFile, protocol::kPutFileData, share.numberedBlocks ? i : 0, protocol::Direction::Out,
                 phase.data(), phases[i]);
        send(protocol::kOpPutFile, protocol::kPutFileEnd, 0, protocol::Direction::None, nullptr, 0);
        send(protocol::kOpGetPutFileResult, 0, 0, protocol::Direction::In, reply.data(), reply.size());
        send(protocol::kOpMtdWrite, 0, 0, protocol::Direction::In, reply.data(), 4);
        now += 3600ull * 1000 * 1000;
        drive.advanceTo(now);
        send(protocol::kOpGetVerupResult, 0, 0, protocol::Direction::In, reply.data(), 4);
    }
    return processorSeconds() - cpu0;
}

// The bundle's resources folder on the host: one file, the update data file.
class BundleFiles : public package::FileSystem {
public:
    BundleFiles(std::string bundlePath, std::string hostFile) : path_(std::move(bundlePath)), host_(std::move(hostFile)) {}
    bool exists(const std::string& path) override { return path == path_ && hostFs_.exists(host_); }
    std::unique_ptr<package::File> open(const std::string& path) override {
        return path == path_ ? hostFs_.open(host_) : nullptr;
    }

private:
    std::string path_, host_;
    package::HostFileSystem hostFs_;
};

int runMac(const std::string& newVdt, const std::string& oldVdt, bool standInOnly, DriveShare& share) {
    emulator::DriveConfig config;
    config.progressReading = emulator::ProgressReading::Mac;
    mac::sim::SimMac sim(config);
    const auto old = readBytes(oldVdt);
    sim.drive.loadFlashFromPackage(old.data(), old.size());
    sim.bundle.loadInfoPlist(readText(std::string(KVR8_MAC_RESOURCES_DIR) + "/Info.plist"));
    sim.bundle.loadStrings("en", readText(std::string(KVR8_MAC_RESOURCES_DIR) + "/en.lproj/Localizable.strings"));
    sim.bundle.setLanguage("en");
    if (standInOnly) return 0;
    // The bundle finds its resource among the stand-in's files (an empty stand-in of it);
    // the program reads it from the host.
    const std::string resource = sim.bundle.resourcesPath() + "/KVR8Update.vdt";
    sim.files.put(resource, std::string());
    BundleFiles files(resource, newVdt);
    mac::ui::MainWindow window;
    mac::UpdateController controller(mac::Platform{sim, sim.registry, sim.volumes, files, sim.clock}, window);
    controller.awakeFromNib();
    controller.applicationWillFinishLaunching();
    sim.runLoop.runPending();
    if (!window.execBtn.isEnabled()) {
        std::printf("mac: update not offered (status %08X)\n", unsigned(controller.y6Error));
        return 1;
    }
    const double cpu0 = processorSeconds();
    const std::uint64_t t0 = sim.clock.nowUs();
    window.execBtn.performClick();
    const double cpu = processorSeconds() - cpu0;
    const double virt = static_cast<double>(sim.clock.nowUs() - t0) / 1e6;
    const bool ok = controller.y6Error == mac::kStatusNoUpdateNeeded;
    std::printf("mac: status %08X virtual %.1f s processor %.3f s\n", unsigned(controller.y6Error), virt, cpu);
    share = driveShare(sim.drive, false);
    return ok ? 0 : 1;
}

int runWindows(const std::string& newVdt, const std::string& oldVdt, bool standInOnly, DriveShare& share) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("kvr8-transfer-run-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "filename.ifo") << "[DATA]\r\nFileName=update.vdt\r\n";
    fs::create_symlink(fs::absolute(newVdt), folder / "update.vdt");

    emulator::DriveEmulator drive;
    const auto old = readBytes(oldVdt);
    drive.loadFlashFromPackage(old.data(), old.size());
    int status = 1;
    {
        windows::sim::WindowsSession session;
        auto& platform = session.platform();
        platform.mapFolder('C', folder.parent_path().string());
        platform.setCurrentDirectory("C:\\" + folder.filename().string());
        platform.setModuleFileName("C:\\" + folder.filename().string() + "\\KVR8Update.exe");
        platform.attachDrive(drive, 'E');
        if (standInOnly) {
            fs::remove_all(folder);
            return 0;
        }
        session.start();
        session.runUntilMs(2000);
        windows::TForm_Main* form = session.form();
        if (!form || !form->ButtonVerup_Exec.Enabled()) {
            std::printf("windows: update not offered\n");
        } else {
            const std::string done = *windows::tableText(windows::Language::Japanese, windows::sid::kAlreadyUpdated);
            const double cpu0 = processorSeconds();
            const std::uint64_t t0 = session.nowMs();
            platform.click("ButtonVerup_Exec");
            while (session.nowMs() < t0 + 3'600'000 && platform.messageBoxes().empty() &&
                   form->MemoVerupMessage.Text() != done)
                session.runForMs(1000);
            const double cpu = processorSeconds() - cpu0;
            const bool ok = form->MemoVerupMessage.Text() == done;
            std::printf("windows: %s virtual %.1f s processor %.3f s\n", ok ? "completed" : "failed",
                        static_cast<double>(session.nowMs() - t0) / 1e3, cpu);
            status = ok ? 0 : 1;
        }
    }
    share = driveShare(drive, true);
    fs::remove_all(folder);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const bool standInOnly = argc == 5 && std::string(argv[4]) == "--stand-in-only";
    if (argc != 4 && !standInOnly) {
        std::cerr << "usage: kvr8_transfer_run windows|mac NEW.vdt OLD.vdt [--stand-in-only]\n";
        return 2;
    }
    const std::string program = argv[1];
    DriveShare share;
    int status = 2;
    if (program == "mac") {
        status = runMac(argv[2], argv[3], standInOnly, share);
    } else if (program == "windows") {
        status = runWindows(argv[2], argv[3], standInOnly, share);
    } else {
        std::cerr << "kvr8_transfer_run: unknown program " << program << "\n";
        return 2;
    }
    if (standInOnly) return status;
    std::printf("drive: receive buffer %zu bytes processor %.3f s\n", share.receiveBufferBytes,
                driveAloneSeconds(share));
    return status;
}
