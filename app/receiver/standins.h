// Services of later layers that the receiver's commands reach before those
// layers exist (inspectors, the text editor, new windows, the About window,
// MIDI set-up, image export, project unpacking): each records what it was
// asked and does nothing else. A test binds a recorder,
// void (*)(const char *service, const char *detail), to the symbol
// "##qor_standin##"; without one the request goes to the log at debug level.
#pragma once

#include "qor/qor_types.h"

namespace qor::app {

void standin(const char *service, const char *fmt = "", ...) __attribute__((format(printf, 2, 3)));

}  // namespace qor::app
