/*
 * Builds two tables from strings.def when compiling, one of every text with its byte lengths in
 * both languages and one of the bare ids, and answers lookups by scanning the first in order.
 */
#include "windows/string_table.h"

#include <cstddef>

namespace kvr8::windows {

namespace {

struct Entry {
    unsigned id;
    const char* japanese;
    std::size_t japaneseLength;
    const char* english;
    std::size_t englishLength;
};

// sizeof keeps the length of literals that hold NULs.
#define X(name, id, ja, en) {id, ja, sizeof(ja) - 1, en, sizeof(en) - 1},
constexpr Entry kEntries[] = {
#include "windows/strings.def"
};
#undef X

#define X(name, id, ja, en) id,
constexpr unsigned kIds[] = {
#include "windows/strings.def"
};
#undef X

}  // namespace

std::optional<std::string> tableText(Language language, unsigned id) {
    for (const Entry& e : kEntries) {
        if (e.id != id) continue;
        // Any language but English gets the Japanese text, and the first entry with a matching id
        // wins, so a repeated id in strings.def hides the later entry.
        return language == Language::English ? std::string(e.english, e.englishLength)
                                             : std::string(e.japanese, e.japaneseLength);
    }
    return std::nullopt;
}

const unsigned* tableIds(std::size_t* count) {
    *count = sizeof(kIds) / sizeof(kIds[0]);
    return kIds;
}

}  // namespace kvr8::windows
