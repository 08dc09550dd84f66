/*
 * Keeps the application's name and file in globals, empty until path_initappname and
 * path_getappfileref have run, and reads a steady clock.
 */
#include "files/paths/app_paths.h"

#include <chrono>

#include "platform/platform.h"
#include "qor/qor_core.h"

namespace qor::files {
namespace {

std::string g_app_name;
std::string g_app_file_name;
std::string g_app_file;

// A path without a slash comes back whole.
std::string base_name(const std::string &path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void path_initappname() {
    std::string exe = platform::executable_path();
    g_app_name = base_name(exe).substr(0, 511);
    g_app_file_name = g_app_name;
}

void path_getappfileref() { g_app_file = platform::executable_path(); }

const std::string &app_name() { return g_app_name; }
const std::string &app_file() { return g_app_file; }
const std::string &app_file_name() { return g_app_file_name; }

}  // namespace qor::files

extern "C" double steadyclock_gettime(void) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    // Nanoseconds become milliseconds: 1500000 gives 1.5. The clock's starting point is arbitrary,
    // so only the difference between two readings means something.
    return static_cast<double>(ns) * 0.000001;
}
