/*
 * Joins the program's name with KVR8_PROJECT_VERSION, defined at build time.
 */
#include "tools/common/version.h"

namespace kvr8::tools {

std::string versionLine(const std::string& program) { return program + " " + KVR8_PROJECT_VERSION + "\n"; }

}  // namespace kvr8::tools
