// The canvas's animated zoom-and-pan: from the current zoom and view
// position to a zoom with a canvas point at a given fraction of the visible
// area, in 50 ms ticks eased with smoothstep. Each tick zooms the canvas,
// recomputes its bounds, scrolls and tells the view's observers that
// "zoomfactor" changed.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor::editor {

class PatcherComponent;

class PatcherZoomAndPanAnimator final : public juce::Timer {
public:
    static constexpr int kTickInterval = 50;  // ms

    explicit PatcherZoomAndPanAnimator(PatcherComponent *canvas) : canvas_(canvas) {}
    ~PatcherZoomAndPanAnimator() override { stopTimer(); }

    // point: in canvas units. A negative fraction takes the point's own place
    // in the visible area on that axis; a zoom of 0 or less keeps the zoom.
    // Runs the first tick at once, the others on the timer.
    void animate(juce::Point<double> point, double fractionX, double fractionY, double zoom, int durationMs);
    // One tick (what the timer runs).
    void step();
    void timerCallback() override { step(); }

    int getTicks() const { return ticks_; }
    int getTick() const { return tick_; }
    double getTargetZoom() const { return targetZoom_; }
    juce::Point<int> getTargetPosition() const { return targetPosition_; }
    // (3 - 2t) t², t clamped to 0 ... 1.
    static double ease(double t);

private:
    PatcherComponent *canvas_;
    double startZoom_ = 1, zoomStep_ = 0, targetZoom_ = 1;
    juce::Point<int> targetPosition_;
    juce::Point<double> startPosition_, positionStep_;
    double fractionX_ = 0, fractionY_ = 0;
    int ticks_ = 0, tick_ = 0;
};

// The zoom (percent) one step in or out through the zoom table goes to from
// the current zoom: in, the next value above; out, the next below (10 from
// 25 or less); outside 10 ... 400, in gives 800 and out 400.
long zoom_step_percent(long current, bool zoomIn);

}  // namespace qor::editor
