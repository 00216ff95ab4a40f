// Lookup of the program's texts by id. The built-in table and the English table come
// from the one list in strings.def; which one the program uses is the platform's to say
// (it knows whether a language module loaded).
#pragma once

#include <optional>
#include <string>

namespace kvr8::windows {

// The named id of every text, made from strings.def (sid::kStep1 ... sid::kStep6 follow
// one another, as the step labels are loaded in order).
namespace sid {
enum : unsigned {
#define X(name, id, japanese, english) name = id,
#include "windows/strings.def"
#undef X
};
static_assert(kStep6 == kStep1 + 5, "the step labels' texts follow one another");
}  // namespace sid

enum class Language { Japanese, English };

// The text of `id` in the given language, with any embedded NULs (the file-dialog
// filters); none for an id the table does not hold.
std::optional<std::string> tableText(Language language, unsigned id);

// Every id of the table, ascending (for building resources and for tests).
const unsigned* tableIds(std::size_t* count);

}  // namespace kvr8::windows
