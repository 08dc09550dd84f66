#include "files/paths/named_places.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "files/paths/app_paths.h"
#include "files/paths/path_names.h"
#include "files/paths/standard_folders.h"
#include "qor/qor_interfaces.h"
#include "platform/platform.h"
#include "platform/standard_dirs.h"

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

bool put_folder(const std::string &folder, char *out) { return put_folder(folder.c_str(), folder.size(), out); }

// The native folder of a path id (0 is refused: it stands for whatever the
// default folder is).
bool id_folder(t_path id, char *out) {
    pathobject rec;
    return id != 0 && path_resolve(id, rec) && put_folder(rec.path, std::strlen(rec.path), out);
}

// A plug-in information folder inside the Settings folder.
bool settings_subfolder(const char *name, char *out) {
    t_path settings = 0;
    if (preferences_path(nullptr, 1, &settings) != 0 || !id_folder(settings, out)) return false;
    std::size_t length = std::strlen(out);
    if (length + 1 + std::strlen(name) >= kPathBytes) return false;
    out[length] = '/';
    std::strcpy(out + length + 1, name);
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
    return qorcore_event_getproject(nullptr) != nullptr;
}

int named_place_folder(named_place place, const char *name, char *out) {
    if (!out) return -1;
    out[0] = 0;
    bool found = false;
    switch (place) {
        case named_place::application: found = application_folder(out); break;
        case named_place::desktop: found = put_folder(platform::standard_dir_desktop(), out); break;
        case named_place::home: found = put_folder(platform::standard_dir_home(), out); break;
        case named_place::support: found = id_folder(path_getsupportpath(), out); break;
        case named_place::temp: found = id_folder(path_tempfolder(), out); break;
        case named_place::userqor: found = id_folder(path_userqorfolder(), out); break;
        case named_place::maker_support: found = id_folder(path_appsupport_qorfolder(), out); break;
        case named_place::plugin_au: found = settings_subfolder("AudioUnits", out); break;
        case named_place::plugin_vst3: found = settings_subfolder("VST3s", out); break;
        case named_place::plugin_vst: found = settings_subfolder("VSTs", out); break;
        case named_place::package:
            // A package is found by its name alone; a name that could lead
            // out of the packages' folders is refused before it is asked for.
            if (!path_name_is_single(name, "Package")) return -1;
            found = id_folder(qorcore_packages_getpackagepath_caseinsensitive(name), out);
            break;
        // Places whose folders come with packages, projects and patchers are
        // not known here yet.
        case named_place::project:
        case named_place::patcher: break;
    }
    if (!found) out[0] = 0;
    return found ? 0 : -1;
}

}  // namespace qor::files
