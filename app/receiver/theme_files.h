// What the appearance commands need of the colour-theme files and of the
// packages: loading and saving a theme or a syntax colour set in a folder,
// and the "interfaces" folders of the installed packages. One seam, so that
// the drawing layer's theme files and the package manager take over here.
#pragma once

#include <vector>

#include "qor/qor_types.h"

namespace qor::app {

// 0 on success.
long theme_load(const char *name, t_path folder, long flags);
long theme_save(const char *name, t_path folder, long flags);
long syntaxcolors_save(const char *name, t_path folder, long flags);

// The "interfaces" folder of each installed package, in order; none in safe mode.
std::vector<t_path> package_interfaces_folders();

}  // namespace qor::app
