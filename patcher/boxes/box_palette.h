// The legacy 16-entry box palette: the application receiver's "boxcolor"
// edits it and "qorboxcolors.txt" keeps it.
#pragma once

#include "qor/qor.h"

extern "C" {

// Reads "qorboxcolors.txt" (only its "boxcolor" lines to the receiver).
void boxcolor_init(void);
// Entries 1-15 take the colour; 0 and others are ignored. save: writes the file.
void boxcolor_setcolor(short index, const t_boxcolor16 *color, long save);
// Writes "qorboxcolors.txt" to the preferences folder, when there is one.
void boxcolor_saveprefs(void);

}  // extern "C"

namespace qor::patcher {

// The receiver's "boxcolor" message: index, red, green, blue (bytes), save.
// Entries outside 1-15 and components outside 0-255 change nothing.
void boxcolor_message(long argc, const atom *argv);
// The receiver's "getboxcolor": index 0-15 and a name; sends "list r g b"
// (high bytes) to the object bound to the name.
void getboxcolor_message(long argc, const atom *argv);
// The palette back to the built-in entries (tests).
void boxcolor_reset(void);

}  // namespace qor::patcher
