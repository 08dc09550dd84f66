// Replaced at merge: calls of the box press and the move and size gestures
// into neighbouring parts of the canvas (drag-over feedback and cord
// insertion, box extraction, the edit commands' duplication and text
// editing, the group scaling tool), each with the least body that keeps the
// editor whole until those parts land.
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"

namespace qor::editor {

std::unique_ptr<juce::Component> PatcherComponent::createBoxScalingComponent(long) {
    return std::make_unique<juce::Component>();
}


// Whether a box's text can be edited in place, and its inlet menu.

void show_inlet_menu(BoxComponent *, long) {}

// The box's circular-menu button (its sensitive strip), the inspector
// button that opens the menu, and the menu.
bool circular_menu_button_at(BoxComponent *, const juce::MouseEvent &) { return false; }


void show_circular_menu(BoxComponent *, object *, juce::Point<int>) {}

}  // namespace qor::editor
