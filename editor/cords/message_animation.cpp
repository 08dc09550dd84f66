// Message labels travelling along cords: see message_animation.h.
#include "editor/cords/message_animation.h"

#include <cmath>
#include <cstring>

#include "app/widgets/widget_services.h"
#include "editor/canvas/patcher_component.h"
#include "editor/cords/cord_badges.h"
#include "editor/cords/cord_component.h"
#include "editor/cords/cord_geometry.h"
#include "graphics/jgraphics_internal.h"
#include "qor/qor.h"
#include "qor/qor_debugger.h"

namespace qor::editor {

namespace {

// Slides a message label along its cord by timer ticks. A trigger copies the cord's path, chooses
// where the run starts and stops as distances along that path, and hands both to begin(), which
// notes the clock and starts the timer. Each tick turns elapsed time into a position and moves the
// component there; a finished run either holds and starts over, or has the cord component delete
// the label. The cord component's own methods at the end create and own the label, and choose the
// trigger from the pulsate state of the cord's view.
uint32_t toolkit_clock() { return juce::Time::getMillisecondCounter(); }

juce::Colour label_colour(const char *name) { return qor::app::theme_colour(name).withAlpha(0.7f); }

// The message debugger's illustration speed, 1 to 10 (5 until set).
long illustration_speed() {
    // The 5 stands when there is no debug queue to ask. The clamp below keeps the result at 1 or
    // more, which triggerCompleteLineAnimation relies on when it divides by it.
    t_atom_long speed = 5;
    if (object *queue = debugqueue_getinstance()) object_method(queue, gensym("getillustrationspeed"), &speed);
    return speed < 1 ? 1 : (speed > 10 ? 10 : static_cast<long>(speed));
}

}  // namespace

uint32_t (*PatchlineMessageAnimation::s_clock)() = toolkit_clock;

PatchlineMessageAnimation::PatchlineMessageAnimation(PatchlineComponent *cord, PatchlineBadgeComponent *badge,
                                                     uint32_t holdTime, uint32_t frameInterval, uint32_t travelTime,
                                                     float height)
    : ZoomableComponent(cord->getZoomController()),
      cord_(cord),
      badge_(badge),
      holdTime_(holdTime),
      frameInterval_(frameInterval),
      travelTime_(travelTime),
      height_(height),
      font_("Lato Heavy", 14.0f, juce::Font::plain) {
    setInterceptsMouseClicks(false, false);
    // Balanced by removeChangeListener in the destructor, which calls through cord_, so the cord
    // must still be alive when the label goes.
    cord_->addChangeListener(this);
    colour_ = label_colour("patchline_badge_post");
    // Read once, here: no later trigger changes text_ or textWidth_, so a label that is used again
    // keeps the message it was made with.
    text_ = juce::String::fromUTF8(PatchlineComponent::getProbeValues(cord_).c_str());
    textWidth_ = font_.getStringWidthFloat(text_);
}

PatchlineMessageAnimation::~PatchlineMessageAnimation() {
    cord_->removeChangeListener(this);
    stopTimer();
}

// A cord without a path leaves an empty one here, whose length is 0; the triggers measure path_,
// so they call this before working out their ends.
void PatchlineMessageAnimation::refreshPath() {
    t_jpath *p = qor::cords::jpatchline_getpath(cord_->getLine());
    path_ = p ? p->path : juce::Path();
}

float PatchlineMessageAnimation::badgePoint() const {
    return badge_ ? badge_->getBadgePositionAlongPath() : path_.getLength() / 2;
}

// Leaves current_ alone, so callers that need the label elsewhere set it first. Clearing holding_
// lets a trigger that arrives during a hold start its run at once, and startTimer replaces the
// longer hold interval.
void PatchlineMessageAnimation::begin(const char *colourName, float start, float end, bool repeat) {
    colour_ = label_colour(colourName);
    start_ = start;
    end_ = end;
    repeat_ = repeat;
    holding_ = false;
    startTime_ = s_clock();
    startTimer(static_cast<int>(frameInterval_));
}

// On a path 200 long the label runs from 90 to 110, around the middle of the cord.
void PatchlineMessageAnimation::triggerPendingAnimation() {
    refreshPath();
    const float length = path_.getLength();
    current_ = 0.45f * length;
    begin("patchline_badge_break", 0.45f * length, 0.55f * length, true);
}

void PatchlineMessageAnimation::triggerBreakpointAnimation() {
    refreshPath();
    current_ = 0;
    begin("patchline_badge_break", 0, badgePoint(), true);
}

void PatchlineMessageAnimation::triggerContinueAnimation() {
    // Already at (or past) the end of the cord as it was: nothing to continue.
    if (end_ >= path_.getLength()) return;
    refreshPath();
    const float from = badgePoint();
    current_ = from;
    begin("patchline_badge_post", from, path_.getLength(), false);
}

// Starts from wherever current_ was left: 0 for a new label, so the whole cord is travelled. With
// repeat, later rounds go back to that same start.
void PatchlineMessageAnimation::triggerCompleteLineAnimation(bool repeat) {
    refreshPath();
    const float length = path_.getLength();
    const float from = current_;
    // An empty path would divide by zero; it keeps the previous travel time instead.
    if (length != 0) {
        const float f = (length - from) / length;
        const double speed = static_cast<double>(illustration_speed());
        // 40 / speed ms for each unit still to travel.
        const double t = std::trunc((length * f / 250.0) * (5.0 / speed * 2000.0));
        // As unsigned: a start beyond the end gives the upper bound.
        const auto ms = static_cast<uint32_t>(static_cast<int64_t>(t));
        // With 250 units left, speed 10 gives 1000 ms, which lies within 500 to 4000 and is kept;
        // speed 5 gives 2000, its upper bound; speed 1 gives 10000, cut to 4000.
        const uint32_t lower = speed == 5 ? 1000 : 500, upper = speed == 5 ? 2000 : 4000;
        travelTime_ = ms <= lower ? lower : (ms >= upper ? upper : ms);
        object_attr_setfloat(cord_->getObject(), gensym("pulsationtime"), static_cast<double>(travelTime_));
    }
    begin("patchline_badge_post", from, length, repeat);
}

void PatchlineMessageAnimation::timerCallback() {
    const uint32_t now = s_clock();
    uint32_t elapsed = 0;
    // The tick that arrives while holding marks the end of the hold: it puts the label back at the
    // start, restarts the clock and returns the timer to the frame rate.
    if (holding_) {
        current_ = start_;
        startTime_ = now;
        holding_ = false;
        startTimer(static_cast<int>(frameInterval_));
    } else {
        // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
        // 0x10 is 32 ms.
        elapsed = now - startTime_;
    }
    if (elapsed < travelTime_) {
        // Running from 90 to 110 in 250 ms, a tick at 100 ms places the label at 98.
        current_ = start_ + (end_ - start_) * static_cast<float>(elapsed) / static_cast<float>(travelTime_);
        updateComponentBounds();
    } else if (repeat_) {
        // Stretching the timer to the hold time makes the very next tick the one that ends the
        // hold.
        holding_ = true;
        current_ = end_;
        startTimer(static_cast<int>(holdTime_));
        updateComponentBounds();
    } else {
        // No member may be used after the clearMessageAnimation call below, since it resets the
        // pointer that owns this object.
        stopTimer();
        // The run is over: the cord component lets go of (and deletes) this.
        cord_->clearMessageAnimation();
    }
}

void PatchlineMessageAnimation::changeListenerCallback(juce::ChangeBroadcaster *) {
    refreshPath();
    if (!repeat_) {
        end_ = path_.getLength();
        return;
    }
    end_ = badgePoint();
    // While holding, no tick comes until the hold is over, so the label is moved here; a running
    // label picks up the new end at its next frame.
    if (holding_) {
        current_ = end_;
        updateComponentBounds();
    }
}

// The width is the text plus one label height, leaving room for the two round ends: text 40 wide
// in a label 20 high gives 60.4. Sizes are unzoomed; paint() applies the zoom itself.
juce::Rectangle<double> PatchlineMessageAnimation::getTargetBoundsCanvasRelative() const {
    const juce::Point<float> p = path_.getPointAlongPath(current_);
    const double half = (textWidth_ + height_ + 0.4) * 0.5;
    return {p.x - half, p.y - height_ / 2.0, 2 * half, font_.getHeight() + 10.0};
}

void PatchlineMessageAnimation::paint(juce::Graphics &g) {
    markPainted();
    const double zoom = controller_.getZoomFactor();
    const juce::Rectangle<float> area = getLocalBounds().toFloat();
    g.setColour(colour_);
    g.fillRoundedRectangle(area, static_cast<float>(zoom * height_ * 0.5));
    g.setColour(juce::Colours::white);
    g.setFont(font_.withHeight(static_cast<float>(font_.getHeight() * zoom)));
    g.drawFittedText(text_, area.toNearestInt(), juce::Justification::centred, 1);
}

}  // namespace qor::editor

// --- The cord component's label ---------------------------------------------------------------------

namespace qor::editor {

// A cord without a view counts as state 0, which only moves on a label that already exists. Any
// other state creates the label if needed; 2 and 3 have their own runs, and every remaining value
// is the breakpoint run.
void PatchlineComponent::updatePulsation() {
    const t_jpatchline_view *v = getLine() ? getLine()->view : nullptr;
    const int state = v ? v->pulsate : 0;
    if (state == 0) {
        if (messageAnimation_) messageAnimation_->triggerContinueAnimation();
        return;
    }
    if (!messageAnimation_) {
        messageAnimation_ =
            std::make_unique<PatchlineMessageAnimation>(this, getBadge(), 500, 20, 250, 20.0f);
        if (juce::Component *layer = canvas_ ? canvas_->getPatchingToolsLayer() : nullptr)
            layer->addAndMakeVisible(messageAnimation_.get());
    }
    if (state == 2)
        messageAnimation_->triggerCompleteLineAnimation(false);
    else if (state == 3)
        messageAnimation_->triggerPendingAnimation();
    else
        messageAnimation_->triggerBreakpointAnimation();
}

// The colour passed in is not used. A label already made by updatePulsation is reused with its own
// height and hold time; a new one has no badge.
void PatchlineComponent::startAnimating(juce::Colour) {
    if (!messageAnimation_) {
        messageAnimation_ = std::make_unique<PatchlineMessageAnimation>(this, nullptr, 375, 20, 300, 16.0f);
        if (juce::Component *layer = canvas_ ? canvas_->getPatchingToolsLayer() : nullptr)
            layer->addAndMakeVisible(messageAnimation_.get());
    }
    messageAnimation_->triggerCompleteLineAnimation(true);
}

void PatchlineComponent::clearMessageAnimation() { messageAnimation_.reset(); }

}  // namespace qor::editor
