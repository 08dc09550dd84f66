// replaced at merge
// Minimal bodies of canvas functions that other work of this series builds
// (the drop target's effective snap settings, the box mouse's circular menu),
// so that the snapping, guides and adornments can be built and tried alone.
#include "editor/boxes/box_component.h"
#include "editor/canvas/adornments.h"
#include "editor/canvas/patcher_component.h"
#include "qor/qor.h"

namespace qor::editor {

// A plain ring in place of the circular menu's logo.
void paintInspectorLogoCircle(juce::Graphics &g, float inset, float size, bool over, bool pressed) {
    g.setColour(juce::Colours::black.withAlpha(pressed ? 0.8f : over ? 0.6f : 0.45f));
    g.fillEllipse(inset, inset, size, size);
    g.setColour(juce::Colours::white);
    g.drawEllipse(inset + 1, inset + 1, size - 2, size - 2, 1.0f);
}

}  // namespace qor::editor
