// Times whole commands against each other: runs them in turn, round after round, so that
// a slow spell of the machine falls on all of them alike, and times only each command,
// from its fork to its exit, with its output sent to /dev/null.
//
//   kvr8_time_commands ROUNDS LABEL COMMAND [ARGS...] [--- LABEL COMMAND [ARGS...]]...
//
// Prints one line per command: label, median, fastest and slowest wall time in
// milliseconds, and the largest peak resident set of its runs in KiB. Exit 1 when a
// command cannot be started or exits non-zero.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Command {
    std::string label;
    std::vector<char*> argv;  // null-terminated
    std::vector<double> ms;
    long peakKib = 0;
};

// One run of `c`; false when it could not be started or failed.
bool runOnce(Command& c) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execvp(c.argv[0], c.argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    const auto end = std::chrono::steady_clock::now();
    c.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    c.peakKib = std::max(c.peakKib, usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 0;
    std::vector<Command> commands;
    for (int i = 2; i < argc; ++i) {
        if (commands.empty() || std::string(argv[i]) == "---") {
            if (std::string(argv[i]) == "---" && ++i >= argc) break;
            commands.push_back(Command{argv[i], {}, {}, 0});
            continue;
        }
        commands.back().argv.push_back(argv[i]);
    }
    const bool complete = !commands.empty() && std::all_of(commands.begin(), commands.end(),
                                                            [](const Command& c) { return !c.argv.empty(); });
    if (rounds < 1 || !complete) {
        std::fprintf(stderr, "usage: kvr8_time_commands ROUNDS LABEL COMMAND [ARGS...] [--- LABEL COMMAND...]...\n");
        return 2;
    }
    for (auto& c : commands) c.argv.push_back(nullptr);
    for (int round = 0; round < rounds; ++round) {
        for (auto& c : commands) {
            if (!runOnce(c)) {
                std::fprintf(stderr, "kvr8_time_commands: %s failed\n", c.label.c_str());
                return 1;
            }
        }
    }
    for (const auto& c : commands) {
        std::printf("%s %.2f %.2f %.2f %ld\n", c.label.c_str(), median(c.ms),
                    *std::min_element(c.ms.begin(), c.ms.end()), *std::max_element(c.ms.begin(), c.ms.end()),
                    c.peakKib);
    }
    return 0;
}
