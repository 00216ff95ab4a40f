/*
 * Reads one key from an INI-style profile file in fixed-size chunks through the file seam, and
 * builds the Windows-style paths of the info file and the data file. readProfileValue opens the
 * file, feeds each 4096-byte chunk to a ProfileScanner, stops once the scanner reports done, and
 * then calls finish so that a last line without a newline is still examined. The scanner keeps
 * only the current line, plus flags for being in the wanted section and for having left it. A
 * found value, or leaving the section, ends the search.
 */
#include "package/ifo_file.h"

#include <cctype>
#include <vector>

namespace kvr8::package {

namespace {

// '\n' is left out because feed splits lines on it before trimming; '\r' is included, so CRLF
// lines trim cleanly.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string trimmed(const std::string& s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && isBlank(s[begin])) ++begin;
    while (end > begin && isBlank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// Bytes go through tolower as unsigned char, so characters above 127 are passed in a valid range.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Scans a profile text line by line as it arrives, so a file of any length is read in
// bounded memory. Only the first section of the wanted name is searched, and the first
// line of the wanted key in it gives the value.
class ProfileScanner {
public:
    ProfileScanner(std::string section, std::string key) : section_(std::move(section)), key_(std::move(key)) {}

    void feed(const char* text, std::size_t length) {
        // The loop stops in the middle of a chunk once done, so later bytes are never buffered.
        for (std::size_t i = 0; i < length && !done(); ++i) {
            if (text[i] == '\n') {
                line();
                line_.clear();
            } else if (line_.size() < kLongestLineKept) {
                line_ += text[i];
            }
        }
    }
    void finish() {
        if (!done()) line();
    }
    bool done() const { return value_.has_value() || leftSection_; }
    const std::optional<std::string>& value() const { return value_; }

private:
    // No key or value of interest is longer; the rest of a longer line is dropped.
    static constexpr std::size_t kLongestLineKept = 64 * 1024;

    void line() {
        std::string text = trimmed(line_);
        if (!text.empty() && text[0] == '[') {
            // A header seen while inside the section ends the search, so a second section with the
            // same name is never read.
            if (inSection_) {
                leftSection_ = true;
                return;
            }
            std::size_t close = text.find(']');
            // Without ']' the name runs to the end of the line: "[ data" gives "data", which
            // matches "DATA".
            std::string name = trimmed(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            inSection_ = sameName(name, section_);
            return;
        }
        if (!inSection_) return;
        std::size_t equals = text.find('=');
        // Lines without '=' or with another key are skipped; the first match wins because setting
        // value_ makes done() true.
        if (equals == std::string::npos || !sameName(trimmed(text.substr(0, equals)), key_)) return;
        std::string value = trimmed(text.substr(equals + 1));
        // Quotes are stripped only when both ends hold the same quote character: 'abc' becomes
        // abc, while "abc' is kept as it is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        // A 300-character value is cut to 259, leaving room for the terminator of the 260-byte
        // buffer.
        if (value.size() > kIfoValueBufferSize - 1) value.resize(kIfoValueBufferSize - 1);
        value_ = value;
    }

    std::string section_;
    std::string key_;
    std::string line_;
    bool inSection_ = false;
    bool leftSection_ = false;
    std::optional<std::string> value_;
};

}  // namespace

std::optional<std::string> readProfileValue(FileSystem& fs, const std::string& file, const std::string& section,
                                            const std::string& key) {
    auto ifo = fs.open(file);
    if (!ifo) return std::nullopt;

    ProfileScanner scanner(section, key);
    std::vector<char> chunk(4096);
    std::uint64_t offset = 0;
    while (!scanner.done()) {
        auto got = ifo->readAt(offset, reinterpret_cast<std::uint8_t*>(chunk.data()), chunk.size());
        // A failed read returns none, discarding whatever was scanned before it.
        if (!got) return std::nullopt;
        if (*got == 0) break;
        scanner.feed(chunk.data(), *got);
        offset += *got;
    }
    scanner.finish();
    return scanner.value();
}

std::string ifoFilePath(const std::string& currentDirectory) {
    return currentDirectory + "\\" + kIfoFileName;
}

std::string verupFilePath(const std::string& currentDirectory, const std::string& value) {
    return currentDirectory + "\\" + value;
}

}  // namespace kvr8::package
