// A CoreFoundation object of the stand-in: one of the few kinds the backends use.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mac/platform/iokit.h"

namespace kvr8::mac::standin {

enum class CFKind { String, Number, Boolean, Dictionary };

struct CFObject {
    CFKind kind = CFKind::String;
    int refs = 1;
    bool immortal = false;  // the shared constants: releases do nothing
    std::string text;                    // String
    bool isFloat = false;                // Number
    std::int64_t whole = 0;
    double real = 0;
    bool boolean = false;                // Boolean
    std::string className;               // Dictionary (a matching dictionary)
    std::vector<std::pair<CFObject*, CFObject*>> entries;  // retained keys and values
};

// A matching dictionary's content in the program's terms; false for content that the
// registry cannot match on (a key or value of another kind).
bool toMatching(const CFObject& dictionary, MatchingDictionary* out);
PropertyValue toValue(const CFObject& object);

}  // namespace kvr8::mac::standin
