// Until cords are connected by mouse, the canvas's events while cords are
// pending (or while a cord end is held) go nowhere: nothing takes them.
#include "editor/canvas/patcher_component.h"

namespace qor::editor {

bool PatcherComponent::connectingMouseDown(const juce::MouseEvent &) { return false; }
bool PatcherComponent::connectingMouseDrag(const juce::MouseEvent &) { return false; }
bool PatcherComponent::connectingMouseMove(const juce::MouseEvent &) { return false; }
bool PatcherComponent::connectingMouseUp(const juce::MouseEvent &) { return false; }

}  // namespace qor::editor
