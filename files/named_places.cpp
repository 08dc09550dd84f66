#include "files/named_places.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/app_paths.h"
#include "files/path_names.h"
#include "kernel/interfaces.h"
#include "platform/platform.h"

namespace qor::files {
namespace {

constexpr std::size_t kPathBytes = 2048;

// Writes an absolute native folder without its trailing separators; false
// for a text that is not absolute or does not fit.
bool put_folder(const char *folder, std::size_t length, char *out) {
    if (!folder || length == 0 || folder[0] != '/') return false;
    while (length > 1 && folder[length - 1] == '/') --length;
    if (length >= kPathBytes) return false;
    std::memcpy(out, folder, length);
    out[length] = 0;
    return true;
}

bool environment_folder(const char *variable, char *out) {
    const char *value = std::getenv(variable);
    return value && put_folder(value, std::strlen(value), out);
}

// $HOME, else the password database's home folder.
bool home_folder(char *out) {
    if (environment_folder("HOME", out)) return true;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    return put_folder(found->pw_dir, std::strlen(found->pw_dir), out);
}

// $XDG_DESKTOP_DIR, else "Desktop" in the home folder.
bool desktop_folder(char *out) {
    if (environment_folder("XDG_DESKTOP_DIR", out)) return true;
    if (!home_folder(out)) return false;
    std::size_t length = std::strlen(out);
    const char *tail = length == 1 ? "Desktop" : "/Desktop";
    if (length + std::strlen(tail) >= kPathBytes) return false;
    std::strcat(out, tail);
    return true;
}

bool application_folder(char *out) {
    std::string file = app_file().empty() ? platform::executable_path() : app_file();
    std::size_t slash = file.find_last_of('/');
    if (slash == std::string::npos) return false;
    return put_folder(file.c_str(), slash == 0 ? 1 : slash, out);
}

}  // namespace

bool named_place_has_project() {
    qorcore_interface *core = kernel::g_qorcore_interface;
    return core && core->event_getproject(nullptr) != nullptr;
}

int named_place_folder(named_place place, const char *name, char *out) {
    if (!out) return -1;
    out[0] = 0;
    bool found = false;
    switch (place) {
        case named_place::application: found = application_folder(out); break;
        case named_place::desktop: found = desktop_folder(out); break;
        case named_place::home: found = home_folder(out); break;
        case named_place::package:
            // A package is found by its name alone; a name that could lead
            // out of the packages' folders is refused before it is asked for.
            if (!path_name_is_single(name, "Package")) return -1;
            break;
        // Places whose folders come with the standard folders, the path table,
        // packages, projects and patchers are not known here yet.
        case named_place::support:
        case named_place::temp:
        case named_place::userqor:
        case named_place::plugin_au:
        case named_place::plugin_vst3:
        case named_place::plugin_vst:
        case named_place::maker_support:
        case named_place::project:
        case named_place::patcher: break;
    }
    if (!found) out[0] = 0;
    return found ? 0 : -1;
}

}  // namespace qor::files
