// Putting bytes from a file in front of a person: version texts are whatever the file
// holds, so nothing is printed raw.
#pragma once

#include <string>

namespace kvr8::vdt {

// The text with bytes outside printable ASCII shown as \xNN.
std::string printable(const std::string& bytes);

}  // namespace kvr8::vdt
