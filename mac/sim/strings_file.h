// The localised strings format: "key" = "value"; pairs, with /* */ and // comments and
// the escapes \" \\ \n \t \r. UTF-8 text.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace kvr8::mac::sim {

using StringsTable = std::map<std::string, std::string>;

std::optional<StringsTable> parseStrings(const std::string& text, std::string* error = nullptr);

}  // namespace kvr8::mac::sim
