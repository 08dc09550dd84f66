// Start-up and shut-down steps, each between a "->" and a "<-" line of the
// log with its argument text and its duration in milliseconds.
#pragma once

#include "qor/qor_logging.h"
#include "qor/qor_core.h"

namespace qor::kernel {

template <typename F>
void logged_step(const char *name, const char *argument, F &&step) {
    qorlogger_log(nullptr, 2, "-> %s(%s)", name, argument);
    double start = steadyclock_gettime();
    step();
    qorlogger_log(nullptr, 2, "<- %s(%s): %0.3f\n", name, argument, steadyclock_gettime() - start);
}

template <typename F>
void logged_step(const char *name, F &&step) {
    logged_step(name, "", static_cast<F &&>(step));
}

}  // namespace qor::kernel
