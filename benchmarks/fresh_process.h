// Helpers of the benchmarks that time a first run in a fresh process: the
// clocks read there, and starting this program again as a child whose one
// line of standard output is its answer.
#pragma once

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace qor::bench {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Samples by counter name; each counter reports the median of its samples.
struct medians {
    std::map<std::string, std::vector<double>> samples;
    void add(const char *name, double value) { samples[name].push_back(value); }
    void report(benchmark::State &state) const {
        for (const auto &[name, values] : samples) state.counters[name] = median(values);
    }
};

// A clock's reading in milliseconds.
inline double clock_ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs this program again with the arguments (the first is its name) and
// gives what it wrote to standard output; false when it could not be started
// or did not end with 0.
inline bool child_output(const std::vector<std::string> &args, std::string &reply) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    reply.clear();
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qor::bench
