// The bytes each program puts on the wire for one module, pinned: every command block,
// direction, length and data phase of the module sequence folded into one digest per case.
// The digests were taken from the sequence as it copied each module into a padded buffer
// before sending; the way the data reaches the data phases may change, the bytes may not.
#include <gtest/gtest.h>

#include <memory>

#include "package/memory_file_system.h"
#include "tests/package/package_fixture.h"
#include "tests/update/update_fixture.h"
#include "update/module_sequence.h"

namespace kvr8::update {
namespace {

// FNV-1a over everything the transport is handed.
class WireDigest : public protocol::Transport {
public:
    explicit WireDigest(protocol::Transport& next) : next_(next) {}

    protocol::TransportReply sendSCSICommand(const std::uint8_t* cdb, std::size_t cdbLength,
                                             const protocol::DataPhase& data) override {
        fold(cdb, cdbLength);
        const std::uint64_t shape[] = {static_cast<std::uint64_t>(data.direction()), data.length()};
        fold(reinterpret_cast<const std::uint8_t*>(shape), sizeof shape);
        if (data.direction() == protocol::Direction::Out && data.bytes()) fold(data.bytes(), data.length());
        return next_.sendSCSICommand(cdb, cdbLength, data);
    }
    std::int32_t errResult() const override { return next_.errResult(); }

    std::uint64_t value() const { return hash_; }

private:
    void fold(const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) hash_ = (hash_ ^ p[i]) * 0x100000001B3ull;
    }
    protocol::Transport& next_;
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

constexpr char kPath[] = "C:\\KVR8Update\\update.vdt";

TEST(WireBytes, EachProgramSendsTheSameBytesAsBefore) {
    struct Case {
        bool mac;
        std::uint32_t size;
        std::uint64_t digest;
    };
    const std::vector<Case> cases = {
        {false, 1, 0x4C5828DFF07375FBull},
        {false, 5, 0x8AEFFD19DDBB868Eull},
        {false, 65535, 0x88FC18EB587DB968ull},
        {false, 65536, 0x8855744A92A27FF4ull},
        {false, 65537, 0x618ED786FB7C897Full},
        {false, 196610, 0xE703DA2348452B89ull},
        {true, 1, 0x4FF954C4896B498ull},
        {true, 5, 0xCB71B82E645BF4CDull},
        {true, 65535, 0xA90E463A2E106BD6ull},
        {true, 65536, 0xFFC53ED5289266CEull},
        {true, 65537, 0xD5DA2D8889B1E1C3ull},
        {true, 196610, 0xB5FDA979FEFB48Eull},
    };
    for (const auto& c : cases) {
        const BehaviourProfile& profile = c.mac ? kMacProfile : kWindowsProfile;
        // A 7-byte module first, so the one sent starts at an offset that is not a multiple of 4.
        const auto file = std::make_shared<const std::vector<std::uint8_t>>(package::test::makePackage(
            {{6, package::test::patternBytes(7, 3), "1.00"}, {8, package::test::patternBytes(c.size, c.size), "2.00"}}));
        const package::ModuleDescriptor module = package::decodeTable(file->data())[8];

        ManualClock clock;
        emulator::DriveConfig config;
        config.runningOs = protocol::kBootOsVersionUp;
        config.progressReading = c.mac ? emulator::ProgressReading::Mac : emulator::ProgressReading::Windows;
        emulator::DriveEmulator drive(config);
        emulator::EmulatorTransport emulated(drive, clock, c.mac);
        WireDigest wire(emulated);
        ProgressSink sink;
        package::MemoryFileSystem files;
        files.put(kPath, file);
        FileModuleSource fromFile(files, kPath);
        BufferModuleSource fromBuffer(file);
        ModuleSource& source = c.mac ? static_cast<ModuleSource&>(fromBuffer) : fromFile;
        ModuleSequence sequence{profile, wire, source, sink, clock, 0.001, 1};
        ASSERT_EQ(sequence.run(8, module), RunFailure::None) << c.size;
        EXPECT_EQ(wire.value(), c.digest) << (c.mac ? "mac " : "windows ") << c.size << std::hex << " 0x"
                                          << wire.value();
    }
}

}  // namespace
}  // namespace kvr8::update
