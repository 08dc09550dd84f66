// A window manager (openbox) on the test's display for as long as it lives;
// false from running() when openbox is missing or never took the screen.
#pragma once

#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace qor::test {

class window_manager {
public:
    window_manager() {
        char prog[] = "openbox";
        char opt[] = "--sm-disable";
        char *argv[] = {prog, opt, nullptr};
        if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    }
    ~window_manager() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    window_manager(const window_manager &) = delete;
    window_manager &operator=(const window_manager &) = delete;
    // Whether the manager announced itself on the root window.
    bool running(Display *d) const {
        if (pid_ <= 0 || !d) return false;
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                                              &format, &n, &after, &data) == Success &&
                           n > 0;
        if (data) XFree(data);
        return found;
    }

    // Waits until the manager runs on the display named, for five seconds at
    // the most, serving the program with serve(ms) meanwhile.
    template <typename Serve>
    void wait_running(const std::string &display, Serve serve) const {
        Display *d = XOpenDisplay(display.c_str());
        for (int i = 0; i < 100 && d && !running(d); ++i) serve(50);
        if (d) XCloseDisplay(d);
    }

private:
    pid_t pid_ = -1;
};

// A window of another program (the connection's own), named "another
// program", mapped at the place with the background colour; the caller
// destroys it.
inline Window map_another_program(Display *d, int x, int y, unsigned w, unsigned h, unsigned long background) {
    const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, w, h, 0, 0, background);
    XStoreName(d, other, "another program");
    XMapWindow(d, other);
    XFlush(d);
    return other;
}

}  // namespace qor::test
