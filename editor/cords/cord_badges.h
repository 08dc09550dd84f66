// The badges of patch cords: a round badge at the middle of a cord's longest
// segment for a watched cord (the watchpoint's number on a disc coloured by
// its kind) or a disabled one (a cross), and the square channel-count badge a
// multichannel signal cord shows while the mouse is over it. Both live in the
// canvas's patching tools layer, follow their cord through its change
// messages and let the mouse through to the canvas.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/canvas/zoom_controller.h"
#include "qor/qor.h"

namespace qor::editor {

class PatchlineComponent;

// What a badge draws, worked out from its cord, its patcher and its view.
struct BadgeLook {
    bool visible = false;
    juce::String text;
    float fontHeight = 14.0f;
    float alpha = 1.0f;
    // The disc (or, for the channel count, the rounded square), and the inner
    // disc of a watchpoint that both monitors and breaks.
    juce::Colour fill;
    bool hasInner = false;
    juce::Colour inner;
    juce::Colour textColour;
};

class PatchlineBadgeComponent : public ZoomableComponent, public juce::ChangeListener {
public:
    explicit PatchlineBadgeComponent(PatchlineComponent *cord);
    ~PatchlineBadgeComponent() override;

    using ZoomableComponent::paint;
    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    // A disc of `size` centred on the middle of the cord's longest segment,
    // two units more for the shadow.
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    void changeListenerCallback(juce::ChangeBroadcaster *) override;

    // The distance along the cord's path to the path point nearest the
    // badge's centre; 0 for a cord without a path.
    float getBadgePositionAlongPath() const;
    virtual BadgeLook getLook() const;
    PatchlineComponent *getCordComponent() const { return cord_; }
    float getSize() const { return size_; }

    // Repaints every badge there is (the patchers' tracing changed).
    static void repaintAll();

    // The badge lets the mouse through to the canvas; these answer only when
    // it is made to take the mouse. In an unlocked view with at most one
    // item selected, entering hilites the cord and explains the badge in the
    // clue bar, pressing selects the cord alone; leaving undoes the hilite
    // (unless the canvas has the cord under the mouse) and clears the clue.
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &) override;
    // The key of the badge's "patchline_badge" clue for the watchpoint's
    // flags and the patcher's tracing.
    static const char *clueKey(long flags, bool tracing);

    // The kinds' colours, read from the theme at each construction.
    static juce::Colour s_monitorColour, s_breakColour, s_postColour, s_disabledColour;

protected:
    // Fills the shape and draws the text of a look through the transform.
    void paintLook(juce::Graphics &g, const juce::AffineTransform &transform, const BadgeLook &look, bool square);

    float size_ = 16.0f;
    PatchlineComponent *cord_;
    juce::DropShadowEffect shadow_;
};

class PatchlineInfoBadgeComponent final : public PatchlineBadgeComponent {
public:
    using PatchlineBadgeComponent::PatchlineBadgeComponent;
    using ZoomableComponent::paint;
    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    BadgeLook getLook() const override;
};

// The message type of the cord's outlet (null without an outlet), and
// whether it carries signals, or multichannel signals.
symbol *cord_outlet_type(t_jpatchline *l);
bool cord_carries_signal(t_jpatchline *l);
bool cord_carries_multichannel_signal(t_jpatchline *l);

// The watchpoint kinds of a wiretap's flags.
enum WatchpointFlags { watchpointMonitor = 1, watchpointBreak = 2, watchpointPrint = 4 };

}  // namespace qor::editor
