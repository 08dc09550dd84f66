// The overlay a canvas shows while its patcher is in mapping (learning)
// mode: mappable boxes tinted in the mapping colour, boxes that could be
// mapped once their parameter mode is on dashed, mapped boxes marked, the
// box being learned framed and everything else dimmed. A click on a box
// learns its parameter; a secondary click opens the mapping context menu.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "qor/qor.h"

namespace qor::editor {

class PatcherComponent;
class BoxComponent;

class ParameterMappingOverlay final : public juce::Component {
public:
    explicit ParameterMappingOverlay(PatcherComponent *canvas);

    // On with the source kind ("midi", "key") and, when given, the mapping
    // colour (r, g, b; drawn opaque); off clears the kind and hides at once.
    void enableMapping(bool on, symbol *kind, const double *colour);
    void updateVisibility(bool visible);

    void mouseEnter(const juce::MouseEvent &) override {}
    void mouseExit(const juce::MouseEvent &) override {}
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &) override {}
    void mouseUp(const juce::MouseEvent &) override {}
    void paint(juce::Graphics &g) override;

    // The box under a point on the screen: through view holders into the
    // boxes of the patchers they show. Null for none.
    BoxComponent *boxAt(juce::Point<int> screen) const;

    juce::Colour colour{0xffff0000};
    symbol *kind;
    bool drawing;  // false over a patcher inside a plug-in device
    // What the last paint drew, in overlay coordinates.
    struct drawn {
        std::vector<juce::Rectangle<int>> mappable, dashed, holders, markers;
        juce::Rectangle<int> learning;
        bool frame = false;
    } last;

private:
    PatcherComponent *canvas_;
};

}  // namespace qor::editor
