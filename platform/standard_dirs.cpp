#include "platform/standard_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace qor::platform {
namespace {

// An absolute path without its trailing separators ("/" stays); empty for a
// relative or empty text, which the conventions say to ignore.
std::string absolute_folder(const char *text) {
    if (!text || text[0] != '/') return {};
    std::string out(text);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string environment_folder(const char *variable) { return absolute_folder(std::getenv(variable)); }

// The folder named by the variable, else name inside the home folder.
std::string home_subfolder(const char *variable, const char *name) {
    std::string folder = environment_folder(variable);
    if (!folder.empty()) return folder;
    std::string home = standard_dir_home();
    if (home.empty()) return {};
    return (home == "/" ? home : home + "/") + name;
}

}  // namespace

std::string standard_dir_home() {
    std::string home = environment_folder("HOME");
    if (!home.empty()) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return absolute_folder(found->pw_dir);
}

std::string standard_dir_appsupport() { return home_subfolder("XDG_DATA_HOME", ".local/share"); }
std::string standard_dir_documents() { return home_subfolder("XDG_DOCUMENTS_DIR", "Documents"); }
std::string standard_dir_desktop() { return home_subfolder("XDG_DESKTOP_DIR", "Desktop"); }

std::string standard_dir_temp() {
    std::string folder = environment_folder("TMPDIR");
    return folder.empty() ? std::string("/tmp") : folder;
}

std::string standard_dir_shared() {
    // The first absolute entry of the shared data folders; relative entries
    // are passed over, as the conventions say.
    if (const char *dirs = std::getenv("XDG_DATA_DIRS")) {
        std::string_view rest(dirs);
        while (!rest.empty()) {
            std::size_t colon = rest.find(':');
            std::string entry(rest.substr(0, colon));
            std::string folder = absolute_folder(entry.c_str());
            if (!folder.empty()) return folder;
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return "/usr/local/share";
}

// Kept for the callers that know the application-support folder by this name.
std::string application_support_folder() {
    std::string folder = standard_dir_appsupport();
    return folder.empty() ? std::string("/tmp/.local/share") : folder;
}

}  // namespace qor::platform
