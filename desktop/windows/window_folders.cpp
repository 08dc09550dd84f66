// The standard folders the window list's saving looks at.
#include "desktop/windows/window_list.h"
#include "files/paths/standard_folders.h"

namespace qor::desktop {

t_path examples_folder() { return path_examplesfolder(); }
t_path user_folder() { return path_userqorfolder(); }

}  // namespace qor::desktop
