// Start-up and shut-down steps, each between a "->" and a "<-" line of the
// log with its duration in milliseconds.
#pragma once

#include "qor/qor_logging.h"
#include "qor/qor_core.h"

namespace qor::kernel {

template <typename F>
void logged_step(const char *name, F &&step) {
    qorlogger_log(nullptr, 2, "-> %s(%s)", name, "");
    double start = steadyclock_gettime();
    step();
    qorlogger_log(nullptr, 2, "<- %s(%s): %0.3f\n", name, "", steadyclock_gettime() - start);
}

}  // namespace qor::kernel
