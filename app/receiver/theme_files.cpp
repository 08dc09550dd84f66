// Stand-ins for the theme files (see theme_files.h): they record what they
// were asked and succeed where the file to load is there.
#include "app/receiver/theme_files.h"

#include "app/receiver/standins.h"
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

}  // namespace qor::app
