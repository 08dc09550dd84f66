// A tint: a translucent rounded rectangle the canvas lays for a moment over a
// box, a part of a box or any rectangle to draw the eye to it. It shows at
// half opacity for its hold time, then fades by 0.05 every 100 ms and asks
// its canvas to delete it. A tint started without a timer stays until the
// canvas removes it (or its fade is started by fadeTingeAndDelete).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/canvas/zoom_controller.h"

namespace qor::editor {

class PatcherComponent;

class TingeComponent final : public ZoomableComponent, public juce::Timer {
public:
    static constexpr double kStartAlpha = 0.5;
    static constexpr double kAlphaStep = 0.05;
    static constexpr int kFadeInterval = 100;  // ms between fade steps

    // rect: the area covered, in canvas units.
    TingeComponent(PatcherComponent *canvas, juce::Rectangle<double> rect, juce::Colour colour);
    ~TingeComponent() override;

    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override { return rect_; }
    using ZoomableComponent::paint;
    void paint(juce::Graphics &g) override;
    // One step: the first tick of a held tint starts the fade; each lowers the
    // opacity; the tick after the last step removes the tint from its canvas
    // (which deletes it).
    void timerCallback() override;

    // Starts the fade now, without the hold.
    void startFading();

    // A kept tint belongs to whoever asked for it: it stays until faded.
    void setKept(bool on) { kept_ = on; }
    bool isKept() const { return kept_; }
    double getAlpha() const { return alpha_; }
    bool isFading() const { return fading_; }
    juce::Colour getColour() const { return colour_; }
    // The corner size the tint is drawn with, in pixels.
    float cornerSize() const;

private:
    juce::Rectangle<double> rect_;
    double alpha_ = kStartAlpha;
    bool fading_ = false;
    bool kept_ = false;
    juce::Colour colour_;
    PatcherComponent *canvas_;
};

}  // namespace qor::editor
