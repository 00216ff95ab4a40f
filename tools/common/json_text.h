// Texts from files and programs put into JSON. Valid UTF-8 goes in unchanged. A text
// that is not valid UTF-8 goes in with each byte that breaks it replaced by U+FFFD, and
// its exact bytes follow in a second member named KEY_hex (two lowercase hex digits a
// byte), so that nothing is lost and a reader that ignores KEY_hex still gets text.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kvr8::tools {

using Json = nlohmann::ordered_json;

bool isValidUtf8(const std::string& bytes);

// Sets object[key] (and object[key + "_hex"] when needed) as described above.
void putText(Json& object, const std::string& key, const std::string& bytes);

// One line of JSON: compact, UTF-8, ending in a line feed.
std::string jsonLine(const Json& value);

}  // namespace kvr8::tools
