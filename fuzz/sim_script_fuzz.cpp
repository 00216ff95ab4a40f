// The scenario language of kvr8-sim.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/sim/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const kvr8::sim::ScriptResult result = kvr8::sim::parseScript(text);
    if (result.ok != result.error.empty()) __builtin_trap();
    std::uint64_t last = 0;
    for (const auto& a : result.actions) {
        if (a.atMs < last) __builtin_trap();  // in order of time
        last = a.atMs;
        (void)kvr8::sim::actionName(a.kind);
    }
    return 0;
}
