#include "editor/canvas/patcher_viewport.h"

#include <cmath>

#include "editor/canvas/patcher_component.h"
#include "qor/qor.h"

namespace qor::editor {

namespace {

// The parameter-mapping overlay: empty until the mapping mode exists.
class ParameterMappingOverlay final : public juce::Component {
public:
    ParameterMappingOverlay() { setInterceptsMouseClicks(false, false); }
};

}  // namespace

PatcherViewport::PatcherViewport(PatcherComponent *canvas) : canvas_(canvas) {
    setWantsKeyboardFocus(false);
    repaint();
    overlay_ = std::make_unique<ParameterMappingOverlay>();
    addChildComponent(overlay_.get());
    overlay_->setAlwaysOnTop(true);
}

PatcherViewport::~PatcherViewport() {
    setViewedComponent(nullptr, false);
    overlay_.reset();
    stopTimer();
}

bool PatcherViewport::keyPressed(const juce::KeyPress &key) {
    if (preferences_getlong("arrowkeysscrollpatcher") == 0) return false;
    return juce::Viewport::keyPressed(key);
}

void PatcherViewport::paint(juce::Graphics &g) {
    if (!canvas_) return;
    t_jrgba c{1, 1, 1, 1};
    if (canvas_->getLocked())
        jpatcher_get_bgcolor(canvas_->patcher, &c);
    else
        jpatcher_get_editing_bgcolor(canvas_->patcher, &c);
    juce::Colour colour = juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                                      static_cast<float>(c.blue), static_cast<float>(c.alpha));
    if (auto *top = getTopLevelComponent(); top && top->isOpaque()) colour = colour.withAlpha(1.0f);
    g.setColour(colour);
    const int mw = getMaximumVisibleWidth(), mh = getMaximumVisibleHeight();
    if (getWidth() > mw) g.fillRect(mw, 0, getWidth() - mw, getHeight());
    if (getHeight() > mh) g.fillRect(0, mh, getWidth(), getHeight() - mh);
}

void PatcherViewport::startAnimation(juce::Point<int> target, uint32_t end) {
    stopTimer();
    target_ = target;
    endTime_ = end;
    startTimer(kAnimationPeriod);
}

void PatcherViewport::stopAnimation() {
    stopTimer();
    endTime_ = 0;
}

void PatcherViewport::animationStep(uint32_t now) {
    const int period = getTimerInterval();
    if (period > 0) {
        const int steps = (static_cast<int>(endTime_) - static_cast<int>(now)) / period;
        if (steps > 0) {
            const juce::Point<int> pos = getViewPosition();
            const int dx = static_cast<int>(std::nearbyint(static_cast<double>(target_.x - pos.x) / steps));
            const int dy = static_cast<int>(std::nearbyint(static_cast<double>(target_.y - pos.y) / steps));
            if (dx != 0 || dy != 0) {
                setViewPosition(pos + juce::Point<int>(dx, dy));
                return;
            }
        }
    }
    setViewPosition(target_);
    stopTimer();
    endTime_ = 0;
}

void PatcherViewport::timerCallback() { animationStep(juce::Time::getMillisecondCounter()); }

void PatcherViewport::visibleAreaChanged(const juce::Rectangle<int> &) {
    if (overlay_) overlay_->setBounds(getLocalBounds());
    if (!canvas_) return;
    if (canvas_->view) object_method(canvas_->view, gensym("visiblecanvasrectnotify"));
    if (canvas_->boundsQelem) qelem_set(canvas_->boundsQelem);
}

}  // namespace qor::editor
