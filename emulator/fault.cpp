#include "emulator/fault.h"

namespace kvr8::emulator {

bool parseFaultScript(const std::string& text, FaultScript& script, std::string& error) {
    (void)script;
    error = "fault language not ready: " + text;
    return false;
}

std::string describe(const Fault&) { return {}; }
std::string describe(const ScheduledEvent&) { return {}; }

}  // namespace kvr8::emulator
