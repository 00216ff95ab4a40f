// Golden byte fixtures: the expected bytes of a record written out as hex text beside the
// layout they follow, compared byte by byte with what the program's own encoder writes.
//
// The text is pairs of hex digits; blanks, line breaks and the seams between string literals
// only help the reader. "XX{N}" stands for N bytes of XX (N decimal, at most 65536), for the
// long runs of zeros in the larger records.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvr8::test {

namespace golden_detail {
inline int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace golden_detail

// The bytes the text stands for; a test failure (and what was read up to it) for text
// that is not in the form above.
inline std::vector<std::uint8_t> bytesOfHex(const std::string& hex) {
    using golden_detail::hexDigit;
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < hex.size() && std::isspace(static_cast<unsigned char>(hex[i]))) ++i;
    };
    for (skipBlanks(); i < hex.size(); skipBlanks()) {
        if (i + 1 >= hex.size() || hexDigit(hex[i]) < 0 || hexDigit(hex[i + 1]) < 0) {
            ADD_FAILURE() << "golden hex: no byte at character " << i;
            return bytes;
        }
        const auto byte = static_cast<std::uint8_t>(hexDigit(hex[i]) * 16 + hexDigit(hex[i + 1]));
        i += 2;
        std::size_t count = 1;
        if (i < hex.size() && hex[i] == '{') {
            const std::size_t countStart = ++i;
            count = 0;
            while (i < hex.size() && std::isdigit(static_cast<unsigned char>(hex[i])) && count <= 65536)
                count = count * 10 + static_cast<std::size_t>(hex[i++] - '0');
            if (i == countStart || i == hex.size() || hex[i] != '}' || count == 0 || count > 65536) {
                ADD_FAILURE() << "golden hex: no count from 1 to 65536 in braces at character " << countStart - 1;
                return bytes;
            }
            ++i;
        }
        bytes.insert(bytes.end(), count, byte);
    }
    return bytes;
}

// Equal sizes and equal bytes, or where the first difference lies.
inline ::testing::AssertionResult sameBytes(const std::vector<std::uint8_t>& expected,
                                            const std::vector<std::uint8_t>& actual) {
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size();
    for (std::size_t at = 0; at < expected.size(); ++at) {
        if (expected[at] != actual[at]) {
            return ::testing::AssertionFailure()
                   << "first difference at offset " << at << ": 0x" << std::hex << int{actual[at]} << ", expected 0x"
                   << int{expected[at]};
        }
    }
    return ::testing::AssertionSuccess();
}

// For a record with kSize, encode(bytes) and a static decode(bytes): `record` encodes to the
// bytes of `hex`, every byte of them written (the buffer starts out as 0xEE), and those
// bytes decode to a record that encodes to them again.
template <typename Record>
void expectRecordBytes(const Record& record, const std::string& hex) {
    const std::vector<std::uint8_t> expected = bytesOfHex(hex);
    ASSERT_EQ(expected.size(), Record::kSize);

    std::vector<std::uint8_t> bytes(Record::kSize, 0xEE);
    record.encode(bytes.data());
    EXPECT_TRUE(sameBytes(expected, bytes)) << "encoded";

    std::vector<std::uint8_t> again(Record::kSize, 0xEE);
    Record::decode(expected.data()).encode(again.data());
    EXPECT_TRUE(sameBytes(expected, again)) << "decoded and encoded again";
}

}  // namespace kvr8::test
