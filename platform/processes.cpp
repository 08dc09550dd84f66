// Other processes on Linux: posix_spawn, kill, waitpid, pidfd and /proc.
#include "platform/processes.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <system_error>
#include <thread>

extern char **environ;

namespace qor::platform {

namespace {

std::string proc_entry(long pid, const char *name) { return "/proc/" + std::to_string(pid) + "/" + name; }

// Closes the spawn records whatever way the start ends.
struct spawn_records {
    posix_spawnattr_t attr{};
    // Set only when init succeeded: destroying attributes that were never initialised is
    // undefined.
    bool ready = false;
    spawn_records() { ready = posix_spawnattr_init(&attr) == 0; }
    ~spawn_records() {
        if (ready) posix_spawnattr_destroy(&attr);
    }
    // A copy would destroy the same attributes twice.
    spawn_records(const spawn_records &) = delete;
    spawn_records &operator=(const spawn_records &) = delete;
};

}  // namespace

// The upper bound keeps the later casts to pid_t exact: 4294967297 would otherwise shrink to 1 and
// name another process.
bool process_id_valid(long pid) { return pid > 0 && pid <= INT_MAX; }

long process_spawn(const std::string &executable, const std::vector<std::string> &args) {
    if (executable.empty() || executable[0] != '/') return -EINVAL;
    spawn_records records;
    if (!records.ready) return -ENOMEM;
    // The calling thread's blocked signals and ignored ones would otherwise
    // pass to the program.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&records.attr, &none);
    posix_spawnattr_setsigdefault(&records.attr, &all);
    // Without these flags posix_spawn ignores both signal sets.
    posix_spawnattr_setflags(&records.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    // The pointers borrow the strings of args, which outlive the call; posix_spawn takes char *
    // but does not write to them. The closing null pointer marks the end of the vector.
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = posix_spawn(&child, executable.c_str(), nullptr, &records.attr, argv.data(), environ);
    // posix_spawn returns the error number instead of setting errno. It is negated so that no
    // caller can take it for a process id.
    if (error != 0) return -error;
    return static_cast<long>(child);
}

std::string program_in_path(const std::string &name) {
    const char *path = std::getenv("PATH");
    if (name.empty() || name.find('/') != std::string::npos || !path) return {};
    const std::string folders = path;
    // With "/bin:/usr/bin" (13 characters) the first round takes 0 to 4 and moves to 5; the second
    // finds no colon, takes the rest up to 13 and moves to 14, which ends the loop.
    for (std::size_t at = 0; at <= folders.size();) {
        std::size_t end = folders.find(':', at);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(at, end - at);
        at = end + 1;
        if (folder.empty() || folder[0] != '/') continue;  // relative entries are not trusted
        const std::string candidate = folder + "/" + name;
        struct stat st {};
        // A folder usually has its execute bit set too, so access alone would accept one; stat
        // follows links, so a link to a program counts.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

long desktop_open(const std::string &target) {
    const std::string opener = program_in_path("xdg-open");
    if (opener.empty()) return -ENOENT;
    const long pid = process_spawn(opener, {"xdg-open", target});
    if (pid < 0) return pid;
    int status = 0;
    pid_t r;
    // The wait also reaps the child, so no entry of it stays in the process table.
    do {
        r = waitpid(static_cast<pid_t>(pid), &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -errno;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A death by signal is reported the way shells do it: signal 15 gives 143.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

bool process_exists(long pid) {
    if (!process_id_valid(pid)) return false;
    // A refusal such as EPERM still proves that the process exists. An ended child that nobody has
    // reaped counts as existing too.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

reap_result process_reap_nowait(long pid, int *status) {
    if (!process_id_valid(pid)) return reap_result::not_child;
    int raw = 0;
    pid_t r;
    do {
        r = waitpid(static_cast<pid_t>(pid), &raw, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG, 0 means that the child has not changed state yet. An error, normally ECHILD,
    // becomes not_child, and *status is written only for ended.
    if (r == 0) return reap_result::running;
    if (r < 0) return reap_result::not_child;
    if (status) *status = raw;
    return reap_result::ended;
}

void process_reap_when_ended(long pid) {
    if (!process_id_valid(pid)) return;
    try {
        // The thread holds its own copy of pid and shares nothing with the caller, so it can be
        // detached. The loop goes back to waiting only after a signal interrupted it.
        std::thread([pid] {
            int raw = 0;
            while (waitpid(static_cast<pid_t>(pid), &raw, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error &) {
        // No thread to spare: the child stays unreaped, as it would have.
    }
}

int process_kill(long pid) {
    if (!process_id_valid(pid)) return EINVAL;
    return kill(static_cast<pid_t>(pid), SIGKILL) == 0 ? 0 : errno;
}

std::string process_executable(long pid) {
    if (!process_id_valid(pid)) return {};
    std::string link = proc_entry(pid, "exe");
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = readlink(link.c_str(), buf.data(), buf.size() - 1);
    // Linux refuses to read the link of a process that the caller may not inspect, so other users'
    // processes often give an empty string.
    if (n <= 0) return {};
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

bool process_is_64bit(long pid, bool &known) {
    known = false;
    if (!process_id_valid(pid)) return false;
    const int fd = open(proc_entry(pid, "exe").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char ident[EI_NIDENT] = {};
    const ssize_t n = read(fd, ident, sizeof ident);
    close(fd);
    // A short read or a file without the ELF magic leaves known false, so the returned false then
    // says nothing about the word size.
    if (n != static_cast<ssize_t>(sizeof ident) || ident[EI_MAG0] != ELFMAG0 || ident[EI_MAG1] != ELFMAG1 ||
        ident[EI_MAG2] != ELFMAG2 || ident[EI_MAG3] != ELFMAG3)
        return false;
    // Only here does a false result mean 32-bit: known is true for either class, and for any other
    // class byte it stays false.
    known = ident[EI_CLASS] == ELFCLASS64 || ident[EI_CLASS] == ELFCLASS32;
    return ident[EI_CLASS] == ELFCLASS64;
}

std::vector<long> process_ids() {
    std::vector<long> ids;
    DIR *dir = opendir("/proc");
    if (!dir) return ids;
    while (const dirent *e = readdir(dir)) {
        char *end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // The whole name must be a number: "self" stops strtol at its first character, and "12ab"
        // leaves a rest, so both are passed over.
        if (end != e->d_name && *end == 0 && process_id_valid(pid)) ids.push_back(pid);
    }
    closedir(dir);
    std::sort(ids.begin(), ids.end());
    return ids;
}

int process_end_open(long pid) {
#ifdef SYS_pidfd_open
    if (!process_id_valid(pid)) return -1;
    const long fd = syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
    return fd < 0 ? -1 : static_cast<int>(fd);
#else
    (void)pid;
    return -1;
#endif
}

bool process_end_wait(int handle, long ms) {
    if (handle >= 0) {
        // A pidfd turns readable when its process ends. With ms at 0 or below the poll only looks
        // and returns at once.
        pollfd p{handle, POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(ms > 0 ? ms : 0));
        if (n >= 0) return n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
    if (ms <= 0) return false;
    // 1500 ms becomes 1 s and 500000000 ns; tv_nsec must stay below one second.
    timespec ts{static_cast<time_t>(ms / 1000), (ms % 1000) * 1000000L};
    // nanosleep writes the time still left back into ts, so a signal does not make the sleep start
    // over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    return false;
}

void process_end_close(int handle) {
    if (handle >= 0) close(handle);
}

}  // namespace qor::platform
