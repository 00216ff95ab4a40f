// The subset of the XML property list format the bundle's information dictionary uses:
// one top-level <dict> of keys with <string>, <integer>, <real>, <true/> and <false/>
// values; nested arrays and dictionaries are skipped.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "mac/platform/property.h"

namespace kvr8::mac::sim {

using InfoDictionary = std::map<std::string, PropertyValue>;

// None when the text is not such a property list; `error` says where.
std::optional<InfoDictionary> parsePlist(const std::string& text, std::string* error = nullptr);

}  // namespace kvr8::mac::sim
