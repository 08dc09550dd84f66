// The application shell's functions that other parts of the library call
// and that the exported interface does not carry.
#pragma once

#include "qor/qor_types.h"

namespace qor::app {

// Installs the three trigger hooks through which the kernel asks the pumps
// for service (early start-up).
void install_pump_triggers();

}  // namespace qor::app

extern "C" {

// Phase 2 of the start-up, run once from the low-priority queue.
long qor_startup_phase2(void);

// Marks the drop-load path ready at the end of start-up; nothing to do.
void dropload_markready(void);
// The Open dialog and what follows it; without dialogs the choice is always
// cancelled.
void menuload(void);

}
