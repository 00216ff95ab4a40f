// Putting bytes from a file in front of a person or a JSON reader: version texts are
// whatever the file holds, so nothing is printed raw.
#pragma once

#include <string>

namespace kvr8::vdt {

// A JSON string literal, quotes included; bytes outside printable ASCII become \u00XX.
std::string jsonString(const std::string& bytes);
// The text with bytes outside printable ASCII shown as \xNN.
std::string printable(const std::string& bytes);

}  // namespace kvr8::vdt
