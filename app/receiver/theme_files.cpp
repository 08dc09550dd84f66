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
    // The set is made here, once, so that a set taken from the front window's
    // patcher can say there is none rather than write nothing silently.
    t_dictionary *set = jcolor_create_syntaxcolorset_dictionary(flags);
    if (!set) {
        if (flags) object_error(nullptr, "savesyntaxcolors: no patcher window in front to take the syntax colours from");
        return -1;
    }
    const long result = dictionary_write(set, name, folder);
    object_free(set);
    return result;
}

}  // namespace qor::app
