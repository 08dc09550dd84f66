// The text editor window ("jed" in "nobox") that text and dictionary objects
// open. Its class belongs to the application; its constructor takes the
// owner and a flags value as a direct call, never atoms.
#pragma once

#include "qor/qor.h"

namespace qor::formats {

// A new editor window for owner (null for none); null when the program has
// no editor.
object *text_editor_new(object *owner);

}  // namespace qor::formats
