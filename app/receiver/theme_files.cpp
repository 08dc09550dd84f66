// The theme files of the appearance commands: the drawing layer's loader and
// writers, given the file the command found (see theme_files.h).
#include "app/receiver/theme_files.h"

#include "qor/qor.h"
#include "qor/qor_themefiles.h"

namespace qor::app {

long theme_load(const char *name, t_path folder, long flags) {
    if (!name || !folder || !path_exists(folder, name)) return -1;
    return jcolor_loadtheme(name, folder, flags);
}

long theme_save(const char *name, t_path folder, long flags) {
    if (!name || !folder) return -1;
    return jcolor_savetheme(name, folder, flags);
}

long syntaxcolors_save(const char *name, t_path folder, long flags) {
    if (!name || !folder) return -1;
    // Taken from the front window's patcher, the set needs one: without it
    // nothing would be written and nothing said.
    if (flags) {
        t_dictionary *set = jcolor_create_syntaxcolorset_dictionary(flags);
        if (!set) {
            object_error(nullptr, "savesyntaxcolors: no patcher window in front to take the syntax colours from");
            return -1;
        }
        object_free(set);
    }
    return jcolor_savesyntaxcolorset(name, folder, flags);
}

}  // namespace qor::app
