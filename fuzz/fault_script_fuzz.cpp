// The drive's fault language, as the scenario tool and the tests write it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "emulator/fault.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvr8::emulator;
    const std::string text(reinterpret_cast<const char*>(data), size);
    FaultScript script;
    std::string error;
    if (!parseFaultScript(text, script, error)) {
        if (!script.faults.empty() || !script.events.empty()) __builtin_trap();  // left unchanged
        return 0;
    }
    // What describe() writes reads back as the same faults.
    std::string again;
    for (const auto& f : script.faults) again += describe(f) + ";";
    for (const auto& e : script.events) again += describe(e) + ";";
    FaultScript reread;
    if (!parseFaultScript(again, reread, error)) __builtin_trap();
    if (reread.faults.size() != script.faults.size() || reread.events.size() != script.events.size()) __builtin_trap();
    return 0;
}
