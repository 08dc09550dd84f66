// The folders the window list's saving looks at, for test programs that
// carry their own copy of the window list: set by the test (0 until then).
#pragma once

#include "qor/qor_types.h"

namespace qor::test {

void set_window_folders(t_path examples, t_path user);

}  // namespace qor::test
