// The model behind a box's value bubble: it watches the box, composes the
// text (an optional label and the object's value) and sets the bubble's text
// on the main thread whenever the object says it changed.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <string>

#include "qor/qor.h"

namespace qor::app {
class MyBubbleMessageComponent;
}

namespace qor::editor {

// Registers the "valuepopup" class (in "nobox"); made with (box, bubble).
void valuepopup_initclass();

// The text a box's value bubble shows, or none when there is nothing to show.
std::optional<std::string> valuepopup_text(t_jbox *box);

// The number of bubble updates a popup has made (for the tests of its
// coalescing); -1 for anything that is not a popup.
long valuepopup_updates(object *popup);

}  // namespace qor::editor
