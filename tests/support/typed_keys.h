// The keyboard and pointer of a test's own display, driven with xdotool
// while the program serves its events, as a user types on a keyboard while
// the program runs.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "probe_objects.h"
#include "qor/qor.h"

namespace qor::test {

// The main thread's queue and the toolkit's events served for about ms.
inline void serve_events(int ms) {
    for (int i = 0; i < std::max(1, ms / 10); ++i) {
        serve_posts();
        qorapplication_pumps_run(10);
    }
}

// xdotool with the words, the program serving its events until it is done:
// a character the keyboard has no key for is typed on a key xdotool maps to
// it for the moment, and read after the map is put back the key would say
// nothing.
inline void xdotool(const std::string &args) {
    // xdotool reads the text in its locale's encoding.
    const std::string command = "LC_ALL=C.UTF-8 xdotool " + args + " >/dev/null 2>&1";
    char sh[] = "sh", c[] = "-c";
    char *argv[] = {sh, c, const_cast<char *>(command.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ) != 0) return;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        serve_posts();
        qorapplication_pumps_run(5);
    }
}

// The system window of a patcher view, as xdotool names windows.
inline std::string window_id(object *view) {
    object *holder = view ? static_cast<object *>(object_method(view, gensym("getwind"))) : nullptr;
    const auto id = reinterpret_cast<uintptr_t>(holder ? object_method(holder, gensym("getsyswind")) : nullptr);
    return std::to_string(id);
}

}  // namespace qor::test
