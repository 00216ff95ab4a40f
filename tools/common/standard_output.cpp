/*
 * Records the errno of the first failed write to standard output in file-level state. writeOut
 * flushes each text at once, so a failure is caught where it happens, and finishStandardOutput
 * reports it once at exit.
 */
#include "tools/common/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace kvr8::tools {
namespace {

int firstError = 0;  // errno of the first write that failed

void remember(int error) {
    // A failure that left errno at 0 is still recorded, as EIO, and later failures never replace
    // the first.
    if (firstError == 0) firstError = error ? error : EIO;
}

}  // namespace

bool writeOut(const std::string& text) {
    // Cleared so that the errno seen after a failure belongs to this write.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
    remember(errno);
    return false;
}

bool finishStandardOutput(const char* program) {
    errno = 0;
    std::cout.flush();
    if (!std::cout) remember(errno);
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) remember(errno);
    if (firstError == 0) return true;
    std::cerr << program << ": standard output: " << std::strerror(firstError) << "\n";
    return false;
}

}  // namespace kvr8::tools
