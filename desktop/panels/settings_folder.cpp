/*
 * Keeps one replaceable function pointer and asks it for the folder at each call.
 */
#include "desktop/panels/settings_folder.h"

namespace qor::desktop {

namespace {
t_path (*g_finder)() = nullptr;
}

void set_settings_folder_finder(t_path (*finder)()) { g_finder = finder; }
t_path panels_settings_folder() { return g_finder ? g_finder() : 0; }

}  // namespace qor::desktop
