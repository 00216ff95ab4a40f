// The drive's replies, arbitrary: the version record and received-file record decoders,
// and every command of the command set judged both ways through a transport that answers
// with the fuzzer's bytes (result, reply data, the access error kept after it).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "protocol/command_set.h"
#include "protocol/records.h"

namespace {

using namespace kvr8;

class ReplyingTransport : public protocol::Transport {
public:
    explicit ReplyingTransport(fuzz::FuzzInput& in) : in_(in) {}

    protocol::TransportReply sendSCSICommand(const std::uint8_t* cdb, std::size_t cdbLength,
                                             const protocol::DataPhase& data) override {
        if (!cdb || (cdbLength != 6 && cdbLength != 16)) __builtin_trap();
        // The caller's whole data phase must be addressable.
        const std::size_t length = data.length();
        if (length > 0 && !data.bytes()) __builtin_trap();
        if (data.direction() == protocol::Direction::Out && length > 0)
            sum_ += data.bytes()[0] + data.bytes()[length - 1];
        if (data.direction() == protocol::Direction::In) {
            const auto reply = in_.bytes(length);
            if (!reply.empty()) std::memcpy(data.room(), reply.data(), reply.size());
        }
        const std::uint8_t r = in_.byte();
        if (r & 0x40) err_ = static_cast<std::int32_t>(0xE00002C0);
        protocol::TransportReply reply;
        if ((r & 3) == 1) reply.scsiStatus = protocol::kScsiStatusCheckCondition;
        else if ((r & 3) != 0) reply.code = -1;
        return reply;
    }
    std::int32_t errResult() const override { return err_; }

private:
    fuzz::FuzzInput& in_;
    std::int32_t err_ = 0;
    unsigned sum_ = 0;
};

void decodeRecords(fuzz::FuzzInput& in) {
    std::array<std::uint8_t, protocol::_Y6DRIVE_VERSION_INFO::kSize> versionBytes{};
    const auto v = in.bytes(versionBytes.size());
    std::copy(v.begin(), v.end(), versionBytes.begin());
    const auto info = protocol::_Y6DRIVE_VERSION_INFO::decode(versionBytes.data());
    (void)info.hasSignature();
    for (const auto& entry : info.VersionChecksum) {
        if (entry.versionText().size() > protocol::_Y6DRIVE_VERSION_PARAM::kVersionSize) __builtin_trap();
    }
    std::array<std::uint8_t, protocol::_Y6DRIVE_VERSION_INFO::kSize> again{};
    info.encode(again.data());
    if (again != versionBytes) __builtin_trap();  // every byte of the record is a field

    std::array<std::uint8_t, protocol::kReceivedFileRecordSize> receivedBytes{};
    const auto r = in.bytes(receivedBytes.size());
    std::copy(r.begin(), r.end(), receivedBytes.begin());
    const auto received = protocol::ReceivedFileRecord::decode(receivedBytes.data());
    if (received.versionText().size() > package::descriptor::kVersionSize) __builtin_trap();
    std::array<std::uint8_t, protocol::kReceivedFileRecordSize> back{};
    received.encode(back.data());
    if (back != receivedBytes) __builtin_trap();
}

void judge(fuzz::FuzzInput& in, protocol::Judging j) {
    ReplyingTransport t(in);
    protocol::_Y6DRIVE_VERSION_INFO info;
    (void)protocol::getVersionInfo(t, j, &info);
    (void)protocol::setBootOS(t, in.byte());
    (void)protocol::verupStart(t);

    package::ModuleDescriptor module;
    module.number = in.byte() % 9;
    module.dataSize = in.word() % (3 * 65536);
    module.checksum = in.word();
    std::array<std::uint8_t, package::kDescriptorSize> record{};
    protocol::putFileStartRecord(j, module, record.data());
    (void)protocol::putFileStart(t, record.data());
    std::vector<std::uint8_t> chunk(in.byte() % 2 ? protocol::kMaxDataPhase : 5, 0x5A);
    (void)protocol::putFileData(t, j, chunk.data(), chunk.size(), in.word());
    (void)protocol::putFileEnd(t);

    protocol::ReceivedFileRecord received;
    if (protocol::getPutFileResult(t, j, &received)) (void)protocol::transferAccepted(module, received);
    std::uint32_t status = 0;
    (void)protocol::mtdWrite(t, j, &status);
    std::uint32_t word = 0;
    if (protocol::senseMtdWriteStatus(t, j, &word)) (void)protocol::readWriteProgress(j, word);
    (void)protocol::readWriteProgress(j, in.word());
    std::uint32_t written = 0;
    (void)protocol::getVerupResult(t, j, &written);
    (void)protocol::restart(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    const std::uint8_t order = in.byte();
    decodeRecords(in);
    judge(in, order & 1 ? protocol::Judging::Mac : protocol::Judging::Windows);
    judge(in, order & 1 ? protocol::Judging::Windows : protocol::Judging::Mac);
    return 0;
}
