// Clocks and child processes for the benchmarks that time a fresh process:
// starting this program again as a child whose one line of standard output
// is its answer, running a peer program and finding it on the PATH.
#pragma once

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qor::bench {

// A clock's reading in milliseconds.
inline double clock_ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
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
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(program, argv.data());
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

// The same for this program run again.
inline bool child_output(const std::vector<std::string> &args, std::string &reply) {
    return program_output("/proc/self/exe", args, reply);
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
