// Clocks, percentiles and child processes for the benchmarks that time a fresh process:
// starting this program again as a child whose one line of standard output
// is its answer, running a program whole (timed, with its peak memory, on
// one core if asked), running a peer program and finding it on the PATH.
#pragma once

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qor::bench {

// A clock's reading in milliseconds.
inline double clock_ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The value at fraction p (0.5 the median, 0.99) of the sorted samples; 0
// without samples.
inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// In a child process: becomes the program (a path, or a name looked for on
// the PATH) with the arguments (the first is its name), or ends with 127.
[[noreturn]] inline void exec_program(const char *program, const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(program, argv.data());
    _exit(127);
}

// Runs the program (a path, or a name looked for on the PATH) with the
// arguments (the first is its name) and gives what it wrote to standard
// output; false when it could not be started or did not end with 0.
inline bool program_output(const char *program, const std::vector<std::string> &args, std::string &reply) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        exec_program(program, args);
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

// The same for this program run again.
inline bool child_output(const std::vector<std::string> &args, std::string &reply) {
    return program_output("/proc/self/exe", args, reply);
}

// The processor a comparison pins its programs to: the one asked for, else
// the last this process may run on (-1 when none is known).
inline int chosen_cpu(int asked) {
    if (asked >= 0) return asked;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
        if (CPU_ISSET(cpu, &set)) return cpu;
    return -1;
}

// Keeps the calling thread (and the children it starts) on one processor;
// false when the processor is not one it may run on (or none was chosen).
inline bool run_on_cpu(int cpu) {
    if (cpu < 0) return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

// A comparison program's arguments, in any order: a number of rounds,
// "--cpu N" and the path of qor (by default the qor of the build folder this
// program's folder lies in).
struct compare_args {
    int runs;
    int asked_cpu = -1;
    std::string qor;
};

inline compare_args parse_compare_args(int argc, char **argv, int runs) {
    compare_args out;
    out.runs = runs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cpu" && i + 1 < argc)
            out.asked_cpu = std::atoi(argv[++i]);
        else if (!a.empty() && a.find_first_not_of("0123456789") == std::string::npos)
            out.runs = std::max(1, std::atoi(a.c_str()));
        else
            out.qor = a;
    }
    if (out.qor.empty())
        out.qor = (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "qor").string();
    return out;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

struct run_result {
    bool ok = false;
    double ms = 0;       // start to exit, or signal to exit
    double peak_mb = 0;  // the child's peak resident memory
    std::string output;  // standard output and standard error together
};

// Runs the command (its first argument looked for on the PATH) with its
// standard output and error on one pipe, on the one core `cpu` when that is
// not negative. With `until` empty it waits for the end; otherwise it waits
// for that text in the output, sends SIGTERM and times the rest. A run that
// takes longer than limit_ms has hung: it is killed and fails; a finished
// run must end with the exit status `status_ok`.
inline run_result run_whole(const std::vector<std::string> &args, const std::string &until = {}, int cpu = -1,
                            double limit_ms = 30000, int status_ok = 0) {
    run_result r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    const double start = clock_ms(CLOCK_MONOTONIC);
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        if (cpu >= 0 && !run_on_cpu(cpu)) _exit(126);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        exec_program(args[0].c_str(), args);
    }
    close(fds[1]);
    double signalled = 0;
    char buf[4096];
    pollfd p{fds[0], POLLIN, 0};
    bool hung = false;
    for (;;) {
        if (clock_ms(CLOCK_MONOTONIC) - start >= limit_ms) {
            hung = true;
            break;
        }
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        r.output.append(buf, static_cast<std::size_t>(n));
        if (!until.empty() && signalled == 0 && r.output.find(until) != std::string::npos) {
            signalled = clock_ms(CLOCK_MONOTONIC);
            kill(pid, SIGTERM);
        }
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (hung) kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
    const double end = clock_ms(CLOCK_MONOTONIC);
    r.ms = until.empty() ? end - start : (signalled > 0 ? end - signalled : 0);
    r.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // A process that the signal ends by its default action counts as ended.
    r.ok = !hung && (until.empty() ? WIFEXITED(status) && WEXITSTATUS(status) == status_ok : signalled > 0);
    return r;
}

// Whether the program is an executable file in a folder of the PATH.
inline bool on_path(const char *program) {
    const char *path = std::getenv("PATH");
    if (!path) return false;
    const std::string all = path;
    for (size_t at = 0; at <= all.size();) {
        size_t end = all.find(':', at);
        if (end == std::string::npos) end = all.size();
        if (access((all.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace qor::bench
