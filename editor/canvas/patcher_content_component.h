// The component the canvas's viewport scrolls: it holds the six layers and
// paints what lies under them (background, window rectangle, grid) and over
// them (marquee, drag-over outline). Mouse and keys go to the canvas.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

#include "editor/patcherview_toolkit.h"
#include "qor/qor_types.h"

namespace qor::editor {

class PatcherComponent;

class PatcherContentComponent final : public juce::Component, public juce::TooltipClient, public TooltipHooks {
public:
    explicit PatcherContentComponent(PatcherComponent *canvas) : canvas_(canvas) {}

    void mouseMove(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void paint(juce::Graphics &g) override;
    void paintOverChildren(juce::Graphics &g) override;
    bool keyPressed(const juce::KeyPress &key) override;
    bool keyStateChanged(bool down) override;
    void focusGained(FocusChangeType) override {}
    void focusLost(FocusChangeType) override {}
    void resized() override;
    juce::String getTooltip() override;
    int getDelayBeforeTipAppears() override;
    void updateTooltipBounds(const juce::String &tip, juce::Point<int> pointer, juce::Rectangle<int> parentArea,
                             juce::Rectangle<int> &bounds) override;

    // The grid over the painted area (the clip within the bounds), in colour.
    void paintGridDirect(juce::Graphics &g, juce::Colour background);
    // The colour the whole component is filled with before anything else is
    // painted; none when a view embedded in a box with rounded corners leaves
    // its background to the box.
    std::optional<juce::Colour> getBackgroundColour() const;

private:
    PatcherComponent *canvas_;
};

// Keyboard focus among boxes: in a locked view a box's "nextfocus" and
// "prevfocus" name the next box; otherwise the content and the canvas.
class PatcherKeyboardFocusTraverser final : public juce::KeyboardFocusTraverser {
public:
    explicit PatcherKeyboardFocusTraverser(PatcherComponent *canvas) : canvas_(canvas) {}
    juce::Component *getDefaultComponent(juce::Component *) override { return nullptr; }
    juce::Component *getNextComponent(juce::Component *current) override;
    juce::Component *getPreviousComponent(juce::Component *current) override;

private:
    PatcherComponent *canvas_;
};

}  // namespace qor::editor
