// A property value as the platform hands it out: an information-dictionary entry or a
// registry property. Absent, a whole number, a real number, a string or a boolean.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kvr8::mac {

using PropertyValue = std::variant<std::monostate, std::int64_t, double, std::string, bool>;

inline bool isPresent(const PropertyValue& v) { return !std::holds_alternative<std::monostate>(v); }

// A number as a signed 32-bit value; false for a non-number or a value that does not fit.
inline bool numberGetSInt32(const PropertyValue& v, std::int32_t* out) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
        if (*i < INT32_MIN || *i > INT32_MAX) return false;
        *out = static_cast<std::int32_t>(*i);
        return true;
    }
    if (const auto* d = std::get_if<double>(&v)) {
        if (!(*d >= INT32_MIN && *d <= INT32_MAX) || static_cast<double>(static_cast<std::int32_t>(*d)) != *d)
            return false;
        *out = static_cast<std::int32_t>(*d);
        return true;
    }
    return false;
}

inline const std::string* stringValue(const PropertyValue& v) { return std::get_if<std::string>(&v); }

}  // namespace kvr8::mac
