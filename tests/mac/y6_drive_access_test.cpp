// The drive access object against a scripted user client: the records byte for byte,
// the first-failure latch, sense data, the open-time check and the close rules.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <vector>

#include "mac/cat_family.h"
#include "mac/user_client_records.h"
#include "mac/y6_drive_access.h"
#include "package/byte_order.h"
#include "protocol/command_block.h"
#include "protocol/command_set.h"

namespace kvr8::mac::test {
namespace {

using protocol::kOpGetPutFileResult;
using protocol::kOpGetVersionInfo;
using protocol::kOpPutFile;
using protocol::kOpSenseMtdWriteStatus;
using protocol::kOpSetBootOS;
using protocol::kOpVerupStart;
using protocol::kPutFileData;

// A code the user-client call itself fails with.
constexpr kern_return_t kPlatformCode = 31;

// Fixed handles for the one service and its connection; every scripted call checks its handle
// argument against these, so a call on any other handle fails the test.
constexpr io_service_t kService = 0x2203;
constexpr io_connect_t kConnection = 0x3303;

// The answer of the driver to one command.
struct Answer {
    // A failing call code makes the struct call return before anything is written, so the reply
    // stays all zero; otherwise status and the 18 sense bytes go into the reply, and dataIn goes
    // into the buffer named in the request.
    IOReturn call = KERN_SUCCESS;
    std::uint32_t status = 0;
    std::array<std::uint8_t, 18> sense{};
    std::vector<std::uint8_t> dataIn;  // copied into the caller's buffer
};

// One scripted object serves as both platform interfaces. The open, close and user-client calls
// record what they receive and check their handles; the other entries answer with a failure code,
// nothing or an empty value.
class ScriptedUserClient : public IOKit, public CoreServices {
public:
    kern_return_t openResult = KERN_SUCCESS;
    // Scalar selectors absent from this map succeed, so a test lists only the selectors it wants
    // refused.
    std::map<std::uint32_t, IOReturn> selectorResult;
    // Each struct call takes the front answer. Once the queue is empty, every command gets a
    // default Answer: call success, status 0, zero sense and no data.
    std::deque<Answer> answers;  // one per command; an empty queue answers good

    std::vector<std::vector<std::uint8_t>> requests;  // the 48-byte records received
    // The reply size the caller offered on each struct call; the tests expect 32, the size of the
    // reply record.
    std::vector<std::size_t> outSizes;
    std::vector<std::uint32_t> scalarSelectors;
    // Retains and releases are counted only for kService, which the two methods below assert, so a
    // balanced pair means the service reference was given back.
    int retains = 0, releases = 0, closes = 0;

    kern_return_t IOMasterPort(mach_port_t, mach_port_t*) override { return KERN_FAILURE; }
    kern_return_t mach_port_deallocate(task_port_t, mach_port_t) override { return KERN_SUCCESS; }
    // IOServiceOpen below asserts that it receives this same task value.
    task_port_t taskSelf() override { return 0x103; }
    std::optional<MatchingDictionary> IOServiceMatching(const char*) override { return std::nullopt; }
    IONotificationPort* IONotificationPortCreate(mach_port_t) override { return nullptr; }
    RunLoopSource* IONotificationPortGetRunLoopSource(IONotificationPort*) override { return nullptr; }
    void IONotificationPortDestroy(IONotificationPort*) override {}
    void CFRunLoopAddSource(RunLoopSource*, const char*) override {}
    kern_return_t IOServiceAddMatchingNotification(IONotificationPort*, const char*, MatchingDictionary,
                                                   IOServiceMatchingCallback, void*, io_iterator_t*) override {
        return KERN_FAILURE;
    }
    kern_return_t IOServiceGetMatchingServices(mach_port_t, MatchingDictionary, io_iterator_t*) override {
        return KERN_FAILURE;
    }
    io_object_t IOIteratorNext(io_iterator_t) override { return 0; }
    kern_return_t IOObjectRetain(io_object_t o) override {
        EXPECT_EQ(o, kService);
        ++retains;
        return KERN_SUCCESS;
    }
    kern_return_t IOObjectRelease(io_object_t o) override {
        EXPECT_EQ(o, kService);
        ++releases;
        return KERN_SUCCESS;
    }
    std::string IOObjectGetClass(io_object_t) override { return ""; }
    kern_return_t IORegistryEntryCreateIterator(io_registry_entry_t, const char*, std::uint32_t,
                                                io_iterator_t*) override {
        return KERN_FAILURE;
    }
    PropertyValue IORegistryEntryCreateCFProperty(io_registry_entry_t, const char*) override { return {}; }
    IOReturn IOPMAssertionCreateWithName(const char*, IOPMAssertionLevel, const char*, IOPMAssertionID*) override {
        return kIOReturnUnsupported;
    }
    IOReturn IOPMAssertionRelease(IOPMAssertionID) override { return kIOReturnUnsupported; }
    // The connection handle is written only on success, so a refused open leaves the caller's
    // variable as it was.
    kern_return_t IOServiceOpen(io_service_t service, task_port_t task, std::uint32_t type,
                                io_connect_t* connect) override {
        EXPECT_EQ(service, kService);
        EXPECT_EQ(task, 0x103u);
        EXPECT_EQ(type, 0u);
        if (openResult == KERN_SUCCESS) *connect = kConnection;
        return openResult;
    }
    kern_return_t IOServiceClose(io_connect_t c) override {
        EXPECT_EQ(c, kConnection);
        ++closes;
        return KERN_SUCCESS;
    }
    // The scalar call is used without arguments in either direction, which the four checks
    // enforce; the tests show selector 0 sent on open and selector 1 on close.
    kern_return_t IOConnectCallScalarMethod(io_connect_t c, std::uint32_t selector, const std::uint64_t* in,
                                            std::uint32_t inCount, std::uint64_t* out,
                                            std::uint32_t* outCount) override {
        EXPECT_EQ(c, kConnection);
        EXPECT_EQ(in, nullptr);
        EXPECT_EQ(inCount, 0u);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(outCount, nullptr);
        scalarSelectors.push_back(selector);
        auto r = selectorResult.find(selector);
        return r == selectorResult.end() ? KERN_SUCCESS : r->second;
    }
    // Every command arrives as selector 3 with the 48-byte request record; each one is kept byte
    // for byte in requests for later comparison.
    kern_return_t IOConnectCallStructMethod(io_connect_t c, std::uint32_t selector, const void* in,
                                            std::size_t inSize, void* out, std::size_t* outSize) override {
        EXPECT_EQ(c, kConnection);
        EXPECT_EQ(selector, 3u);
        EXPECT_EQ(inSize, 48u);
        const auto* bytes = static_cast<const std::uint8_t*>(in);
        requests.emplace_back(bytes, bytes + inSize);
        outSizes.push_back(*outSize);
        // The reply buffer arrives cleared.
        const auto* o = static_cast<const std::uint8_t*>(out);
        for (std::size_t i = 0; i < *outSize; ++i) EXPECT_EQ(o[i], 0) << "reply byte " << i;
        // Popping only when the queue is non-empty keeps the default good answer for every command
        // after the scripted ones.
        Answer a = answers.empty() ? Answer{} : answers.front();
        if (!answers.empty()) answers.pop_front();
        // Returning here leaves both the reply and the caller's data buffer untouched, so any
        // clearing seen afterwards was done by the drive access itself.
        if (a.call != KERN_SUCCESS) return a.call;
        auto* reply = static_cast<std::uint8_t*>(out);
        // Reply layout as written here: status little-endian at bytes 0..3 and sense at bytes
        // 4..21; the remaining 10 of the 32 bytes stay zero.
        storeLE32(reply, a.status);
        std::copy(a.sense.begin(), a.sense.end(), reply + 4);
        // The request's bufferAddress holds a real pointer in this process, so decoding it lets
        // the script write straight into the caller's memory.
        const auto request = _Y6_COMMAND_REQUEST::decode(bytes);
        auto* buffer = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(request.bufferAddress));
        // The copy stops at whichever runs out first, dataIn or bufferLength; for example 4 bytes
        // of dataIn into a 36-byte buffer writes only bytes 0..3.
        for (std::size_t i = 0; i < a.dataIn.size() && i < request.bufferLength; ++i) buffer[i] = a.dataIn[i];
        return KERN_SUCCESS;
    }

    // The file-system entries all fail with not-found or no-volume codes.
    OSStatus FSPathMakeRef(const char*, FSRef*, bool*) override { return fnfErr; }
    OSErr FSGetCatalogInfo(const FSRef&, std::uint32_t, FSCatalogInfo*) override { return -43; }
    OSStatus FSGetVolumeParms(FSVolumeRefNum, GetVolParmsInfoBuffer*, std::size_t) override { return nsvErr; }
};

// Builds a status-2 (CHECK CONDITION) answer in fixed sense format: response code 0x70 in byte 0,
// the key in byte 2, ASC in byte 12 and ASCQ in byte 13.
Answer checkCondition(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    Answer a;
    a.status = 2;
    a.sense[0] = 0x70;
    a.sense[2] = key;
    a.sense[12] = asc;
    a.sense[13] = ascq;
    return a;
}

// The access lives in a unique_ptr so a test can destroy it mid-test and then check what its
// destructor released or closed.
struct DriveAccess : ::testing::Test {
    ScriptedUserClient io;
    CatFamily family{io, io};
    std::unique_ptr<Y6DriveAccess> access = std::make_unique<Y6DriveAccess>(io);

    // Every fixture test gets the family attached before its first command.
    void SetUp() override { access->setCatFamily(&family); }
    kern_return_t open() { return access->y6Open(kService); }
    // One vendor command through the command set, its reply as the one number the drive
    // access latches.
    protocol::CommandResult send(std::uint8_t operation, std::uint8_t subCommand, const protocol::DataPhase& data = {},
                                 std::uint64_t blockNumber = 0) {
        // Only the reply's single result number is returned; the access's latched code is read
        // separately through errResult.
        return protocol::sendVendorCommand(*access, protocol::Judging::Mac, operation, subCommand, data, blockNumber)
            .reply.result();
    }
};

TEST_F(DriveAccess, OpenSendsTestUnitReadyThenInquiryInTheRequestRecord) {
    ASSERT_EQ(open(), 0);
    // Opening uses scalar selector 0 and no other scalar call.
    EXPECT_EQ(io.scalarSelectors, std::vector<std::uint32_t>{0});
    ASSERT_EQ(io.requests.size(), 2u);
    EXPECT_EQ(io.outSizes, (std::vector<std::size_t>{32, 32}));

    // TEST UNIT READY: 16 zero bytes, length 6, no direction, time-out 10000, no buffer.
    std::vector<std::uint8_t> tur(48, 0);
    // Byte 16 is cdbLength and bytes 20..23 the time-out in milliseconds, little-endian;
    // direction, transfer length and buffer fields all stay zero for a command without data.
    tur[16] = 6;
    storeLE32(&tur[20], 10000);
    EXPECT_EQ(io.requests[0], tur);

    // INQUIRY: 12 00 00 00 24 00, direction in, 36 bytes, a buffer address.
    const auto& inq = io.requests[1];
    // INQUIRY asks for 0x24 = 36 bytes in its byte 4, which matches the 36 in the transfer and
    // buffer length fields checked below.
    EXPECT_EQ(std::vector<std::uint8_t>(inq.begin(), inq.begin() + 16),
              (std::vector<std::uint8_t>{0x12, 0, 0, 0, 0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(inq[16], 6);
    EXPECT_EQ(inq[17], 0);
    // Direction 2 marks data coming in, the same value the golden request uses for kY6DirectionIn.
    EXPECT_EQ(inq[18], 2);
    EXPECT_EQ(inq[19], 0);
    EXPECT_EQ(loadLE32(&inq[20]), 10000u);
    EXPECT_EQ(loadLE64(&inq[24]), 36u);
    EXPECT_NE(loadLE64(&inq[32]), 0u);
    EXPECT_EQ(loadLE64(&inq[40]), 36u);
    // A successful open holds exactly one extra reference to the service.
    EXPECT_EQ(io.retains, 1);
}

TEST_F(DriveAccess, VendorCommandRecordCarriesTheBlockAndTheCallersBuffer) {
    ASSERT_EQ(open(), 0);
    std::array<std::uint8_t, 4> word{};
    Answer a;
    a.dataIn = {1, 2, 3, 4};
    io.answers.push_back(a);
    ASSERT_EQ(send(kOpSenseMtdWriteStatus, 0, protocol::DataPhase::in(word.data(), word.size()), 99), 0);
    EXPECT_EQ(word, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    const auto& r = io.requests.back();
    // A vendor block carries the operation 0xE7 in byte 0 and the ASCII tag in bytes 10..15, and
    // always uses the full 16-byte length.
    EXPECT_EQ(std::vector<std::uint8_t>(r.begin(), r.begin() + 16),
              (std::vector<std::uint8_t>{0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Y', '6', 'D', 'R', 'V', '2'}));
    EXPECT_EQ(r[16], 16);
    EXPECT_EQ(r[18], 2);
    EXPECT_EQ(loadLE64(&r[24]), 4u);
    // The record points at the caller's own array, which is why the scripted data shows up in word
    // without a copy back.
    EXPECT_EQ(loadLE64(&r[32]), reinterpret_cast<std::uintptr_t>(word.data()));
    EXPECT_EQ(loadLE64(&r[40]), 4u);
}

// NOT READY with ASC 0x3A, ASCQ 0 is the one condition accepted at open: open returns 0, nothing
// is latched, and INQUIRY is still sent as the second request.
TEST_F(DriveAccess, NoCardInTheDriveStillOpens) {
    io.answers.push_back(checkCondition(0x02, 0x3A, 0x00));
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(access->errResult(), 0);
    EXPECT_EQ(io.requests.size(), 2u);
}

// Each case varies one part of the accepted key/ASC/ASCQ triple, and each variant fails the open
// with status 2; a failure of the call itself is returned and latched as its own code.
TEST_F(DriveAccess, OpenTimeCheckFailures) {
    struct Case {
        Answer tur;
        kern_return_t expected;
    };
    Answer platform;
    platform.call = static_cast<IOReturn>(0xE00002D9);
    const std::vector<Case> cases = {
        {checkCondition(0x02, 0x04, 0x00), 2},   // becoming ready
        {checkCondition(0x06, 0x3A, 0x00), 2},   // not NOT READY
        {checkCondition(0x02, 0x3A, 0x01), 2},   // another qualifier
        {platform, static_cast<IOReturn>(0xE00002D9)},  // the first recorded code wins
    };
    for (const auto& c : cases) {
        // A fresh client, family and access for each case, so neither a latched code nor a
        // leftover answer carries into the next case.
        ScriptedUserClient local;
        CatFamily fam(local, local);
        Y6DriveAccess a(local);
        a.setCatFamily(&fam);
        local.answers.push_back(c.tur);
        EXPECT_EQ(a.y6Open(kService), c.expected);
        EXPECT_EQ(a.errResult(), c.expected);
        EXPECT_EQ(local.requests.size(), 1u);  // no INQUIRY after a failed check
    }
}

TEST_F(DriveAccess, ServiceOpenAndSelectorZeroFailures) {
    // When IOServiceOpen is refused, open returns that code and no selector is called, because
    // there is no connection to call it on.
    io.openResult = kIOReturnNotOpen;
    EXPECT_EQ(open(), kIOReturnNotOpen);
    EXPECT_TRUE(io.scalarSelectors.empty());

    ScriptedUserClient refusing;
    CatFamily fam(refusing, refusing);
    Y6DriveAccess a(refusing);
    a.setCatFamily(&fam);
    // With selector 0 refused, open returns that code before any command is sent, yet the
    // connection stays open, so the later close still sends selector 1 and IOServiceClose.
    refusing.selectorResult[0] = kIOReturnBadArgument;
    EXPECT_EQ(a.y6Open(kService), kIOReturnBadArgument);
    EXPECT_TRUE(refusing.requests.empty());
    a.y6Close();  // the connection stayed open until here
    EXPECT_EQ(refusing.scalarSelectors, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(refusing.closes, 1);
}

// Once a code has been latched it stays: a status-2 command latches 2, a later call failure is
// returned by its own send but leaves errResult and the saved sense data unchanged, and a good
// command after that changes neither.
TEST_F(DriveAccess, FirstFailureIsKeptAndSenseDataOnStatusTwo) {
    ASSERT_EQ(open(), 0);
    io.answers.push_back(checkCondition(0x05, 0x24, 0x00));
    Answer platform;
    platform.call = kPlatformCode;
    io.answers.push_back(platform);
    EXPECT_EQ(send(kOpSetBootOS, 1), protocol::kResultCheckCondition);
    EXPECT_EQ(send(kOpVerupStart, 0), kPlatformCode);
    EXPECT_EQ(send(kOpVerupStart, 0), protocol::kResultGood);
    EXPECT_EQ(access->errResult(), protocol::kResultCheckCondition);
    protocol::SCSI_Sense_Data sense;
    access->getSenseData(&sense);
    EXPECT_EQ(sense.senseKey(), 0x05);
    EXPECT_EQ(sense.ADDITIONAL_SENSE_CODE, 0x24);
}

// The scripted answer carries no data, so the zeros that replace 0xAA come from the access
// clearing an in-buffer when the command fails.
TEST_F(DriveAccess, FailingReadLeavesTheCallersBufferZeroed) {
    ASSERT_EQ(open(), 0);
    std::array<std::uint8_t, 8> buffer;
    buffer.fill(0xAA);
    io.answers.push_back(checkCondition(0x03, 0x11, 0x00));
    EXPECT_EQ(send(kOpGetPutFileResult, 0, protocol::DataPhase::in(buffer.data(), buffer.size())),
              protocol::kResultCheckCondition);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 8>{}));
    // An out buffer is never touched.
    buffer.fill(0x55);
    // The queue is empty here, so this out command gets the default good answer.
    send(kOpPutFile, kPutFileData, protocol::DataPhase::out(buffer.data(), buffer.size()));
    EXPECT_EQ(buffer[0], 0x55);
}

// The source block has exactly six bytes; only those are copied into the 16-byte field, and the
// other ten stay zero.
TEST_F(DriveAccess, ShortStandardBlocksAreNotReadPastTheirEnd) {
    ASSERT_EQ(open(), 0);
    const auto block = std::array<std::uint8_t, 6>{0x12, 0, 0, 0, 0x24, 0};
    std::array<std::uint8_t, 36> data{};
    access->sendSCSICommand(block.data(), block.size(), protocol::DataPhase::in(data.data(), data.size()));
    const auto& r = io.requests.back();
    EXPECT_EQ(std::vector<std::uint8_t>(r.begin(), r.begin() + 16),
              (std::vector<std::uint8_t>{0x12, 0, 0, 0, 0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// After a disconnect, no request leaves the access: send still returns 0 because no reply arrived,
// the failure shows only as KERN_ABORTED in errResult, the service is released once, and
// destroying the access neither releases again nor closes.
TEST_F(DriveAccess, DisconnectedSendsNothingAndReportsAborted) {
    ASSERT_EQ(open(), 0);
    access->disconnected();
    EXPECT_EQ(io.releases, 1);
    const std::size_t sent = io.requests.size();
    EXPECT_EQ(send(kOpGetVersionInfo, 0), 0);
    EXPECT_EQ(io.requests.size(), sent);
    EXPECT_EQ(access->errResult(), KERN_ABORTED);
    // The command layer sees the access error.
    protocol::_Y6DRIVE_VERSION_INFO record;
    EXPECT_FALSE(protocol::getVersionInfo(*access, protocol::Judging::Mac, &record));
    access.reset();
    EXPECT_EQ(io.releases, 1);
    EXPECT_EQ(io.closes, 0);
}

// Disconnecting replaces a code latched earlier, here status 2, with KERN_ABORTED, unlike a
// failure reported by a command.
TEST_F(DriveAccess, DisconnectedOverwritesAnEarlierCode) {
    ASSERT_EQ(open(), 0);
    io.answers.push_back(checkCondition(0x05, 0x24, 0x00));
    send(kOpSetBootOS, 1);
    access->disconnected();
    EXPECT_EQ(access->errResult(), KERN_ABORTED);
}

// When selector 1 is refused, IOServiceClose is skipped, but the service is still released and
// both handles drop to 0; later sends then produce nothing and return 0.
TEST_F(DriveAccess, CloseWhenSelectorOneFailsSkipsServiceCloseButDropsEverything) {
    ASSERT_EQ(open(), 0);
    io.selectorResult[1] = kIOReturnNotOpen;
    access->y6Close();
    EXPECT_EQ(io.closes, 0);
    EXPECT_EQ(io.releases, 1);
    EXPECT_EQ(access->connection(), 0u);
    EXPECT_EQ(access->service(), 0u);
    EXPECT_EQ(send(kOpGetVersionInfo, 0), 0);
}

// A second close and the destructor add no further selector 1 or IOServiceClose, and every retain
// is matched by a release.
TEST_F(DriveAccess, CloseClosesTheConnectionOnce) {
    ASSERT_EQ(open(), 0);
    access->y6Close();
    access->y6Close();
    access.reset();
    EXPECT_EQ(io.scalarSelectors, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(io.closes, 1);
    EXPECT_EQ(io.retains, io.releases);
}

// Before y6Open there is no connection: send and y6Inquiry return 0 without a request, and nothing
// is latched.
TEST_F(DriveAccess, NewObjectSendsNothing) {
    EXPECT_EQ(send(kOpGetVersionInfo, 0), 0);
    EXPECT_EQ(access->y6Inquiry(), 0);
    EXPECT_EQ(access->errResult(), 0);
    EXPECT_TRUE(io.requests.empty());
}

// The byte array is filled with 0xEE first, so the gap bytes 17 and 19 read 0 only if encode
// writes them; 10000 = 0x2710 shows up little-endian as 0x10, 0x27, and transferLength puts its
// low byte 0x08 at 24 and its high byte 0x01 at 31.
TEST(UserClientRecords, RoundTripAndLayout) {
    _Y6_COMMAND_REQUEST r;
    for (std::size_t i = 0; i < 16; ++i) r.cdb[i] = static_cast<std::uint8_t>(0xA0 + i);
    r.cdbLength = 16;
    r.direction = kY6DirectionOut;
    r.timeoutMs = 10000;
    r.transferLength = 0x0102030405060708ull;
    r.bufferAddress = 0x1112131415161718ull;
    r.bufferLength = 0x2122232425262728ull;
    std::array<std::uint8_t, 48> bytes;
    bytes.fill(0xEE);
    r.encode(bytes.data());
    EXPECT_EQ(bytes[16], 16);
    EXPECT_EQ(bytes[17], 0);
    EXPECT_EQ(bytes[18], 1);
    EXPECT_EQ(bytes[19], 0);
    EXPECT_EQ(bytes[20], 0x10);
    EXPECT_EQ(bytes[21], 0x27);
    EXPECT_EQ(bytes[24], 0x08);
    EXPECT_EQ(bytes[31], 0x01);
    EXPECT_EQ(bytes[32], 0x18);
    EXPECT_EQ(bytes[47], 0x21);
    const auto back = _Y6_COMMAND_REQUEST::decode(bytes.data());
    EXPECT_EQ(back.cdb, r.cdb);
    EXPECT_EQ(back.transferLength, r.transferLength);
    EXPECT_EQ(back.bufferAddress, r.bufferAddress);
    EXPECT_EQ(back.bufferLength, r.bufferLength);

    // Sense starts at reply byte 4, so SENSE_KEY lands at byte 6 and SENSE_KEY_SPECIFIC_LSB at
    // byte 21; bytes 22..31 are written as 0. For a stored 0x72, senseKey() returns 0x02, leaving
    // out the upper bits of that byte.
    _Y6_COMMAND_REPLY reply;
    reply.status = 2;
    reply.sense.SENSE_KEY = 0x72;
    reply.sense.SENSE_KEY_SPECIFIC_LSB = 0x99;
    std::array<std::uint8_t, 32> out;
    out.fill(0xEE);
    reply.encode(out.data());
    EXPECT_EQ(loadLE32(out.data()), 2u);
    EXPECT_EQ(out[6], 0x72);
    EXPECT_EQ(out[21], 0x99);
    EXPECT_EQ(out[22], 0);
    EXPECT_EQ(out[31], 0);
    EXPECT_EQ(_Y6_COMMAND_REPLY::decode(out.data()).sense.senseKey(), 0x02);
}

}  // namespace
}  // namespace kvr8::mac::test
