// A test program of the editor edition on a virtual display of its own: the
// display is started, and the edition and DISPLAY set, before main runs, so
// that the kernel the test environment starts finds both.
#pragma once

#include <cstdlib>

#include "virtual_display.h"

namespace qor::test {

inline virtual_display &editor_display() {
    static virtual_display d;
    return d;
}

namespace editor_display_detail {
inline const int started = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    if (!editor_display().name().empty()) setenv("DISPLAY", editor_display().name().c_str(), 1);
    return 1;
}();
}  // namespace editor_display_detail

}  // namespace qor::test
