// Whatever a host sends, the drive answers without reading or writing past the
// caller's buffer, and never returns more than was asked for.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "protocol/command_block.h"
#include "tests/emulator/raw_commands.h"

namespace kvr8::emulator::testing {
namespace {

using protocol::Direction;

TEST(DriveRobustness, ArbitraryCommandsGetAnAnswer) {
    // A fixed seed makes the 5000 commands the same on every run, so a failure at iteration i can
    // be replayed.
    std::mt19937 random(20261212);
    // Picks one of the listed values with equal chance per entry; 0xE4 is listed three times, so
    // it comes up three times as often as the others.
    auto pick = [&](auto... values) {
        const std::vector<std::uint64_t> v = {static_cast<std::uint64_t>(values)...};
        return v[random() % v.size()];
    };
    DriveConfig config;
    config.runningOs = 1;
    DriveEmulator drive(config);
    ASSERT_EQ(drive.injectFaults("E9#*:never-return"), "");
    update::ManualClock clock;
    for (int i = 0; i < 5000; ++i) {
        const auto op = static_cast<std::uint8_t>(pick(0x00, 0x12, 0x28, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE4, 0xE4,
                                                       0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA));
        std::vector<std::uint8_t> cdb;
        if (op == 0x00 || op == 0x12 || op == 0x28) {
            cdb = {op, 0, 0, 0, static_cast<std::uint8_t>(random()), 0};
        } else {
            cdb = vendorBlock(op, static_cast<std::uint8_t>(pick(0, 1, 2, 3, 255)),
                              pick(0, 1, 2, 3, 4000, 0xFFFFFFFFFFFFull));
            // One vendor block in 50 has byte 10 overwritten with 'X'.
            if (random() % 50 == 0) cdb[10] = 'X';
        }
        const auto direction = static_cast<Direction>(pick(0, 1, 2));
        const std::size_t length = pick(0, 1, 4, 8, 36, 335, 336, 544, 1000, 65536, 65540);
        // 16 guard bytes of 0xA5 past the length must stay untouched; every 97th byte inside is
        // randomized so outgoing data varies.
        std::vector<std::uint8_t> buffer(length + 16, 0xA5);
        for (std::size_t k = 0; k < length; k += 97) buffer[k] = static_cast<std::uint8_t>(random());
        // One command in 20 passes a null buffer, with a length that may be non-zero.
        const bool withBuffer = random() % 20 != 0;
        const Completion done =
            send(drive, clock, cdb, direction, withBuffer ? buffer.data() : nullptr, length);
        ASSERT_LE(done.dataInLength, length);
        for (std::size_t k = length; k < buffer.size(); ++k) ASSERT_EQ(buffer[k], 0xA5) << i;
        if (direction == Direction::In && withBuffer) {
            // For data-in, everything between the returned length and the requested length must
            // read as zero.
            for (std::size_t k = done.dataInLength; k < length; ++k) ASSERT_EQ(buffer[k], 0) << i;
        }
        // A restart brings the drive back at once, in whatever OS was selected.
        if (!drive.present()) drive.plug(clock.nowUs());
    }
    EXPECT_GT(drive.trace().size(), 0u);
}

}  // namespace
}  // namespace kvr8::emulator::testing
