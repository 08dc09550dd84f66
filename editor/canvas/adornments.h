// Small transient items on the canvas around boxes and cords: the badge of
// what a dragged box would do to the box it is over, the round inspector
// button beside a hovered box, the pulsing palette target marker; and the
// look of the canvas's scroll bars (fading overlay bars or fixed ones, by
// the preference "setscrollbarmode"). The cord deleter is in hover.h.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "app/widgets/look_and_feel.h"
#include "editor/canvas/zoom_controller.h"
#include "qor/qor.h"

namespace qor::editor {

class BoxComponent;
class PatcherComponent;

// The canvas viewport's look-and-feel, one for the program.
class PatcherLookAndFeel : public qor::app::QorLookAndFeel, public juce::DeletedAtShutdown {
public:
    static PatcherLookAndFeel &getInstance();
    ~PatcherLookAndFeel() override;

    // How long the scroll bars stay after a scroll (ms): 700 when they fade
    // ("setscrollbarmode" 0, or 2 with the desktop's setting 0), else 0.
    virtual int getScrollbarFadeOutTime();
    // 11 pixels for fading bars, 15 for bars that stay.
    int getDefaultScrollbarWidth() override;

private:
    PatcherLookAndFeel() = default;
    static PatcherLookAndFeel *instance;
};

// Fades a viewport's scroll bars out a while after each scroll, when the
// look-and-feel asks for fading bars; a bar under the mouse stays.
class ScrollbarFader final : private juce::Timer, private juce::MouseListener {
public:
    explicit ScrollbarFader(juce::Viewport &viewport);
    ~ScrollbarFader() override;
    // The visible area changed: show the bars and start the wait again.
    void wake();
    // The wait is over: fade the bars (what the timer does).
    void fadeNow();
    // The fade-out time the look-and-feel gives now (0: bars stay).
    int fadeOutTime() const;
    // How long the fade itself takes, in ms.
    static constexpr int kFadeDuration = 200;

private:
    void timerCallback() override { fadeNow(); }
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void setFades(bool fades);
    juce::Viewport &viewport_;
    bool overBar_ = false;
};

// The badge on a box that a dragged box is over: the target's feedback
// drawing in a white ring, in the box's top-right corner.
class DragoverFeedbackBadgeComponent final : public ZoomableComponent {
public:
    DragoverFeedbackBadgeComponent(BoxComponent *box, object *target, float size);
    ~DragoverFeedbackBadgeComponent() override;
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    using ZoomableComponent::paint;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
    // Whether the target gave a drawing (after the first paint).
    bool hasIcon() const { return icon != nullptr; }
    BoxComponent *getBox() const { return box; }
    object *getTarget() const { return target; }

private:
    BoxComponent *box;
    object *target;
    float size;
    juce::DropShadowEffect shadow;
    std::unique_ptr<juce::Drawable> icon;
};

// The round button beside a hovered box that opens its circular menu: 18
// pixels at any zoom, its centre 0.3 of its width left of the box's left
// edge, halfway down. It survives its box's component (then it is empty).
class InspectorButtonComponent final : public ZoomableComponent, private juce::ComponentListener {
public:
    explicit InspectorButtonComponent(BoxComponent *box);
    ~InspectorButtonComponent() override;
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    void paint(juce::Graphics &g) override;
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &) override;
    void mouseDrag(const juce::MouseEvent &) override;
    void mouseUp(const juce::MouseEvent &) override;
    BoxComponent *getBox() const { return box; }
    bool isPressed() const { return pressed; }

private:
    void componentMovedOrResized(juce::Component &, bool, bool) override { updateComponentBounds(); }
    void componentBeingDeleted(juce::Component &c) override;
    bool pressed = false;
    BoxComponent *box;
    juce::DropShadowEffect shadow;
};

// The pulsing red marker where the palette will put a new box.
class PaletteTargetComponent final : public ZoomableComponent, private juce::Timer {
public:
    PaletteTargetComponent(ZoomController &zoom, int size, int x, int y, double alpha, double alphaStep);
    ~PaletteTargetComponent() override;
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    void paint(juce::Graphics &g) override;
    void timerCallback() override;
    double getAlpha() const { return alpha; }
    using juce::Timer::startTimer;

private:
    [[maybe_unused]] int size;
    juce::Point<int> point;
    double alpha, alphaStep;
};

}  // namespace qor::editor
