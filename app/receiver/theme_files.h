// What the appearance commands need of the colour-theme files: loading and
// saving a theme or a syntax colour set in a folder. One seam, so that the
// drawing layer's theme files take over here.
#pragma once

#include "qor/qor_types.h"

namespace qor::app {

// 0 on success.
long theme_load(const char *name, t_path folder, long flags);
long theme_save(const char *name, t_path folder, long flags);
long syntaxcolors_save(const char *name, t_path folder, long flags);

}  // namespace qor::app
