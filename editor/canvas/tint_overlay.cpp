// The tint overlay: see tint_overlay.h.
#include "editor/canvas/tint_overlay.h"

#include "editor/canvas/patcher_component.h"
#include "qor/qor.h"
#include "qor/qor_logging.h"

namespace qor::editor {

// Paints one tint and runs its life on a single timer. The first tick, or a direct call of
// startFading, switches the timer to the fade interval; later ticks lower the opacity until the
// tint asks its canvas to remove it. The canvas owns the tint and must outlive it, since a plain
// pointer is kept.
TingeComponent::TingeComponent(PatcherComponent *canvas, juce::Rectangle<double> rect, juce::Colour colour)
    : ZoomableComponent(*canvas->zoomController), rect_(rect), colour_(colour), canvas_(canvas) {
    setInterceptsMouseClicks(false, false);
}

TingeComponent::~TingeComponent() { stopTimer(); }

float TingeComponent::cornerSize() const { return static_cast<float>(9.0 * controller_.getZoomFactor()); }

void TingeComponent::paint(juce::Graphics &g) {
    markPainted();
    g.setColour(colour_.withAlpha(static_cast<float>(juce::jlimit(0.0, 1.0, alpha_))));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), cornerSize());
}

void TingeComponent::startFading() {
    fading_ = true;
    startTimer(kFadeInterval);
}

void TingeComponent::timerCallback() {
    if (!fading_) startFading();
    // repaint only queues a paint, so the opacity lowered below is what gets drawn.
    repaint();
    if (alpha_ > kAlphaStep) {
        alpha_ -= kAlphaStep;
        return;
    }
    stopTimer();
    // Removing it from the canvas deletes it: nothing of it is touched after.
    if (!canvas_->removeTinge(this))
        qorlogger_log(nullptr, QORLOG_LEVEL_TRACE, "bug: fadeTingeAndDelete called but TingeComponent not found: tc=%p",
                      static_cast<void *>(this));
}

}  // namespace qor::editor
