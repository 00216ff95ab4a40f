// CoreFoundation as far as the backends use it: strings, numbers, booleans, matching
// dictionaries (mutable, retaining their keys and values), the current run loop.
#include <kvr8_darwin_system.h>

#include <cstring>
#include <stdexcept>

#include "tests/macos_backend/standin/cf_object.h"
#include "tests/macos_backend/standin/system_standin.h"

using kvr8::mac::standin::CFKind;
using kvr8::mac::standin::CFObject;
using kvr8::mac::standin::SystemStandIn;

namespace kvr8::mac::standin {

namespace {
// The one live SystemStandIn that every global system function below reaches through current().
// Its constructor sets it and its destructor clears it.
SystemStandIn* g_current = nullptr;

// The same constants are returned by CFGetTypeID and the CF*GetTypeID functions, so the backends
// can compare the two.
constexpr CFTypeID kStringType = 7;
constexpr CFTypeID kBooleanType = 21;
constexpr CFTypeID kNumberType = 22;
constexpr CFTypeID kDictionaryType = 18;

// Three static objects back the globals: slot 0 is false, slot 1 is true, and slot 2 is the run
// loop mode string. The array is built on the first call, so it exists before the globals'
// initializers use it. Marking them immortal keeps CFRelease and CFDictionarySetValue from
// changing their counts.
CFObject& constant(CFKind kind, bool value, const char* text) {
    static CFObject objects[3];
    CFObject& o = kind == CFKind::String ? objects[2] : objects[value ? 1 : 0];
    o.kind = kind;
    o.immortal = true;
    o.boolean = value;
    o.text = text;
    return o;
}

}  // namespace

SystemStandIn::SystemStandIn(sim::SimRegistry& r, sim::SimVolumes& v) : registry(r), volumes(v) {
    // A second construction throws before g_current is replaced, so the first SystemStandIn stays
    // reachable.
    if (g_current) throw std::logic_error("one API-level stand-in at a time");
    g_current = this;
}

// After this, system calls throw in current() and never reach a destroyed SystemStandIn.
SystemStandIn::~SystemStandIn() { g_current = nullptr; }

SystemStandIn& SystemStandIn::current() {
    if (!g_current) throw std::logic_error("a system function called with no API-level stand-in");
    return *g_current;
}

// Released objects stay in objects_ with refs at 0, so they drop out of this count while alive()
// can still recognise a use after release.
std::size_t SystemStandIn::liveObjects() const {
    std::size_t n = 0;
    for (const auto& o : objects_)
        if (o->refs > 0) ++n;
    return n;
}

// Compares the text of every recorded name, so repeated calls to one function are each counted.
std::size_t SystemStandIn::calls(const std::string& function) const {
    std::size_t n = 0;
    for (const char* c : calledNames_)
        if (function == c) ++n;
    return n;
}

// objects_ keeps ownership until the SystemStandIn is destroyed. The returned pointer becomes the
// reference handed to the backends, so stale references can still be checked.
CFObject* SystemStandIn::make(std::unique_ptr<CFObject> object) {
    objects_.push_back(std::move(object));
    return objects_.back().get();
}

// A null, released or unknown reference records a misuse and yields nullptr. The three constants
// are accepted directly because they are not in objects_.
CFObject* SystemStandIn::alive(const void* ref, const char* function) {
    if (!ref) {
        misuse(std::string(function) + ": a null object");
        return nullptr;
    }
    auto* o = static_cast<CFObject*>(const_cast<void*>(ref));
    if (ref == ::kCFBooleanTrue || ref == ::kCFBooleanFalse || ref == ::kCFRunLoopDefaultMode) return o;
    for (const auto& known : objects_) {
        if (known.get() != o) continue;
        if (o->refs <= 0) {
            misuse(std::string(function) + ": an object already released");
            return nullptr;
        }
        return o;
    }
    misuse(std::string(function) + ": not an object of CoreFoundation");
    return nullptr;
}

// Copies the class name and rebuilds the properties from the entries. It returns false at the
// first key that is not a string or value toValue cannot convert, leaving out partly filled.
bool toMatching(const CFObject& dictionary, MatchingDictionary* out) {
    if (dictionary.kind != CFKind::Dictionary) return false;
    out->className = dictionary.className;
    out->properties.clear();
    for (const auto& [key, value] : dictionary.entries) {
        if (key->kind != CFKind::String) return false;
        const PropertyValue v = toValue(*value);
        if (!isPresent(v)) return false;
        out->setValue(key->text, v);
    }
    return true;
}

PropertyValue toValue(const CFObject& o) {
    switch (o.kind) {
        case CFKind::String: return o.text;
        case CFKind::Boolean: return o.boolean;
        case CFKind::Number:
            if (o.isFloat) return o.real;
            return o.whole;
        // A dictionary value gives std::monostate, which makes toMatching reject the whole
        // dictionary.
        default: return std::monostate{};
    }
}

}  // namespace kvr8::mac::standin

namespace {

// Records the call under its name, so calls() counts it; throws when no SystemStandIn exists.
SystemStandIn& sys(const char* function) {
    SystemStandIn& s = SystemStandIn::current();
    s.called(function);
    return s;
}

// Adds a kind check to alive(). It reaches the SystemStandIn through current(), not sys(), so
// functions that use only objectOf are not counted by calls().
CFObject* objectOf(const void* ref, CFKind kind, const char* function) {
    CFObject* o = SystemStandIn::current().alive(ref, function);
    if (o && o->kind != kind) {
        SystemStandIn::current().misuse(std::string(function) + ": an object of another kind");
        return nullptr;
    }
    return o;
}

template <typename Ref>
Ref refOf(CFObject* o) {
    return reinterpret_cast<Ref>(o);
}

// UTF-16 units of a UTF-8 text, as CFStringGetLength counts.
CFIndex utf16Length(const std::string& text) {
    CFIndex n = 0;
    for (unsigned char c : text) {
        // For example, "é" (C3 A9) counts 1, ASCII counts 1 per byte, and a four-byte character
        // (lead F0 to F7) counts 2.
        if ((c & 0xC0) != 0x80) ++n;   // a lead byte starts a character
        if ((c & 0xF8) == 0xF0) ++n;   // four bytes: a surrogate pair
    }
    return n;
}

}  // namespace

// A null allocator; the create functions ignore the allocator argument.
const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFBooleanRef kCFBooleanTrue = refOf<CFBooleanRef>(&kvr8::mac::standin::constant(CFKind::Boolean, true, ""));
const CFBooleanRef kCFBooleanFalse = refOf<CFBooleanRef>(&kvr8::mac::standin::constant(CFKind::Boolean, false, ""));
const CFRunLoopMode kCFRunLoopDefaultMode =
    refOf<CFRunLoopMode>(&kvr8::mac::standin::constant(CFKind::String, false, "kCFRunLoopDefaultMode"));

// When the count reaches zero, every retained key and value is released in turn. For example, a
// string set into a dictionary has refs 2, so releasing the dictionary takes it to 1 and the
// creator's release takes it to 0.
void CFRelease(CFTypeRef cf) {
    CFObject* o = sys("CFRelease").alive(cf, "CFRelease");
    if (!o || o->immortal) return;
    if (--o->refs > 0) return;
    for (auto& [key, value] : o->entries) {
        CFRelease(key);
        CFRelease(value);
    }
    o->entries.clear();
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
    const CFObject* o = sys("CFGetTypeID").alive(cf, "CFGetTypeID");
    // An invalid reference yields 0 after alive() has recorded the misuse.
    if (!o) return 0;
    switch (o->kind) {
        case CFKind::String: return kvr8::mac::standin::kStringType;
        case CFKind::Number: return kvr8::mac::standin::kNumberType;
        case CFKind::Boolean: return kvr8::mac::standin::kBooleanType;
        case CFKind::Dictionary: return kvr8::mac::standin::kDictionaryType;
    }
    return 0;
}

CFTypeID CFStringGetTypeID() { return kvr8::mac::standin::kStringType; }
CFTypeID CFNumberGetTypeID() { return kvr8::mac::standin::kNumberType; }
CFTypeID CFBooleanGetTypeID() { return kvr8::mac::standin::kBooleanType; }

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
    SystemStandIn& s = sys("CFStringCreateWithCString");
    if (!cStr || encoding != kCFStringEncodingUTF8) {
        s.misuse("CFStringCreateWithCString: no text, or not UTF-8");
        return nullptr;
    }
    // A new object starts with one reference, owned by the caller.
    auto o = std::make_unique<CFObject>();
    o->kind = CFKind::String;
    o->text = cStr;
    return refOf<CFStringRef>(s.make(std::move(o)));
}

CFIndex CFStringGetLength(CFStringRef theString) {
    const CFObject* o = objectOf(theString, CFKind::String, "CFStringGetLength");
    return o ? utf16Length(o->text) : 0;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    sys("CFStringGetMaximumSizeForEncoding");
    // Three bytes per UTF-16 unit bound the UTF-8 size; for example, a surrogate pair gives 2
    // units and 6 bytes against 4 actual bytes. The bound leaves out the terminating zero. Other
    // encodings give -1.
    return encoding == kCFStringEncodingUTF8 ? length * 3 : -1;
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    const CFObject* o = objectOf(theString, CFKind::String, "CFStringGetCString");
    if (!o || !buffer || encoding != kCFStringEncodingUTF8) return false;
    // The buffer must hold the bytes plus the terminating zero, so "abc" needs bufferSize 4. A
    // shorter buffer returns false without writing anything.
    if (bufferSize < 0 || static_cast<std::size_t>(bufferSize) < o->text.size() + 1) return false;
    std::memcpy(buffer, o->text.c_str(), o->text.size() + 1);
    return true;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr) {
    SystemStandIn& s = sys("CFNumberCreate");
    if (!valuePtr || (theType != kCFNumberSInt64Type && theType != kCFNumberDoubleType)) {
        s.misuse("CFNumberCreate: a type the backends do not use");
        return nullptr;
    }
    auto o = std::make_unique<CFObject>();
    o->kind = CFKind::Number;
    o->isFloat = theType == kCFNumberDoubleType;
    // Exactly eight bytes are read from valuePtr, matching the only two types accepted.
    if (o->isFloat) std::memcpy(&o->real, valuePtr, sizeof o->real);
    else std::memcpy(&o->whole, valuePtr, sizeof o->whole);
    return refOf<CFNumberRef>(s.make(std::move(o)));
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
    const CFObject* o = objectOf(number, CFKind::Number, "CFNumberGetValue");
    if (!o || !valuePtr) return false;
    // False reports a lossy conversion while still writing the converted value. For example,
    // 2^53+1 read as a double becomes 2^53, which does not cast back to the stored integer.
    if (theType == kCFNumberDoubleType) {
        const double v = o->isFloat ? o->real : static_cast<double>(o->whole);
        std::memcpy(valuePtr, &v, sizeof v);
        return o->isFloat || static_cast<std::int64_t>(v) == o->whole;
    }
    if (theType == kCFNumberSInt64Type) {
        const std::int64_t v = o->isFloat ? static_cast<std::int64_t>(o->real) : o->whole;
        std::memcpy(valuePtr, &v, sizeof v);
        // For example, 2.5 read as SInt64 writes 2 and returns false.
        return !o->isFloat || static_cast<double>(v) == o->real;
    }
    SystemStandIn::current().misuse("CFNumberGetValue: a type the backends do not use");
    return false;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
    const CFObject* o = objectOf(number, CFKind::Number, "CFNumberIsFloatType");
    return o && o->isFloat;
}

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    const CFObject* o = objectOf(boolean, CFKind::Boolean, "CFBooleanGetValue");
    return o && o->boolean;
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    CFObject* d = objectOf(theDict, CFKind::Dictionary, "CFDictionarySetValue");
    SystemStandIn& s = SystemStandIn::current();
    CFObject* k = s.alive(key, "CFDictionarySetValue");
    CFObject* v = s.alive(value, "CFDictionarySetValue");
    if (!d || !k || !v) return;
    // The dictionary holds a reference to each.
    if (!k->immortal) ++k->refs;
    if (!v->immortal) ++v->refs;
    for (auto& entry : d->entries) {
        // Keys match only when both are strings with equal text; any other key is appended as a
        // new entry.
        if (entry.first->kind == CFKind::String && k->kind == CFKind::String && entry.first->text == k->text) {
            CFRelease(entry.first);
            CFRelease(entry.second);
            entry = {k, v};
            return;
        }
    }
    d->entries.emplace_back(k, v);
}

CFRunLoopRef CFRunLoopGetCurrent() {
    sys("CFRunLoopGetCurrent");
    // The address of this one static stands for the main run loop on every call.
    static int mainRunLoop;
    return reinterpret_cast<CFRunLoopRef>(&mainRunLoop);
}

void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    SystemStandIn& s = sys("CFRunLoopAddSource");
    const CFObject* m = objectOf(mode, CFKind::String, "CFRunLoopAddSource");
    // Calling CFRunLoopGetCurrent here records a second call. Only that pointer and a live string
    // mode are accepted.
    if (!rl || rl != CFRunLoopGetCurrent() || !m) {
        s.misuse("CFRunLoopAddSource: not the main run loop, or no mode");
        return;
    }
    // The stand-in registry's source, handed out by IONotificationPortGetRunLoopSource.
    s.registry.CFRunLoopAddSource(reinterpret_cast<kvr8::mac::RunLoopSource*>(source), m->text.c_str());
}
