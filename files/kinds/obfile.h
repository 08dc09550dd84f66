// The file object's share of the file dialogs.
#pragma once

#include "qor/qor_types.h"

namespace qor::files {

// The folder that the file object's "opendialog" and "savedialog" were last
// asked to start in (from a path name naming a folder); 0 when none. The
// dialogs open there.
t_path obfile_dialog_folder();

}  // namespace qor::files
