// The records of the driver's command selector (3): the 48-byte request the program
// hands in and the 32-byte reply it gets back, both little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/transport.h"

namespace kvr8::mac {

// Selectors of the driver's user client.
constexpr std::uint32_t kY6SelectorOpen = 0;
constexpr std::uint32_t kY6SelectorClose = 1;
constexpr std::uint32_t kY6SelectorExecute = 3;

// Direction codes as the driver takes them.
constexpr std::uint8_t kY6DirectionNone = 0;
constexpr std::uint8_t kY6DirectionOut = 1;
constexpr std::uint8_t kY6DirectionIn = 2;

constexpr std::uint32_t kY6CommandTimeoutMs = 10000;

struct _Y6_COMMAND_REQUEST {
    static constexpr std::size_t kSize = 48;
    static constexpr std::size_t kCdbSize = 16;
    static constexpr std::size_t kOffsetCdbLength = 16;
    static constexpr std::size_t kOffsetDirection = 18;
    static constexpr std::size_t kOffsetTimeout = 20;
    static constexpr std::size_t kOffsetTransferLength = 24;
    static constexpr std::size_t kOffsetBufferAddress = 32;
    static constexpr std::size_t kOffsetBufferLength = 40;

    std::array<std::uint8_t, kCdbSize> cdb{};
    std::uint8_t cdbLength = 0;
    std::uint8_t direction = kY6DirectionNone;
    std::uint32_t timeoutMs = 0;
    std::uint64_t transferLength = 0;
    std::uint64_t bufferAddress = 0;
    std::uint64_t bufferLength = 0;

    void encode(std::uint8_t* bytes) const;  // writes kSize bytes, the gaps zero
    static _Y6_COMMAND_REQUEST decode(const std::uint8_t* bytes);
};
static_assert(_Y6_COMMAND_REQUEST::kOffsetBufferLength + 8 == _Y6_COMMAND_REQUEST::kSize,
              "command request is 48 bytes");

struct _Y6_COMMAND_REPLY {
    static constexpr std::size_t kSize = 32;
    static constexpr std::size_t kOffsetSense = 4;

    std::uint32_t status = 0;
    protocol::SCSI_Sense_Data sense;

    void encode(std::uint8_t* bytes) const;  // writes kSize bytes, the unread tail zero
    static _Y6_COMMAND_REPLY decode(const std::uint8_t* bytes);
};
static_assert(_Y6_COMMAND_REPLY::kOffsetSense + protocol::SCSI_Sense_Data::kSize + 10 == _Y6_COMMAND_REPLY::kSize,
              "command reply is 32 bytes");

}  // namespace kvr8::mac
