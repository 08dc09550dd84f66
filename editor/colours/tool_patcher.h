// The small locked patchers the colour tools are built of (the colour popup,
// the format palette, the style renamer): the patcher itself, and boxes in
// it made from box text only when their class is there.
#pragma once

#include <string>

#include "qor/qor.h"

namespace qor::editor::colours {

// A nobox "jpatcher" from a dictionary text ("@defrect ..."), locked and
// without scroll bars; null when it cannot be made.
object *tool_patcher_new(t_dictionary *d);

// A box made from box text that begins "@qorclass <name>"; a class that is
// not there (yet) gives no box, rather than a stand-in box that would take
// the updates meant for the real one.
object *tool_box(object *patcher, const char *fmt, ...) QOR_PRINTF(2, 3);

// A text quoted for box text (a null text as the empty one).
std::string tool_quoted(const char *text);

}  // namespace qor::editor::colours
