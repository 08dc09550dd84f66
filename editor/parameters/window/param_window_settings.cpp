// Where the Parameters window keeps its layout file: the settings folder.
#include "editor/parameters/window/param_window.h"
#include "files/paths/standard_folders.h"

namespace qor::parameters {

t_path param_window_settings_folder(bool create) {
    t_path folder = 0;
    return preferences_path(nullptr, create ? 1 : 0, &folder) == 0 ? folder : 0;
}

}  // namespace qor::parameters
