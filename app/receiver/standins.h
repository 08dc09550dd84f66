// Services of later layers that the receiver's commands reach before those
// layers exist (inspectors, the text editor, new windows, MIDI set-up, image
// export, project unpacking, the documentation windows): each records what
// it was asked and does nothing else. A test binds a recorder,
// void (*)(const char *service, const char *detail), to the symbol
// "##qor_standin##"; without one the request goes to the log at debug level.
#pragma once

#include "qor/qor_types.h"

namespace qor::app {

void standin(const char *service, const char *fmt = "", ...) __attribute__((format(printf, 2, 3)));

// The same for a command whose user waits for its result (a window, a
// file, a document opened): the console also says "<what> is not available
// in this version", so that nothing looks done that was not.
void unavailable(const char *what, const char *service, const char *fmt = "", ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace qor::app
