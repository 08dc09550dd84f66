// The start of a fuzz target: the kernel as the program starts it, with a
// console that drops every post. Damaged inputs post an error for nearly
// every input; silence keeps the run's time on the code under test.
#pragma once

#include "qor/qor_app.h"
#include "quiet_core_table.h"

namespace qor::fuzz {

inline void start_silent_kernel(int flags = QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME) {
    class silent_console : public qor::test::quiet_qorcore_interface {
    public:
        void object_poststring(object *, long, long, const char *) override {}
    };
    qor_early_startup(flags);
    qor_startup();
    static silent_console console;
    qorcore_set_interface(&console);
}

}  // namespace qor::fuzz
