// Stand-ins for the theme files and the package list (see theme_files.h):
// the theme calls record what they were asked and succeed where the file
// to load is there; packages are the folders of "Packages" in the user's Qor
// folder.
#include "app/receiver/theme_files.h"

#include "app/receiver/standins.h"
#include "files/standard_folders.h"
#include "kernel/foundation/utilities.h"
#include "qor/qor.h"
#include "qor/qor_app.h"

namespace qor::app {

namespace {

long record(const char *service, const char *name, t_path folder, long flags) {
    char where[QOR_PATH_CHARS] = {};
    if (folder) path_toabsolutesystempath(folder, "", where);
    standin(service, "%s %s %ld", name ? name : "", where, flags);
    return 0;
}

}  // namespace

long theme_load(const char *name, t_path folder, long flags) {
    if (!name || !folder || !path_exists(folder, name)) return -1;
    return record("jcolor_loadtheme", name, folder, flags);
}

long theme_save(const char *name, t_path folder, long flags) {
    return record("jcolor_savetheme", name, folder, flags);
}

long syntaxcolors_save(const char *name, t_path folder, long flags) {
    return record("jcolor_savesyntaxcolorset", name, folder, flags);
}

std::vector<t_path> package_interfaces_folders() {
    std::vector<t_path> found;
    t_path packages = 0;
    const t_path user = qor_safemode_get() ? 0 : path_userqorfolder();
    if (!user || path_getpath(user, "Packages", &packages) != 0 || !packages) return found;
    void *folder = path_openfolder(packages);
    if (!folder) return found;
    char name[QOR_FILENAME_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(folder, &type, name, 1)) {
        t_path package = 0, interfaces = 0;
        if (type != qor::kernel::fourcc("fold")) continue;
        if (path_getpath(packages, name, &package) == 0 && path_getpath(package, "interfaces", &interfaces) == 0 &&
            interfaces)
            found.push_back(interfaces);
    }
    path_closefolder(folder);
    return found;
}

}  // namespace qor::app
