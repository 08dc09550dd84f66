// qor-relaunch PROGRAM PID: waits until the process PID has ended, then
// starts PROGRAM (no shell, no arguments). The program starts it beside
// itself when a change needs a fresh start, and then quits.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Whether the process is gone or only waits to be reaped by its parent.
bool ended(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qor-relaunch PROGRAM PID\n");
        return 2;
    }
    char *end = nullptr;
    const long pid = std::strtol(argv[2], &end, 10);
    if (!end || *end || pid <= 0) {
        std::fprintf(stderr, "qor-relaunch: bad process id '%s'\n", argv[2]);
        return 2;
    }
#ifdef SYS_pidfd_open
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(fd);
    }
#endif
    while (!ended(static_cast<pid_t>(pid))) ::usleep(20000);
    char *args[] = {argv[1], nullptr};
    ::execv(argv[1], args);
    std::perror("qor-relaunch");
    return 1;
}
