// A virtual X display for the tests of the toolkit: an Xvfb of its own,
// started on a free display number and ended with the object.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace qor::test {

class virtual_display {
public:
    // The screen's size as Xvfb takes it ("1024x768x24").
    explicit virtual_display(const char *screen = "1024x768x24") {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            // Ends with the test program however that ends, and keeps none
            // of its output streams (a runner waits for them to close).
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                     static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its display number once it takes clients.
        pollfd p{fds[0], POLLIN, 0};
        std::string number;
        char c = 0;
        while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~virtual_display() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    virtual_display(const virtual_display &) = delete;
    virtual_display &operator=(const virtual_display &) = delete;

    // ":N", or empty when Xvfb could not be started.
    const std::string &name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace qor::test
