// The start of a fuzz target: the kernel as the program starts it, with a
// console that drops every post. Damaged inputs post an error for nearly
// every input; silence keeps the run's time on the code under test.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "qor/qor_app.h"
#include "quiet_core_table.h"

namespace qor::fuzz {

// A home of the process's own, for a target that reads and writes the
// program's settings: set before the kernel starts, removed at exit.
inline void use_scratch_home(const char *target) {
    static std::string home;
    home = (std::filesystem::temp_directory_path() / (std::string(target) + "-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    });
}

inline void start_silent_kernel(int flags = QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME) {
    class silent_console : public qor::test::quiet_qorcore_interface {
    public:
        void object_poststring(object *, long, long, const char *) override {}
    };
    qor_early_startup(flags);
    qor_startup();
    static silent_console console;
    qorcore_set_interface(&console);
}

}  // namespace qor::fuzz
