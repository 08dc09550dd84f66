// Where the panels keep their files (the swatches, the recent and favourite
// fonts): the Settings folder, found by the function the start-up files
// (a test files its own scratch folder).
#pragma once

#include "qor/qor_types.h"

namespace qor::desktop {

void set_settings_folder_finder(t_path (*finder)());
// The Settings folder, or 0 when there is none (or no finder).
t_path panels_settings_folder();

}  // namespace qor::desktop
