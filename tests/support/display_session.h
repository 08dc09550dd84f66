// An Xvfb with a window manager (openbox) of the test's own, for tests whose
// windows are the library's own toolkit's: the test starts a child of its
// program on the display (display_child), whose kernel then takes it up, and
// asks the X server about the child's windows with the X tools (xdotool,
// xprop), as another program would; the child makes windows of the
// program's own window class. Nothing here opens an X connection.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qor/qor.h"
#include "test_support.h"
#include "virtual_display.h"

extern char **environ;

namespace qor::test {

// The standard output of a shell command.
inline std::string command_output(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n = 0;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Asks until done() holds or ms pass; done().
inline bool wait_until(const std::function<bool()> &done, int ms = 5000) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A command line with the display set, its output discarded or kept.
inline std::string on_display(const std::string &display, const std::string &command) {
    return "DISPLAY=" + display + " " + command;
}

class display_session {
public:
    display_session() {
        if (display_.name().empty()) return;
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
        env.push_back("DISPLAY=" + display_.name());
        std::vector<char *> envp;
        for (std::string &e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char prog[] = "openbox";
        char opt[] = "--sm-disable";
        char *argv[] = {prog, opt, nullptr};
        if (posix_spawnp(&wm_, "openbox", nullptr, nullptr, argv, envp.data()) != 0) wm_ = -1;
        // The manager has taken the screen once it announces itself on the root window.
        ready_ = wm_ > 0 && wait_until([this] {
                     return run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
                 });
    }
    ~display_session() {
        if (wm_ <= 0) return;
        kill(wm_, SIGTERM);
        waitpid(wm_, nullptr, 0);
    }
    display_session(const display_session &) = delete;
    display_session &operator=(const display_session &) = delete;

    bool ready() const { return ready_; }
    const std::string &name() const { return display_.name(); }

    // The output of a command run against the display.
    std::string run(const std::string &command) const { return command_output(on_display(name(), command)); }

    // Runs this test program again on the display with only the test named
    // and the variable set; the child's result.
    run_result display_child(const std::string &test, const std::string &variable, int timeout_s = 120) const {
        return run_program("/proc/self/exe", {"--gtest_filter=" + test},
                           {"DISPLAY=" + name(), variable + "=1"}, timeout_s);
    }

private:
    virtual_display display_;
    pid_t wm_ = -1;
    bool ready_ = false;
};

// In a child on the display: the X tools against the display it was given.
inline std::string x_tool(const std::string &command) {
    const char *d = std::getenv("DISPLAY");
    return command_output(on_display(d ? d : "", command));
}

// The ids of the visible windows whose name matches the pattern (xdotool's).
inline std::vector<std::string> windows_named(const std::string &pattern) {
    std::vector<std::string> out;
    const std::string text = x_tool("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null");
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        std::string id = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!id.empty()) out.push_back(id);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

// The window's WM_STATE as the window manager keeps it ("Normal", "Iconic"),
// or empty.
inline std::string wm_state(const std::string &window) {
    const std::string text = x_tool("xprop -id " + window + " WM_STATE 2>/dev/null");
    const std::string key = "window state: ";
    const size_t at = text.find(key);
    if (at == std::string::npos) return {};
    const size_t end = text.find('\n', at);
    return text.substr(at + key.size(), end - at - key.size());
}

// --- The program's own windows, in a child on the display -----------------------------------

// The toolkit sends what it asked of the X server when its message loop
// next runs, which no one runs in a test program: a question that waits for
// the server's answer (whether the window is minimised) sends it now.
inline void send_toolkit_requests(object *window) { object_attr_getlong(window, gensym("minimized")); }

// The owner of a test window: the title the window shows.
struct window_owner {
    object ob;
    symbol *title;
};
inline qorclass *window_owner_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_window_owner", nullptr, nullptr, sizeof(window_owner), nullptr, 0);
        class_addattr(k, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr, offsetof(window_owner, title)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A window of the program's own window class ("jwind"), shown at (x, y),
// 240 by 160; id is its X window's, once the X server has it.
struct program_window {
    object *owner = nullptr;
    object *window = nullptr;
    std::string id;
    program_window(const char *title, double x, double y) {
        auto *o = static_cast<window_owner *>(object_alloc(window_owner_class()));
        o->title = gensym(title);
        owner = static_cast<object *>(object_register(gensym("nobox"), symbol_unique(), &o->ob));
        atom a;
        atom_setobj(&a, owner);
        window = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a));
        if (!window) return;
        const double rect[4] = {x, y, 240, 160};
        atom r[4];
        for (int i = 0; i < 4; ++i) atom_setfloat(r + i, rect[i]);
        object_attr_setvalueof(window, gensym("rect"), 4, r);
        object_method(window, gensym("vis"));
        std::vector<std::string> ids;
        if (wait_until([&] {
                send_toolkit_requests(window);
                return !(ids = windows_named(std::string("^") + title + "$")).empty() && wm_state(ids.front()) == "Normal";
            }))
            id = ids.front();
    }
    ~program_window() {
        if (window) object_free(window);
        if (owner) object_free(owner);
    }
    program_window(const program_window &) = delete;
    program_window &operator=(const program_window &) = delete;
    // Takes the keyboard focus, as a window the user clicked in has it.
    void focus() const {
        object_method(window, gensym("bringtofront"));
        send_toolkit_requests(window);
    }
};

}  // namespace qor::test
